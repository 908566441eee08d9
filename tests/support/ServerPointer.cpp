#include "ServerPointer.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace kwtest
{
namespace
{
Display* asDisplay (void* d)
{
    return static_cast<Display*> (d);
}
} // namespace

ServerPointer::ServerPointer()
{
    auto* d = XOpenDisplay (nullptr);
    if (d == nullptr)
        return;
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (! XTestQueryExtension (d, &eventBase, &errorBase, &major, &minor))
    {
        XCloseDisplay (d);
        return;
    }
    display = d;
}

ServerPointer::~ServerPointer()
{
    if (display != nullptr)
        XCloseDisplay (asDisplay (display));
}

void ServerPointer::moveTo (juce::Point<int> screenPoint)
{
    if (display == nullptr)
        return;
    XTestFakeMotionEvent (asDisplay (display), -1, screenPoint.x, screenPoint.y, CurrentTime);
    XSync (asDisplay (display), False);
}

void ServerPointer::leftButton (bool down)
{
    if (display == nullptr)
        return;
    XTestFakeButtonEvent (asDisplay (display), 1, down ? True : False, CurrentTime);
    XSync (asDisplay (display), False);
}
} // namespace kwtest
