#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace kwcore::Http
{
/** A stop for the transfers and web-API calls that belong to one owner (a library run, a part loop, the
    signed-in session, the whole core). A transfer registers what ends it for as long as it runs; cancel
    calls every registered callback at once and the callback of every later registration right away, until
    reset makes the stop usable again.

    @code
    const auto registration = cancellation.onCancel ([&] { transfer.stop(); });
    transfer.run();
    @endcode

    Every member may be called from any thread. A registration's destructor waits while its callback runs
    on another thread, so that the callback never outlives what it stops. A callback must not register with
    the same cancellation or destroy its own registration.

    @see CancelAfter */
class Cancellation
{
public:
    Cancellation() = default;
    ~Cancellation() = default;

    Cancellation (const Cancellation&) = delete;
    Cancellation& operator= (const Cancellation&) = delete;

    /** Ties a callback to a cancellation for its own lifetime; empty when the callback has already run. */
    class [[nodiscard]] Registration
    {
    public:
        Registration() = default;
        ~Registration();
        Registration (Registration&& other) noexcept;
        Registration& operator= (Registration&& other) noexcept;
        Registration (const Registration&) = delete;
        Registration& operator= (const Registration&) = delete;

    private:
        friend class Cancellation;
        Registration (Cancellation* owner, uint64_t id) : owner (owner), id (id) {}
        void release();

        Cancellation* owner = nullptr;
        uint64_t id = 0;
    };

    /** Registers the callback; when the cancellation is cancelled already, calls it at once instead. */
    Registration onCancel (std::function<void()> callback);

    /** Calls every registered callback (on this thread) and every one registered later, until reset. */
    void cancel();

    /** Makes the cancellation usable again for the next work of its owner. */
    void reset();

    bool isCancelled() const;

private:
    void unregister (uint64_t id);

    mutable std::mutex lock; // guards everything below
    std::condition_variable callbackDone;
    std::map<uint64_t, std::function<void()>> callbacks;
    uint64_t nextId = 1;
    uint64_t runningId = 0; ///< the callback that cancel runs now; 0 for none
    std::thread::id runningOn;
    bool cancelled = false;
};

/** Cancels a cancellation when a time has passed, unless it is destroyed first. One thread waits while it
    lives; its destructor returns at once when the time has not passed. */
class CancelAfter
{
public:
    CancelAfter (Cancellation& target, std::chrono::milliseconds bound);
    ~CancelAfter();

    CancelAfter (const CancelAfter&) = delete;
    CancelAfter& operator= (const CancelAfter&) = delete;

    /** True once the time had passed and the cancellation was cancelled by it. */
    bool expired() const;

private:
    mutable std::mutex lock; // guards finished and fired
    std::condition_variable wake;
    bool finished = false;
    bool fired = false;
    std::thread waiter;
};
} // namespace kwcore::Http
