#pragma once

#include <cstddef>

namespace Tandrel
{
/** One job of a work thread: a step of work, called round robin while the thread's gate is open. */
class ThreadJobBase
{
public:
    virtual ~ThreadJobBase() = default;
    /** One step of work; the work thread passes 1. A job waits by itself when it has nothing to do. */
    virtual void run (int count) = 0;
    /** Bytes this job holds. */
    virtual size_t getMemoryUsage() const = 0;
};
} // namespace Tandrel
