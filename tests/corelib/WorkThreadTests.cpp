/*
 * Tests the wait object, the worker thread that runs jobs in steps, and the logger that queues
 * lines for writing later. Worker and logger obey a shared atomic gate, which holds an enable bit
 * together with a count of steps under way. Lines logged behind a closed gate stay pending until
 * the bit is set. Things that must happen are polled with eventually, while things that must not
 * happen are given a quiet period in which they would show.
 */
#include "CapturingLogger.h"

#include <Waiting.h>

#include <CoreLib/logging/LockFreeLogger.h>
#include <CoreLib/logging/LogLine.h>
#include <CoreLib/threads/WaitObject.h>
#include <CoreLib/threads/WorkThread.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <limits>
#include <thread>

namespace
{
using namespace std::chrono_literals;

using kwtest::eventually;

struct CountingJob : Tandrel::ThreadJobBase
{
    // Atomic because the worker thread increments it while the test thread reads it.
    std::atomic<int> steps { 0 };
    void run (int count) override
    {
        EXPECT_EQ (count, 1);
        ++steps;
        // The pause keeps each step under way for a while, so closing the gate has a good chance
        // of meeting a running step.
        std::this_thread::sleep_for (1ms);
    }
    size_t getMemoryUsage() const override { return 100; }
};

TEST (WaitObject, ZeroWaitAndAutomaticReset)
{
    // In automatic mode a successful wait uses up the signal, so the second wait on the same
    // signal fails.
    Tandrel::WaitObject automatic;
    EXPECT_FALSE (automatic.wait (0));
    automatic.signal();
    EXPECT_TRUE (automatic.wait (0));
    EXPECT_FALSE (automatic.wait (0));

    // Passing true selects manual reset: the signal satisfies any number of waits until reset is
    // called.
    Tandrel::WaitObject manual (true);
    manual.signal();
    EXPECT_TRUE (manual.wait (0));
    EXPECT_TRUE (manual.waitNanoseconds (0));
    manual.reset();
    EXPECT_FALSE (manual.waitNanoseconds (1000));
}

TEST (WaitObject, TimedWaitEndsAndSignalWakesUnlimitedWait)
{
    Tandrel::WaitObject event;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE (event.wait (30));
    EXPECT_GE (std::chrono::steady_clock::now() - start, 30ms);

    std::thread signaller ([&] {
        kwtest::quietPeriod (20ms); // most likely inside the wait by now; a signal before it counts the same
        event.signal();
    });
    // A timeout of -1 means no limit, so only the signal can end this wait.
    EXPECT_TRUE (event.wait (-1));
    signaller.join();
    EXPECT_FALSE (event.wait (0));
}

TEST (WaitObject, HugeTimeoutWaitsUntilSignalled)
{
    // Adding such timeouts to the current time could overflow and put the deadline in the past,
    // and the wait would then return at once. Each case must instead sleep until the signal
    // arrives.
    const struct
    {
        const char* name;
        std::function<bool (Tandrel::WaitObject&)> wait;
    } cases[] = {
        { "wait (INT_MAX ms)", [] (auto& event) { return event.wait (std::numeric_limits<int>::max()); } },
        { "waitNanoseconds (INT64_MAX)", [] (auto& event) { return event.waitNanoseconds (std::numeric_limits<int64_t>::max()); } },
        { "waitNanoseconds (INT64_MAX - 1)", [] (auto& event) { return event.waitNanoseconds (std::numeric_limits<int64_t>::max() - 1); } },
        { "waitNanoseconds (a day and a bit)", [] (auto& event) { return event.waitNanoseconds (24LL * 3600 * 1000000000 + 1); } },
    };
    for (const auto& c : cases)
    {
        Tandrel::WaitObject event;
        std::atomic<bool> signalled { false };
        std::thread signaller ([&] {
            kwtest::quietPeriod (50ms); // a wait that returned without the signal would show by now
            // Set before the signal, so that a waiter woken by it is sure to read true.
            signalled = true;
            event.signal();
        });
        const auto start = std::chrono::steady_clock::now();
        const bool woken = c.wait (event);
        const auto waited = std::chrono::steady_clock::now() - start;
        // Read before the join; afterwards the flag would be true in any case and prove nothing.
        const bool signalledFirst = signalled;
        signaller.join();
        EXPECT_TRUE (woken) << c.name;
        EXPECT_TRUE (signalledFirst) << c.name << " returned after "
                                     << std::chrono::duration_cast<std::chrono::microseconds> (waited).count() << " us";
        EXPECT_FALSE (event.wait (0)) << c.name; // the wait took the signal (automatic reset)
    }
}

TEST (WorkThread, WithoutJobsEndsAtOnce)
{
    std::atomic<int> gate { Tandrel::WorkThread::gateEnabled };
    Tandrel::WorkThread thread ("empty", &gate);
    // The gate is open, so the thread ends for lack of jobs and not because it is held back.
    ASSERT_TRUE (thread.startThread());
    EXPECT_TRUE (thread.waitForThreadToExit (5000));
    EXPECT_FALSE (thread.hasStarted());
}

TEST (WorkThread, ClosedGateRunsNoStepAndOpenGateRunsJobsRoundRobin)
{
    std::atomic<int> gate { 0 };
    // The thread keeps pointers to the jobs, so they are declared before it and destroyed after
    // it.
    CountingJob first, second;
    Tandrel::WorkThread thread ("worker", &gate);
    thread.addJob (&first);
    thread.addJob (&second);
    // The jobs report 100 bytes each, which accounts for the 200.
    EXPECT_EQ (thread.getMemoryUsage(), sizeof (Tandrel::WorkThread) + 200);
    ASSERT_TRUE (thread.startThread());
    ASSERT_TRUE (eventually ([&] { return thread.hasStarted(); }));

    kwtest::quietPeriod(); // a step behind the closed gate would have run by now
    EXPECT_EQ (first.steps + second.steps, 0);
    // A thread waiting behind the closed gate does not add itself to the running count.
    EXPECT_EQ (gate.load(), 0);

    // Only the enable bit is set, which leaves the running count alone. The signal then wakes the
    // worker.
    gate |= Tandrel::WorkThread::gateEnabled;
    thread.signal();
    ASSERT_TRUE (eventually ([&] { return first.steps >= 5 && second.steps >= 5; }));

    // Only the enable bit is cleared. Storing 0 would also wipe the count of steps under way, and
    // the check below could no longer tell when the last step has finished.
    gate &= ~Tandrel::WorkThread::gateEnabled;
    ASSERT_TRUE (eventually ([&] { return gate.load() == 0; })); // the running count drains: no step under way
    const int stopped = first.steps + second.steps;
    kwtest::quietPeriod();
    EXPECT_EQ (first.steps + second.steps, stopped);
    // The jobs take turns, so wherever the worker stops, one of them is at most a step ahead.
    EXPECT_LE (std::abs (first.steps - second.steps), 1);
}

TEST (WorkThread, PriorityOnlyRisesAndWaitObjectIsRefusedWhileRunning)
{
    std::atomic<int> gate { 0 };
    Tandrel::WorkThread thread ("prio", &gate);
    EXPECT_EQ (thread.getRequestedPriority(), 0);
    thread.requestPriority (-1);
    EXPECT_EQ (thread.getRequestedPriority(), 0); // never lowered

    Tandrel::LockFreeLogger logger (&gate); // stores low (-1) directly
    EXPECT_EQ (logger.getRequestedPriority(), -1);
    logger.requestPriority (-2);
    EXPECT_EQ (logger.getRequestedPriority(), -1);
    // Requests above 1 are capped, so asking for 2 gives 1.
    logger.requestPriority (2);
    EXPECT_EQ (logger.getRequestedPriority(), 1);

    Tandrel::WaitObject other;
    CountingJob job;
    // The thread needs a job to stay alive, since it would end at once without one and the refusal
    // while running could not be tested.
    thread.addJob (&job);
    // The return value is the reverse of what one might expect: false means that the wait object
    // was accepted.
    EXPECT_FALSE (thread.setWaitObject (&other)); // accepted before start
    EXPECT_FALSE (thread.setWaitObject (nullptr));
    ASSERT_TRUE (thread.startThread());
    EXPECT_TRUE (thread.setWaitObject (&other)); // refused: true
    EXPECT_EQ (thread.getName(), "prio");
}

TEST (LockFreeLogger, OpenGateWritesLinesInOrderWithProducerThreadAndTime)
{
    kwtest::CapturingLogger capture;
    std::atomic<int> gate { 0 };
    auto logger = Tandrel::LockFreeLogger::create (&gate);
    EXPECT_EQ (logger->getFreeCount(), Tandrel::LockFreeLogger::numEntries);
    EXPECT_EQ (logger->getMemoryUsage(),
               Tandrel::LockFreeLogger::numEntries * sizeof (Tandrel::LogEntry) + sizeof (Tandrel::LockFreeLogger));

    // Written by the producer and read only after the join, so it needs no atomic.
    juce::uint64 producerId = 0;
    const juce::int64 before = juce::Time::currentTimeMillis();
    std::thread producer ([&] {
        producerId = Tandrel::currentThreadId();
        logger->registerProducerThread();
        for (int i = 0; i < 5; ++i)
            EXPECT_TRUE (logger->log ("line %d of %s", { i, "five" }));
    });
    producer.join();
    EXPECT_TRUE (logger->isProducerRegistered (producerId));
    EXPECT_EQ (logger->getPendingCount(), 5); // gate still closed

    gate = Tandrel::WorkThread::gateEnabled;
    // Opening the gate is enough here: the queued lines are written without any further call to
    // the logger.
    ASSERT_TRUE (eventually ([&] { return capture.count() == 5; }));
    const auto lines = capture.take();
    // The thread id appears in the line as hexadecimal, padded with zeros to 16 digits.
    const auto tid = juce::String::toHexString (static_cast<juce::int64> (producerId)).paddedLeft ('0', 16);
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_TRUE (lines[(size_t) i].endsWith ("(tid:" + tid + ") line " + juce::String (i) + " of five")) << lines[(size_t) i];
    }
    const auto stamped = Tandrel::formatLogLine ("", 0, juce::Time (before)).upToFirstOccurrenceOf (".", false, false);
    EXPECT_TRUE (lines[0].startsWith (stamped) || lines[0].startsWith (stamped.dropLastCharacters (1))) << lines[0];
    // Polled, because an entry may return to the pool slightly after its line has been written.
    EXPECT_TRUE (eventually ([&] { return logger->getFreeCount() == Tandrel::LockFreeLogger::numEntries; }));
}

