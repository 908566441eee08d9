/*
 * Coordinates refreshes, callback deliveries and closing around one borrowed thread pool. A
 * refresh holds refreshMutex from beforeRefresh to afterRefresh, while poolLock covers just the
 * moments when the pool pointer is used or set to null. Deliveries are queued as their own job
 * type, which is how a clearing tells them from other jobs.
 */
#include <facade/PoolGate.h>

#include <kwcore/app/UnhandledExceptionReport.h>

#include <juce_events/juce_events.h>

namespace
{
/** A callback delivered off the message thread; it must not be lost to the next clearing of the pool. */
class DeliveryJob final : public juce::ThreadPoolJob
{
public:
    explicit DeliveryJob (std::function<void()> callToMake) : juce::ThreadPoolJob ("delivery"), call (std::move (callToMake)) {}

    JobStatus runJob() override
    {
        call();
        return jobHasFinished;
    }

private:
    std::function<void()> call;
};

struct AllButDeliveries final : juce::ThreadPool::JobSelector
{
    bool isJobSuitable (juce::ThreadPoolJob* job) override { return dynamic_cast<DeliveryJob*> (job) == nullptr; }
};

void callReporting (const std::function<void()>& call)
{
    try
    {
        call();
    }
    catch (...)
    {
        kwcore::reportCurrentException (__FILE__, __LINE__);
    }
}
} // namespace

PoolGate::PoolGate (juce::ThreadPool& facadePool) : pool (&facadePool) {}

void PoolGate::beforeRefresh()
{
    refreshMutex.lock();
    std::lock_guard guard (poolLock);
    if (pool != nullptr)
        clear (*pool);
}

void PoolGate::afterRefresh() { refreshMutex.unlock(); }

void PoolGate::close()
{
    // Set before waiting for poolLock, so a delivery that arrives during a clearing already turns
    // back.
    closed = true;
    std::lock_guard guard (poolLock);
    pool = nullptr;
}

void PoolGate::deliver (std::function<void()> call)
{
    if (closed)
        return;
    if (! juce::MessageManager::existsAndIsCurrentThread())
    {
        callReporting (call);
        return;
    }
    std::lock_guard guard (poolLock);
    // close() may have run since the test of closed, so the pointer is tested under the lock. The
    // final true makes the pool delete the job.
    if (pool != nullptr)
        pool->addJob (new DeliveryJob ([call = std::move (call)] { callReporting (call); }), true);
}

void PoolGate::clear (juce::ThreadPool& pool)
{
    AllButDeliveries selector;
    pool.removeAllJobs (true, 1000, &selector);
}
