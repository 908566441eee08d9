#pragma once

#include <algorithm>
#include <chrono>
#include <functional>

namespace kwbench
{
/** The seconds the fastest of the rounds of run took: the figure least disturbed by the rest of the machine. */
inline double fastestRound (int rounds, const std::function<void()>& run)
{
    using Clock = std::chrono::steady_clock;
    double best = 1.0e9;
    for (int r = 0; r < rounds; ++r)
    {
        const auto start = Clock::now();
        run();
        best = std::min (best, std::chrono::duration<double> (Clock::now() - start).count());
    }
    return best;
}
} // namespace kwbench
