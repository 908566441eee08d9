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

juce::MouseEvent makeMouseEvent (juce::Component& component, juce::Point<float> downPosition, juce::Point<float> position,
                                 juce::ModifierKeys modifiers)
{
    const auto now = juce::Time::getCurrentTime();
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
             now,
             downPosition,
             now,
             1,
             false };
}
} // namespace kwtest
