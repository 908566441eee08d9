#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace kwcore
{
/** A thread that calls a task, waits the interval, and calls it again, until stopped.

    start and stop may be called from any thread, also from the task itself: a restart asked for by the task
    takes effect after the current call (the old task is not called again), and a stop asked for by the task
    ends the thread after the current call; neither joins the thread it runs on. */
class StatusPoller
{
public:
    StatusPoller() = default;
    ~StatusPoller();

    StatusPoller (const StatusPoller&) = delete;
    StatusPoller& operator= (const StatusPoller&) = delete;

    /** Stops a running poll thread (waiting for a call under way) and starts a new one that calls the task
        at once and then every intervalMs after the end of the previous call. Throws std::system_error when
        the thread cannot be started. */
    void start (uint64_t intervalMs, std::function<void()> task);

    /** Ends the poll thread and waits for it (unless called on it). */
    void stop();

    bool isRunning() const { return running.load(); }

private:
    struct Restart
    {
        uint64_t intervalMs;
        std::function<void()> task;
    };

    void run();
    bool onPollThread() const;

    std::function<void()> task;
    std::atomic<bool> running { false };
    uint64_t intervalMs = 1;
    std::thread thread;

    mutable std::mutex lock; // guards task, intervalMs, restart and thread's id
    std::condition_variable wake;
    std::optional<Restart> restart;
    std::thread::id pollThreadId;
};
} // namespace kwcore
