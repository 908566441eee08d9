#pragma once

namespace plat
{
/** True when the X11 window's _NET_WM_STATE holds both _NET_WM_STATE_MAXIMIZED_VERT and
    _NET_WM_STATE_MAXIMIZED_HORZ, as a window manager sets them when it maximises the window. JUCE 7 on X11
    sees such a maximise only as new bounds, so the window reads the state itself.

    False without a display or for an unknown window. Message thread only (one display connection of its own,
    opened at first use). */
bool isX11WindowMaximised (unsigned long window);
} // namespace plat
