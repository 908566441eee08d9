/*
 * Checks when the poller calls its task: repeatedly after a start, no more after a stop or
 * destruction, and only the new task after a restart. Start and stop are called both from the test
 * and from within the task, where waiting for the current call to end would never finish. The
 * tasks only bump atomic counters, which the test reads from its own thread.
 */
#include "AppTestSupport.h"

#include <kwcore/pools/StatusPoller.h>

#include <atomic>

namespace
{
using kwtest::eventually;

TEST (StatusPoller, CallsAtOnceThenAtTheIntervalUntilStopped)
{
    kwcore::StatusPoller poller;
    std::atomic<int> calls { 0 };
    poller.start (20, [&] { ++calls; });
    ASSERT_TRUE (eventually ([&] { return calls >= 3; }));
    poller.stop();
    // Read once stop() has returned, so a call that ended later would show as a difference.
    const int after = calls;
    kwtest::quietPeriod(); // four intervals
    EXPECT_EQ (calls, after);
    EXPECT_FALSE (poller.isRunning());
}

TEST (StatusPoller, ARestartReplacesTheTaskAndTheOldOneIsNotCalledAgain)
{
    kwcore::StatusPoller poller;
    std::atomic<int> oldCalls { 0 }, newCalls { 0 };
    poller.start (10, [&] { ++oldCalls; });
    ASSERT_TRUE (eventually ([&] { return oldCalls >= 1; }));
    poller.start (10, [&] { ++newCalls; });
    // The old count must be final as soon as the second start() returns, not just some time later.
    const int oldAfter = oldCalls;
    ASSERT_TRUE (eventually ([&] { return newCalls >= 2; }));
    EXPECT_EQ (oldCalls, oldAfter);
}

TEST (StatusPoller, ARestartFromTheTaskTakesEffectAfterTheCurrentCall)
{
    kwcore::StatusPoller poller;
    std::atomic<int> oldCalls { 0 }, newCalls { 0 };
    std::atomic<bool> oldRunningAfterRestart { false };
    poller.start (5, [&]
    {
        // The restart comes from the second call, so the old count must end at exactly 2 while the
        // new task goes on counting.
        if (++oldCalls == 2)
        {
            poller.start (5, [&] { ++newCalls; }); // must neither join this thread nor throw
            oldRunningAfterRestart = true;
        }
    });
    ASSERT_TRUE (eventually ([&] { return newCalls >= 3; }));
    EXPECT_TRUE (oldRunningAfterRestart);
    EXPECT_EQ (oldCalls, 2);
    EXPECT_TRUE (poller.isRunning());
}

TEST (StatusPoller, AStopFromTheTaskEndsThePollerAndDestructionStopsForGood)
{
    // Lives outside the block so that it can still be read after the poller is gone.
    std::atomic<int> calls { 0 };
    {
        kwcore::StatusPoller poller;
        poller.start (5, [&] { if (++calls == 2) poller.stop(); });
        ASSERT_TRUE (eventually ([&] { return ! poller.isRunning(); }));
        kwtest::quietPeriod(); // forty intervals
        EXPECT_EQ (calls, 2);

        poller.start (5, [&] { ++calls; });
        // The count stood at 2, so reaching 4 takes two calls of the new task: a stop from within
        // leaves the poller usable.
        ASSERT_TRUE (eventually ([&] { return calls >= 4; }));
    }
    const int after = calls;
    kwtest::quietPeriod();
    EXPECT_EQ (calls, after);
}

TEST (StatusPoller, AThrowingTaskIsCalledAgain)
{
    kwcore::StatusPoller poller;
    std::atomic<int> calls { 0 };
    // A third call shows that the polling outlived two exceptions.
    poller.start (5, [&] { ++calls; throw std::runtime_error ("poll failed"); });
    EXPECT_TRUE (eventually ([&] { return calls >= 3; }));
}
} // namespace
