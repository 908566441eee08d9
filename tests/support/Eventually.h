#pragma once

#include <chrono>
#include <thread>

namespace kwtest
{
/** Waits (bounded) until the condition holds; returns whether it did. */
template <typename Condition>
bool eventually (Condition condition, std::chrono::milliseconds limit = std::chrono::seconds (10))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (! condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
    return true;
}
} // namespace kwtest
