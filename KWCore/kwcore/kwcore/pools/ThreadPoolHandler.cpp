/*
 * Forwards to the owned juce::ThreadPool; a job added with deleteJobWhenFinished false stays the
 * caller's and must outlive its time there.
 */
#include <kwcore/pools/ThreadPoolHandler.h>

namespace kwcore
{
ThreadPoolHandler::ThreadPoolHandler (int numberOfThreads) : pool (numberOfThreads) {}

void ThreadPoolHandler::addJob (juce::ThreadPoolJob* job, bool deleteJobWhenFinished) { pool.addJob (job, deleteJobWhenFinished); }

bool ThreadPoolHandler::removeAllJobs (bool interruptRunningJobs, int32_t timeoutMs)
{
    return pool.removeAllJobs (interruptRunningJobs, timeoutMs);
}
} // namespace kwcore