TEST (LockFreeLogger, LineKeepsTheMomentItWasLoggedNotTheMomentItWasWritten)
{
    kwtest::CapturingLogger capture;
    std::atomic<int> gate { 0 };
    auto logger = Tandrel::LockFreeLogger::create (&gate);

    const juce::int64 before = juce::Time::currentTimeMillis();
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE (logger->log ("queued %d", { i }));
    const juce::int64 after = juce::Time::currentTimeMillis();

    // The lines wait behind the closed gate while the clock moves on.
    ASSERT_TRUE (eventually ([&] { return juce::Time::currentTimeMillis() > after + 100; }));
    gate = Tandrel::WorkThread::gateEnabled;
    ASSERT_TRUE (eventually ([&] { return capture.count() == 3; }));

    // Every line carries a time stamp from the logging moment, to the millisecond.
    for (const auto& line : capture.take())
    {
        bool fromLoggingMoment = false;
        // The exact millisecond is unknown, so each one in the range is formatted and its prefix,
        // up to and including the bracket, is compared with the line.
        for (juce::int64 t = before; t <= after && ! fromLoggingMoment; ++t)
            fromLoggingMoment = line.startsWith (Tandrel::formatLogLine ("", 0, juce::Time (t)).upToFirstOccurrenceOf ("]", true, false));
        EXPECT_TRUE (fromLoggingMoment) << line << " (logged between " << before << " and " << after << " ms)";
    }
}

