#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <mutex>

/** How the core's refresh hooks and the optimisation runs reach the facade pool: the refresh mutex, the
    pool for as long as the facade lives, and the delivery of callbacks off the message thread.

    The facade shares it with the hooks it gives the core and with every optimisation run, so a refresh or a
    run that outlasts the facade still finds the mutex alive and sees that the pool is gone (close()).

    Threads: any. beforeRefresh and afterRefresh run on the refreshing thread, in pairs; close on the thread
    that destroys the facade. */
class PoolGate
{
public:
    explicit PoolGate (juce::ThreadPool& facadePool);

    /** Locks the refresh mutex (waiting as long as it takes), then clears the pool unless it is gone. */
    void beforeRefresh();
    /** Unlocks the refresh mutex. */
    void afterRefresh();

    /** From now on the pool is not touched and nothing is delivered. Waits for a clearing under way. */
    void close();

    /** Runs the call at once, or, on the message thread, as a job of the pool that no clearing discards.
        Dropped once closed. An exception from the call is reported and goes no further. */
    void deliver (std::function<void()> call);

    /** Discards the pending jobs of the pool (not the deliveries), asks running ones to stop and waits up to
        1000 ms for them. */
    static void clear (juce::ThreadPool& pool);

private:
    std::mutex refreshMutex; // held from the before-hook to the after-hook of one refresh
    std::mutex poolLock;     // guards pool against close() while it is used
    juce::ThreadPool* pool;
    std::atomic<bool> closed { false };
};
