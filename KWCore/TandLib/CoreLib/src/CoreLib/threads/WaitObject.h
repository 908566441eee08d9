#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace Tandrel
{
/** A timed event that threads wait on. */
class WaitObjectBase
{
public:
    virtual ~WaitObjectBase() = default;
    /** Waits up to ms milliseconds (negative: without limit); true when signalled. */
    virtual bool wait (int milliseconds) = 0;
    /** Waits up to ns nanoseconds on the steady clock (negative: without limit); true when signalled. */
    virtual bool waitNanoseconds (int64_t nanoseconds) = 0;
    virtual void signal() = 0;
    virtual void reset() = 0;
};

/** An event with automatic reset (a successful wait clears the signal) or manual reset. */
class WaitObject : public WaitObjectBase
{
public:
    explicit WaitObject (bool manualReset = false) noexcept : manualReset (manualReset) {}

    bool wait (int milliseconds) override;
    bool waitNanoseconds (int64_t nanoseconds) override;
    void signal() override;
    void reset() override;

private:
    const bool manualReset;
    std::mutex mutex;
    std::condition_variable condition;
    std::atomic<bool> signalled { false };
};
} // namespace Tandrel
