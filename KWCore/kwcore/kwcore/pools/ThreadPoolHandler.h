#pragma once

#include <kwcore/pools/ThreadPoolHandlerBase.h>

namespace kwcore
{
/** A job-pool handler over one framework thread pool that it owns. */
class ThreadPoolHandler final : public ThreadPoolHandlerBase
{
public:
    /** A pool of the given number of threads, default stack size and normal priority. */
    explicit ThreadPoolHandler (int numberOfThreads);

    void addJob (juce::ThreadPoolJob* job, bool deleteJobWhenFinished) override;
    bool removeAllJobs (bool interruptRunningJobs, int32_t timeoutMs) override;

    juce::ThreadPool& getPool() { return pool; }

private:
    juce::ThreadPool pool;
};
} // namespace kwcore
