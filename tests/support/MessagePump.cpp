#include "MessagePump.h"

#include <juce_events/juce_events.h>

#include <memory>

namespace kwtest
{
bool runMessageLoopUntil (const std::function<bool()>& condition, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return condition();
        // Returns as soon as the slice is over; the condition is checked between slices.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
    return true;
}

bool runPostedMessages (int timeoutMs)
{
    // Messages are delivered in order: once a marker posted now has run, so has everything posted before it.
    auto done = std::make_shared<bool> (false);
    juce::MessageManager::callAsync ([done] { *done = true; });
    return runMessageLoopUntil ([done] { return *done; }, timeoutMs);
}
} // namespace kwtest
