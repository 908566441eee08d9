/*
 * Stands in for a real power policy with plain counters. One mutex guards them all, so holders may
 * come and go on different threads while the totals are read.
 */
#pragma once

#include <platform/PowerPolicy.h>

#include <mutex>

namespace plat::fakes
{
/** Counts holders without touching the machine; remembers the most holders seen at once and every call. */
class CountingPowerPolicy final : public PowerPolicy
{
public:
    void keepAwake() override
    {
        std::lock_guard guard (lock);
        ++count;
        ++keepAwakeCalls;
        // Rises only at a new peak: two keepAwake calls, one allowSleep and another keepAwake
        // leave it at 2.
        if (count > mostHolders)
            mostHolders = count;
    }

    void allowSleep() override
    {
        std::lock_guard guard (lock);
        ++allowSleepCalls;
        // An unmatched call is counted above, yet holders stay at 0.
        if (count > 0)
            --count;
    }

    int holders() const override
    {
        std::lock_guard guard (lock);
        return count;
    }

    int most() const
    {
        std::lock_guard guard (lock);
        return mostHolders;
    }

    int keepAwakeCount() const
    {
        std::lock_guard guard (lock);
        return keepAwakeCalls;
    }

private:
    mutable std::mutex lock;
    int count = 0;
    int mostHolders = 0;
    int keepAwakeCalls = 0;
    int allowSleepCalls = 0;
};
} // namespace plat::fakes
