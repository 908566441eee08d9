#pragma once

#include <chrono>
#include <thread>

namespace kwtest
{
/** Polls until the condition holds; returns whether it did before the limit. The limit only guards against
    a hang: it is generous, so that a busy machine never decides a test. */
template <typename Condition>
bool eventually (Condition condition, std::chrono::milliseconds limit = std::chrono::seconds (60))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (! condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
    return true;
}

/** For checks that something does not happen where no event can mark the moment: called after the test
    waited for the condition that the code under test would otherwise have met (its reply arrived, its
    timer fired, its counter moved), it gives that code a little time to do the wrong thing. */
inline void quietPeriod (std::chrono::milliseconds length = std::chrono::milliseconds (200))
{
    std::this_thread::sleep_for (length);
}
} // namespace kwtest
