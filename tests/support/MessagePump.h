#pragma once

#include <functional>

namespace kwtest
{
/** Runs the JUCE message loop (timers, asynchronous calls, repaints) until the condition holds or the
    timeout passes, and says whether it held. Call it on the message thread, the UI test's main thread. The
    timeout is only a limit for a test that would otherwise hang: tests wait for conditions, not durations. */
bool runMessageLoopUntil (const std::function<bool()>& condition, int timeoutMs = 30000);
} // namespace kwtest
