#include <platform/X11WindowState.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace plat
{
namespace
{
Display* ownDisplay()
{
    // A connection of our own: JUCE's is private to it. Opened once, kept for the process's life.
    static Display* const display = XOpenDisplay (nullptr);
    return display;
}

int ignoreErrors (Display*, XErrorEvent*) { return 0; }
} // namespace

bool isX11WindowMaximised (unsigned long window)
{
    Display* display = ownDisplay();
    if (display == nullptr || window == 0)
        return false;

    const Atom state = XInternAtom (display, "_NET_WM_STATE", False);
    const Atom vertical = XInternAtom (display, "_NET_WM_STATE_MAXIMIZED_VERT", False);
    const Atom horizontal = XInternAtom (display, "_NET_WM_STATE_MAXIMIZED_HORZ", False);

    // A window that went away gives BadWindow, which must not end the program.
    const auto previous = XSetErrorHandler (ignoreErrors);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty (display, static_cast<Window> (window), state, 0, 64, False, XA_ATOM, &type,
                                           &format, &count, &after, &data);
    XSync (display, False);
    XSetErrorHandler (previous);

    bool foundVertical = false, foundHorizontal = false;
    if (status == Success && data != nullptr && format == 32)
    {
        const auto* atoms = reinterpret_cast<const Atom*> (data);
        for (unsigned long i = 0; i < count; ++i)
        {
            foundVertical = foundVertical || atoms[i] == vertical;
            foundHorizontal = foundHorizontal || atoms[i] == horizontal;
        }
    }
    if (data != nullptr)
        XFree (data);
    return foundVertical && foundHorizontal;
}
} // namespace plat
