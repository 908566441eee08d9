#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kwtest
{
/** The X server's own pointer, moved and pressed through the XTest extension, so that a test's presses are
    real X events that the server itself knows of. A press sent to a window's peer is unknown to the server,
    which then reports the next pointer event it sends as one without buttons, releasing the press; a press
    held across a wait (a delayed close that looks whether the button is still down) must be made here.
    Opens its own connection to the display of DISPLAY. Any thread; the events reach JUCE through its own
    connection, so a test waits for their effect. */
class ServerPointer
{
public:
    ServerPointer();
    ~ServerPointer();
    ServerPointer (const ServerPointer&) = delete;
    ServerPointer& operator= (const ServerPointer&) = delete;

    /** False when the display could not be opened or has no XTest extension. */
    bool isAvailable() const noexcept { return display != nullptr; }

    /** Moves the pointer to the point in physical screen pixels (a held button stays held: a drag). */
    void moveTo (juce::Point<int> screenPoint);
    /** Presses or releases the left button where the pointer is. */
    void leftButton (bool down);

private:
    void* display = nullptr;
};
} // namespace kwtest
