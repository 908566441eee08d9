#include <CoreLib/threads/WaitObject.h>

#include <algorithm>
#include <chrono>
#include <limits>

namespace Tandrel
{
namespace
{
constexpr int64_t longestSingleWait = 24LL * 3600 * 1000000000;

int64_t steadyNanoseconds() noexcept
{
    return std::chrono::duration_cast<std::chrono::nanoseconds> (
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

bool WaitObject::wait (int milliseconds)
{
    return waitNanoseconds (milliseconds < 0 ? -1 : static_cast<int64_t> (milliseconds) * 1000000);
}

bool WaitObject::waitNanoseconds (int64_t nanoseconds)
{
    std::unique_lock<std::mutex> lock (mutex);

    if (! signalled)
    {
        if (nanoseconds < 0)
        {
            condition.wait (lock, [this] { return signalled.load(); });
        }
        else
        {
            const int64_t now = steadyNanoseconds();
            const int64_t deadline = nanoseconds > std::numeric_limits<int64_t>::max() - now
                                         ? std::numeric_limits<int64_t>::max()
                                         : now + nanoseconds;
            for (;;)
            {
                const int64_t current = steadyNanoseconds();
                if (current >= deadline)
                {
                    if (! signalled)
                        return false;
                    break;
                }
                // One wait is at most a day: the library adds the wait to the clock's current time, and a
                // time near the largest 64-bit value would overflow there and end the wait at once.
                condition.wait_for (lock, std::chrono::nanoseconds (std::min (deadline - current, longestSingleWait)));
                if (signalled)
                    break;
            }
        }
    }

    if (! manualReset)
        signalled = false;
    return true;
}

void WaitObject::signal()
{
    {
        std::lock_guard<std::mutex> lock (mutex);
        signalled = true;
    }
    condition.notify_all();
}

void WaitObject::reset()
{
    signalled = false;
}
} // namespace Tandrel
