#pragma once

#include <CoreTestSupport.h>
#include <RealCore.h>
#include <ForwardingCore.h>
#include <MessagePump.h>
#include <TempDir.h>

#include <context/AppVersion.h>
#include <facade/KestrowCore.h>

#include <kwcore/pools/KeepAwake.h>
#include <kwcore/properties/SettingsFolderFiles.h>

#include <VECore/Logging/Logging.h>
#include <platform/fakes/CountingPowerPolicy.h>

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace kwtest
{
/** A test of the real facade. */
class FacadeTest : public ::testing::Test, public RealCore
{
};

/** Records the calls of a callback handed to the facade: each argument, and whether it came on the message
    thread. Once the facade and the core let go of every copy of the callback, no call can follow. */
template <typename Argument>
class Answers
{
public:
    std::function<void (Argument)> callback() const
    {
        return [state = state] (Argument argument)
        {
            std::lock_guard guard (state->lock);
            state->arguments.push_back (std::move (argument));
            state->onMessageThread += onMessageThread() ? 1 : 0;
        };
    }

    /** Waits (bounded) for the first call. */
    bool waitForCall (std::chrono::seconds limit = RealCore::answerLimit) const
    {
        return eventually ([this] { return ! arguments().empty(); }, limit);
    }

    /** Waits (bounded) until every copy of the callback is gone. */
    bool waitUntilReleased (std::chrono::seconds limit = RealCore::answerLimit) const
    {
        return eventually ([this] { return state.use_count() == 1; }, limit);
    }

    std::vector<Argument> arguments() const
    {
        std::lock_guard guard (state->lock);
        return state->arguments;
    }

    int callsOnMessageThread() const
    {
        std::lock_guard guard (state->lock);
        return state->onMessageThread;
    }

private:
    static bool onMessageThread()
    {
        const auto* manager = juce::MessageManager::getInstanceWithoutCreating();
        return manager != nullptr && manager->isThisTheMessageThread();
    }

    struct State
    {
        mutable std::mutex lock;
        std::vector<Argument> arguments;
        int onMessageThread = 0;
    };
    std::shared_ptr<State> state = std::make_shared<State>();
};

/** Occupies facade pool threads until a clearing of the pool asks their jobs to stop. */
class PoolHolder
{
public:
    /** Queues one holding job; returns once it holds a thread. */
    void holdOne (KestrowInterface& core)
    {
        const int before = *holding;
        core.runOnThreadPool ([count = holding]
        {
            ++*count;
            auto* job = juce::ThreadPoolJob::getCurrentThreadPoolJob();
            eventually ([job] { return job->shouldExit(); }, RealCore::answerLimit);
            --*count;
        });
        if (! eventually ([&] { return *holding == before + 1; }, RealCore::answerLimit))
            throw std::runtime_error ("the holding job did not start");
    }

    int holdingThreads() const { return *holding; }

private:
    std::shared_ptr<std::atomic<int>> holding = std::make_shared<std::atomic<int>> (0);
};

/** A real core whose librariesNeedOptimising records the libraries of each call and holds the call until the
    test answers it (or makes it throw); or answers every call at once after answerEveryCall. Facade pool jobs
    are counted once they have run to their end. */
class HeldChecksCore : public ForwardingCore
{
public:
    using ForwardingCore::ForwardingCore;

    bool librariesNeedOptimising (const std::vector<kwcore::OwnedLibrary>& libraries) override
    {
        std::unique_lock guard (lock);
        const auto index = calls.size();
        calls.push_back (libraries);
        changed.notify_all();
        if (! changed.wait_for (guard, RealCore::answerLimit, [&] { return everyCall.has_value() || answers.size() > index; }))
            throw std::runtime_error ("the test never answered");
        const auto answer = answers.size() > index ? answers[index] : *everyCall;
        if (answer.failure)
            throw std::runtime_error (answer.failure);
        return answer.value;
    }

    void runOnThreadPool (std::function<void()> function) override
    {
        ++startedJobs;
        // Counted as gone when the pool lets go of the job, whether it ran or was discarded.
        const auto gone = std::shared_ptr<void> (nullptr, [count = goneJobs] (void*) { ++*count; });
        target->runOnThreadPool ([function = std::move (function), finished = finishedJobs, gone]
        {
            function();
            ++*finished;
        });
    }

    /** Answers the calls in the order they came; call i waits until the answer for i is given. */
    void answerNext (bool value) { give ({ value, nullptr }); }
    void failNext (const char* message) { give ({ false, message }); }
    void answerEveryCall (bool value)
    {
        std::lock_guard guard (lock);
        everyCall = Answer { value, nullptr };
        changed.notify_all();
    }

    bool waitForCalls (std::size_t count)
    {
        std::unique_lock guard (lock);
        return changed.wait_for (guard, RealCore::answerLimit, [&] { return calls.size() >= count; });
    }

    std::size_t numCalls() const
    {
        std::lock_guard guard (lock);
        return calls.size();
    }

    std::vector<kwcore::OwnedLibrary> librariesOfCall (std::size_t index) const
    {
        std::lock_guard guard (lock);
        return calls.at (index);
    }

    /** Waits until that many pool jobs have run, then until what they posted has been delivered. */
    bool waitForFinishedJobs (int count)
    {
        return eventually ([&] { return finishedJobs->load() >= count; }, RealCore::answerLimit) && runPostedMessages();
    }

    /** Answers every call from now on and waits until the pool has let go of every job queued so far (run or
        discarded) and what they posted has been delivered, so that no job outlives the test. */
    bool finishEveryJob()
    {
        answerEveryCall (false);
        return eventually ([&] { return goneJobs->load() >= startedJobs.load(); }, RealCore::answerLimit) && runPostedMessages();
    }

private:
    struct Answer
    {
        bool value = false;
        const char* failure = nullptr;
    };

    void give (Answer answer)
    {
        std::lock_guard guard (lock);
        answers.push_back (answer);
        changed.notify_all();
    }

    mutable std::mutex lock;
    std::condition_variable changed;
    std::vector<std::vector<kwcore::OwnedLibrary>> calls;
    std::vector<Answer> answers;
    std::optional<Answer> everyCall;
    std::shared_ptr<std::atomic<int>> finishedJobs = std::make_shared<std::atomic<int>> (0);
    std::atomic<int> startedJobs { 0 };
    std::shared_ptr<std::atomic<int>> goneJobs = std::make_shared<std::atomic<int>> (0);
};
} // namespace kwtest
