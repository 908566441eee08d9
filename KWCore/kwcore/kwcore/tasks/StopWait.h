#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace kwcore::Tasks
{
/** A wait between retries that a stop ends at once. Waits are counted in "seconds" whose length can be
    shortened (tests), so that log lines keep naming the real durations. */
class StopWait
{
public:
    explicit StopWait (std::chrono::milliseconds secondLength = std::chrono::seconds (1)) : second (secondLength) {}

    /** Waits the given number of seconds; false when a stop ended (or preceded) the wait. */
    bool waitSeconds (uint64_t seconds)
    {
        std::unique_lock guard (lock);
        return ! wake.wait_for (guard, second * static_cast<int64_t> (seconds), [this] { return stopped; });
    }

    void stop()
    {
        {
            std::lock_guard guard (lock);
            stopped = true;
        }
        wake.notify_all();
    }

    void reset()
    {
        std::lock_guard guard (lock);
        stopped = false;
    }

    std::chrono::milliseconds secondLength() const { return second; }

private:
    const std::chrono::milliseconds second;
    std::mutex lock;
    std::condition_variable wake;
    bool stopped = false;
};

/** Waits after failures of the network or the service: 5 s, then doubling up to 60 s; a success starts
    the sequence again. There is no limit on the number of attempts. */
class Backoff
{
public:
    static constexpr uint64_t firstSeconds = 5;
    static constexpr uint64_t capSeconds = 60;

    /** The wait before the next attempt after one more failure. */
    uint64_t nextSeconds()
    {
        const uint64_t seconds = failures >= 4 ? capSeconds : std::min (capSeconds, firstSeconds << failures);
        ++failures;
        return seconds;
    }

    void succeeded() { failures = 0; }

private:
    uint32_t failures = 0;
};

/** How often a part or a file may fail its checksum before the download ends with an error. */
constexpr int maxChecksumFailures = 3;
} // namespace kwcore::Tasks