TEST (LockFreeLogger, WithoutGateLinesStayPending)
{
    kwtest::CapturingLogger capture;
    // Without a gate the logger behaves as if the gate were closed: it accepts lines but does not
    // write them.
    auto logger = Tandrel::LockFreeLogger::create();
    EXPECT_TRUE (logger->log ("never written"));
    kwtest::quietPeriod();
    EXPECT_EQ (logger->getPendingCount(), 1);
    EXPECT_EQ (capture.count(), 0u);
}

TEST (LockFreeLogger, FullPoolRefusesWithoutBlocking)
{
    std::atomic<int> gate { 0 };
    auto logger = Tandrel::LockFreeLogger::create (&gate);
    for (int i = 0; i < Tandrel::LockFreeLogger::numEntries; ++i)
        ASSERT_TRUE (logger->log ("%d", { i }));
    // Blocking would mean waiting for a gate that never opens: the call would not come back at all.
    auto refused = std::async (std::launch::async, [&] { return logger->log ("one too many"); });
    // Asserted before get, which would itself block if the call had not returned.
    ASSERT_EQ (refused.wait_for (30s), std::future_status::ready);
    EXPECT_FALSE (refused.get());
    // The refused line neither joins the queue nor pushes out an older one.
    EXPECT_EQ (logger->getPendingCount(), Tandrel::LockFreeLogger::numEntries);
}

TEST (LockFreeLogger, EntriesAreAligned)
{
    EXPECT_EQ (alignof (Tandrel::LogEntry), 16u);
    // A local object checks a real address, not just the declared alignment.
    Tandrel::LogEntry entry;
    EXPECT_EQ (reinterpret_cast<uintptr_t> (&entry) % 16, 0u);
}
} // namespace
