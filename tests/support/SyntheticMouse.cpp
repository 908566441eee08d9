#include "SyntheticMouse.h"

namespace kwtest
{
juce::MouseEvent makeMouseEvent (juce::Component& component, juce::Point<float> position, juce::ModifierKeys modifiers)
{
    return makeMouseEvent (component, position, position, modifiers);
}

juce::MouseEvent makeDragEvent (juce::Component& component, juce::Point<float> downPosition, juce::Point<float> position)
{
    return makeMouseEvent (component, downPosition, position, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier));
}

namespace
{
juce::MouseEvent makeEvent (juce::Component& component, juce::Point<float> downPosition, juce::Point<float> position,
                            juce::ModifierKeys modifiers, juce::Time time)
{
    return { juce::Desktop::getInstance().getMainMouseSource(),
             position,
             modifiers,
             juce::MouseInputSource::defaultPressure,
             juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation,
             juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY,
             &component,
             &component,
             time,
             downPosition,
             time,
             1,
             false };
}
} // namespace

juce::MouseEvent makeMouseEvent (juce::Component& component, juce::Point<float> downPosition, juce::Point<float> position,
                                 juce::ModifierKeys modifiers)
{
    return makeEvent (component, downPosition, position, modifiers, juce::Time::getCurrentTime());
}

juce::MouseEvent makeTimedMouseEvent (juce::Component& component, juce::Point<float> position, juce::int64 timeMs,
                                      juce::ModifierKeys modifiers)
{
    return makeEvent (component, position, position, modifiers, juce::Time (timeMs));
}
} // namespace kwtest
