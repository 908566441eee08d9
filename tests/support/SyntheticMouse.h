#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kwtest
{
/** A mouse event of the main mouse source on the component, at the position in its coordinates, with the
    modifiers (buttons and keys) the case needs; for handing straight to a mouse listener's callbacks.
    Message thread only. */
juce::MouseEvent makeMouseEvent (juce::Component& component, juce::Point<float> position = {},
                                 juce::ModifierKeys modifiers = {});
} // namespace kwtest
