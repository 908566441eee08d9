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
} // namespace kwtest
