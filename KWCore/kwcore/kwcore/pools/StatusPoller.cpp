/*
 * Runs a task on its own thread and pauses between calls on a condition variable, so that stop can
 * cut the wait short. start and stop first check which thread they are on: on the poll thread they
 * only leave a request for run to pick up, elsewhere the old thread is joined before anything else
 * happens.
 */
#include <kwcore/pools/StatusPoller.h>

#include <spdlog/spdlog.h>

#include <chrono>

namespace kwcore
{
StatusPoller::~StatusPoller()
{
    if (onPollThread())
    {
        // Destroyed from its own task (which the owner must not do): the thread cannot join itself.
        running = false;
        thread.detach();
        return;
    }
    stop();
}

bool StatusPoller::onPollThread() const
{
    std::lock_guard guard (lock);
    return pollThreadId != std::thread::id() && std::this_thread::get_id() == pollThreadId;
}

void StatusPoller::start (uint64_t newIntervalMs, std::function<void()> newTask)
{
    if (onPollThread())
    {
        std::lock_guard guard (lock);
        restart = Restart { newIntervalMs, std::move (newTask) };
        // Setting the flag again keeps the thread going when the task called stop earlier in the
        // same call.
        running = true;
        return;
    }

    stop();
    {
        std::lock_guard guard (lock);
        task = std::move (newTask);
        intervalMs = newIntervalMs;
        restart.reset();
    }
    running = true;
    std::lock_guard guard (lock);
    thread = std::thread ([this] { run(); });
    pollThreadId = thread.get_id();
}

void StatusPoller::stop()
{
    if (onPollThread())
    {
        std::lock_guard guard (lock);
        restart.reset();
        running = false;
        return;
    }

    {
        std::lock_guard guard (lock);
        // Changed under the mutex so that run cannot test the flag, miss the notification and then
        // sleep out the whole interval.
        running = false;
    }
    wake.notify_all();
    if (thread.joinable())
        thread.join();
    std::lock_guard guard (lock);
    pollThreadId = {};
}

void StatusPoller::run()
{
    {
        // start() records the id after the thread began; wait for it so that onPollThread is right at once.
        std::unique_lock guard (lock);
    }

    while (running)
    {
        std::function<void()> current;
        {
            std::lock_guard guard (lock);
            // The task runs from a copy, without the lock, because start and stop take that lock
            // when the task calls them.
            current = task;
        }
        try
        {
            if (current)
                current();
        }
        catch (const std::exception& e)
        {
            spdlog::debug ("status poll failed: {}", e.what());
        }
        catch (...)
        {
        }

        std::unique_lock guard (lock);
        if (restart)
        {
            task = std::move (restart->task);
            intervalMs = restart->intervalMs;
            restart.reset();
        }
        wake.wait_for (guard, std::chrono::milliseconds (intervalMs), [this] { return ! running.load(); });
    }
}
} // namespace kwcore
