#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kwtest
{
/** A mouse event of the main mouse source on the component, at the position in its coordinates, with the
    modifiers (buttons and keys) the case needs; for handing straight to a mouse listener's callbacks.
    Message thread only. */
juce::MouseEvent makeMouseEvent (juce::Component& component, juce::Point<float> position = {},
                                 juce::ModifierKeys modifiers = {});

/** A drag of the main mouse source with the left button held: pressed at downPosition, now at position. */
juce::MouseEvent makeDragEvent (juce::Component& component, juce::Point<float> downPosition, juce::Point<float> position);

/** A mouse event pressed at downPosition and now at position. */
juce::MouseEvent makeMouseEvent (juce::Component& component, juce::Point<float> downPosition, juce::Point<float> position,
                                 juce::ModifierKeys modifiers);
/** A mouse event of the main mouse source at the position, stamped with the time (milliseconds since the
    epoch), for wheel handlers that tell events apart by their times. */
juce::MouseEvent makeTimedMouseEvent (juce::Component& component, juce::Point<float> position, juce::int64 timeMs,
                                      juce::ModifierKeys modifiers = {});

/** Hands a mouse event to the peer of the component's window, as the X server's events arrive there (JUCE
    then finds the component under the point, tracks hovering and starts real drags): at the position in the
    component's coordinates, with the buttons and keys of the modifiers. Each event is stamped later than the
    one before. Message thread only; the window must be on the desktop. */
void sendPeerMouse (juce::Component& component, juce::Point<int> position, juce::ModifierKeys modifiers);

/** A left click (press, then release) in the middle of the component, through its window's peer. */
void sendPeerClick (juce::Component& component);

/** A wheel turn through the peer, at the position in the component's coordinates; a negative deltaY scrolls
    down as a turn towards the user does. */
void sendPeerWheel (juce::Component& component, juce::Point<int> position, float deltaY);
} // namespace kwtest
