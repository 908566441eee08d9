#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>

namespace kwcore::Tasks
{
/** Measures download time for the speed; start, stop and reads may come from different threads. */
class Stopwatch
{
public:
    using Clock = std::chrono::steady_clock;

    /** Starts unless it is running already. */
    void start()
    {
        std::lock_guard guard (lock);
        if (running)
            return;
        started = Clock::now();
        running = true;
    }

    void stop()
    {
        std::lock_guard guard (lock);
        if (! running)
            return;
        stopped = Clock::now();
        running = false;
    }

    /** Whole milliseconds from the start to now (running) or to the stop. */
    uint64_t elapsedMs() const
    {
        std::lock_guard guard (lock);
        const auto end = running ? Clock::now() : stopped;
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds> (end - started).count();
        return ms > 0 ? static_cast<uint64_t> (ms) : 0;
    }

    bool isRunning() const
    {
        std::lock_guard guard (lock);
        return running;
    }

private:
    mutable std::mutex lock;
    bool running = false;
    Clock::time_point started {};
    Clock::time_point stopped {};
};

/** Megabits per second for bytes in milliseconds (0 for no time), in steps of 0.008. */
inline double megabitsPerSecond (uint64_t bytes, uint64_t milliseconds)
{
    if (milliseconds == 0)
        return 0.0;
    return static_cast<double> (bytes / milliseconds) * 1000.0 * 8.0 / 1000000.0;
}
} // namespace kwcore::Tasks
