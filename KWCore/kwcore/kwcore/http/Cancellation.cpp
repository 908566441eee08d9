/*
 * Hands out registrations for stop callbacks, runs those callbacks when cancelled, and can do so
 * on a timer. The mutex covers the callback map and the flags but is released while a callback
 * runs, with runningId marking the one under way. A callback leaves the map before it runs, which
 * lets unregister tell one that has not started from one that may be running. CancelAfter adds a
 * thread that calls cancel unless its destructor wakes it first.
 */
#include <kwcore/http/Cancellation.h>

#include <utility>

namespace kwcore::Http
{
Cancellation::Registration::~Registration() { release(); }

Cancellation::Registration::Registration (Registration&& other) noexcept
    : owner (std::exchange (other.owner, nullptr)), id (std::exchange (other.id, 0))
{
}

Cancellation::Registration& Cancellation::Registration::operator= (Registration&& other) noexcept
{
    if (this != &other)
    {
        // The registration held so far is given up first; otherwise its callback would stay in the
        // map with nothing left to remove it.
        release();
        owner = std::exchange (other.owner, nullptr);
        id = std::exchange (other.id, 0);
    }
    return *this;
}

void Cancellation::Registration::release()
{
    if (owner != nullptr)
        owner->unregister (id);
    owner = nullptr;
    id = 0;
}

Cancellation::Registration Cancellation::onCancel (std::function<void()> callback)
{
    {
        std::lock_guard guard (lock);
        if (! cancelled)
        {
            const auto id = nextId++;
            callbacks.emplace (id, std::move (callback));
            return Registration (this, id);
        }
    }
    // Runs with the lock released, so the callback may itself query this object.
    callback();
    return {};
}

void Cancellation::cancel()
{
    std::unique_lock guard (lock);
    cancelled = true;
    // One at a time and outside the lock: a callback may take locks of its own, and a registration that
    // goes meanwhile waits only for its own callback.
    while (! callbacks.empty())
    {
        auto first = callbacks.begin();
        auto callback = std::move (first->second);
        runningId = first->first;
        runningOn = std::this_thread::get_id();
        callbacks.erase (first);
        guard.unlock();
        try
        {
            callback();
        }
        catch (...)
        {
            // A stop that fails to reach its transfer must not keep the others from theirs.
        }
        guard.lock();
        runningId = 0;
        callbackDone.notify_all();
    }
}

void Cancellation::reset()
{
    std::lock_guard guard (lock);
    cancelled = false;
}

bool Cancellation::isCancelled() const
{
    std::lock_guard guard (lock);
    return cancelled;
}

void Cancellation::unregister (uint64_t id)
{
    std::unique_lock guard (lock);
    // Still in the map means it has not run, and once erased it cannot.
    if (callbacks.erase (id) != 0)
        return;
    // On the thread that runs the callback, waiting would block the very callback it waits for.
    if (runningOn != std::this_thread::get_id())
        callbackDone.wait (guard, [&] { return runningId != id; });
}

CancelAfter::CancelAfter (Cancellation& target, std::chrono::milliseconds bound)
{
    waiter = std::thread ([this, &target, bound]
    {
        {
            std::unique_lock guard (lock);
            if (wake.wait_for (guard, bound, [this] { return finished; }))
                return;
            fired = true;
        }
        target.cancel();
    });
}

CancelAfter::~CancelAfter()
{
    {
        std::lock_guard guard (lock);
        finished = true;
    }
    wake.notify_all();
    // If the time has passed, this also waits for target.cancel() to return, so the target must
    // outlive this object.
    waiter.join();
}

bool CancelAfter::expired() const
{
    std::lock_guard guard (lock);
    return fired;
}
} // namespace kwcore::Http
