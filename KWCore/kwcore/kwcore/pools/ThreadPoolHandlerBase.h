#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace kwcore
{
/** A small job-pool interface, so that a service can be given a pool of its own or a recording one. */
class ThreadPoolHandlerBase
{
public:
    virtual void addJob (juce::ThreadPoolJob* job, bool deleteJobWhenFinished) = 0;

    /** Removes every job; true when all of them were removed within the time-out. */
    virtual bool removeAllJobs (bool interruptRunningJobs, int32_t timeoutMs) = 0;

    virtual ~ThreadPoolHandlerBase() = default;
};
} // namespace kwcore
