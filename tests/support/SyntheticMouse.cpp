/*
 * Produces mouse input in two ways. The make functions only build a juce::MouseEvent, which the
 * test passes to a handler itself. The sendPeer functions hand raw input to the component's window
 * peer, so JUCE decides which component receives it; they need a component that is on the desktop,
 * and take their times from nextEventTime().
 */
#include "SyntheticMouse.h"

#include <stdexcept>

namespace kwtest
{
juce::MouseEvent makeMouseEvent (juce::Component& component, juce::Point<float> position, juce::ModifierKeys modifiers)
{
    // Down position and position are the same, so the event shows no drag distance.
    return makeMouseEvent (component, position, position, modifiers);
}

juce::MouseEvent makeDragEvent (juce::Component& component, juce::Point<float> downPosition, juce::Point<float> position)
{
    return makeMouseEvent (component, downPosition, position, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier));
}

namespace
{
// The component is both target and origin, so positions are in its own coordinates. Event and
// press share one time, which makes the press zero milliseconds long, and the click count is 1.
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

namespace
{
juce::int64 nextEventTime()
{
    // The peer orders clicks and drags by time: each event must come after the one before.
    static juce::int64 last = 0;
    // If the clock stands at 1000 for three calls they give 1000, 1001 and 1002; once it reads
    // 1500, the next gives 1500.
    last = juce::jmax (last + 1, juce::Time::currentTimeMillis());
    return last;
}

juce::ComponentPeer& peerOf (juce::Component& component)
{
    auto* peer = component.getPeer();
    if (peer == nullptr)
        throw std::runtime_error ("the component is not on the desktop");
    return *peer;
}
} // namespace

void sendPeerMouse (juce::Component& component, juce::Point<int> position, juce::ModifierKeys modifiers)
{
    auto& peer = peerOf (component);
    // Goes through screen coordinates: with the window at (100, 100) and the component at (20, 30)
    // in it, unscaled, position (5, 5) is (125, 135) on screen and (25, 35) in the peer.
    const auto inPeer = peer.globalToLocal (component.localPointToGlobal (position).toFloat());
    peer.handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, inPeer, modifiers,
                           juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                           nextEventTime());
}

void sendPeerClick (juce::Component& component)
{
    const auto centre = component.getLocalBounds().getCentre();
    sendPeerMouse (component, centre, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier));
    // No modifiers means no button is held, which the peer takes as the release that completes the
    // click.
    sendPeerMouse (component, centre, {});
}

void sendPeerWheel (juce::Component& component, juce::Point<int> position, float deltaY)
{
    auto& peer = peerOf (component);
    const auto inPeer = peer.globalToLocal (component.localPointToGlobal (position).toFloat());
    // Only vertical movement is set; the flags mark it as not reversed, not smooth and not
    // inertial.
    juce::MouseWheelDetails wheel { 0.0f, deltaY, false, false, false };
    peer.handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, inPeer, nextEventTime(), wheel);
}
} // namespace kwtest
