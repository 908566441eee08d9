#include "ApiTestSupport.h"

#include <Waiting.h>

#include <kwcore/api/ResponseDecoding.h>
#include <kwcore/api/StoppableClient.h>
#include <kwcore/http/Cancellation.h>

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <condition_variable>
#include <future>
#include <thread>

using namespace std::chrono_literals;
using namespace kwcore;
using kwtest::ApiTest;
using kwtest::StandIn;
using kwtest::eventually;

namespace
{
/** How long a stopped call may take to return: below the 10 s that a call to a silent service waits when
    nothing cuts it short, so a stop that only lets the call time out fails. On an idle machine curl and the
    asio client return within milliseconds and the framework's stream within about a second; the rest is
    margin for a machine busy far beyond its cores. */
constexpr auto promptly = 8s;

struct StopCase
{
    const char* name;
    int downloader;
    nlohmann::json behaviour;
    std::string transport; ///< the one transport the stand-in sees
};

class CallStop : public ApiTest, public ::testing::WithParamInterface<StopCase>
{
};

TEST_P (CallStop, ACancelledCallEndsAtOnceAsStoppedAndIsNeitherRepeatedNorHandedOn)
{
    const auto& c = GetParam();
    script ("getLibraries", c.behaviour);
    const auto root = makeClient (c.downloader);
    Http::Cancellation stop;
    Api::StoppableClient stoppableClient (*root, stop);
    Api::ClientInterface* stoppable = &stoppableClient;

    kwtest::LogCapture log;
    auto call = std::async (std::launch::async, [&] { return stoppable->getLibraries(); });
    ASSERT_TRUE (eventually ([&] { return requests().size() == 1; })) << c.name;

    const auto stoppedAt = std::chrono::steady_clock::now();
    stop.cancel();
    ASSERT_EQ (call.wait_for (promptly), std::future_status::ready) << c.name;
    EXPECT_LT (std::chrono::steady_clock::now() - stoppedAt, promptly);
    const auto reply = call.get();
    EXPECT_TRUE (reply.outcome().isStopped()) << c.name << ": " << reply.outcome().type();
    EXPECT_FALSE (reply.isSuccess());
    EXPECT_EQ (reply.errorMessage(), Api::stoppedMessage);

    EXPECT_EQ (transports(), std::vector<std::string> { c.transport }) << c.name;
    EXPECT_EQ (log.count ("falling back"), 0) << log.all();
    EXPECT_EQ (log.find ("Request Timed out"), -1);

    // A later call through the stopped client ends before it is sent; the root's calls go on.
    EXPECT_TRUE (stoppable->getLibraries().outcome().isStopped());
    EXPECT_EQ (requests().size(), 1u);
    script ("getLibraries", { { "first", 0 } });
    EXPECT_TRUE (root->getLibraries().outcome().isCompleted());
}

INSTANTIATE_TEST_SUITE_P (
    ServerFaults, CallStop,
    ::testing::Values (StopCase { "default order, silent server", 0, { { "never_answer", true } }, "curl" },
                       StopCase { "curl, silent server", 1, { { "never_answer", true } }, "curl" },
                       StopCase { "curl, stalled body", 1, { { "stall_after", 5 } }, "curl" },
                       StopCase { "url stream, silent server", 2, { { "never_answer", true } }, "juce" },
                       StopCase { "url stream, stalled body", 2, { { "stall_after", 5 } }, "juce" },
                       StopCase { "asio, silent server", 3, { { "never_answer", true } }, "asio" },
                       StopCase { "asio, stalled body", 3, { { "stall_after", 5 } }, "asio" }),
    [] (const ::testing::TestParamInfo<StopCase>& info)
    {
        std::string name;
        for (const char* p = info.param.name; *p != 0; ++p)
            if (std::isalnum (static_cast<unsigned char> (*p)))
                name += *p;
        return name;
    });

using ClientStop = ApiTest;

TEST_F (ClientStop, StopAllEndsEveryCallAlsoThoseMadeThroughAStoppableClientAndEveryLaterOne)
{
    script ("getLibraries", { { "never_answer", true } });
    Http::Cancellation unused;
    Api::StoppableClient stoppable (*client, unused);
    Api::ClientInterface* bound = &stoppable;
    auto fromRoot = std::async (std::launch::async, [&] { return client->getLibraries(); });
    auto fromBound = std::async (std::launch::async, [&] { return bound->getLibraries(); });
    ASSERT_TRUE (eventually ([&] { return requests().size() == 2; }));

    client->stopAll();
    ASSERT_EQ (fromRoot.wait_for (promptly), std::future_status::ready);
    ASSERT_EQ (fromBound.wait_for (promptly), std::future_status::ready);
    EXPECT_TRUE (fromRoot.get().outcome().isStopped());
    EXPECT_TRUE (fromBound.get().outcome().isStopped());

    EXPECT_TRUE (client->hello().outcome().isStopped());
    EXPECT_TRUE (bound->hello().outcome().isStopped());
    EXPECT_EQ (requests().size(), 2u);
}

TEST_F (ClientStop, ThePauseNoticeIsBoundedAndNotRepeated)
{
    script ("pauseLibraryDownload", { { "never_answer", true } });
    kwtest::LogCapture log;
    const auto began = std::chrono::steady_clock::now();
    client->pauseLibraryDownload (4711);
    EXPECT_LT (std::chrono::steady_clock::now() - began, std::chrono::milliseconds (Api::Timeouts::pauseNoticeBound) + promptly);
    EXPECT_EQ (requests().size(), 1u);
    EXPECT_GE (log.find ("Request Timed out: pauseLibraryDownload", spdlog::level::err), 0) << log.all();
    EXPECT_EQ (log.count ("falling back"), 0) << log.all();
}

TEST (Cancellation, ARegistrationEndsOnlyOnceItsRunningCallbackHasReturned)
{
    Http::Cancellation cancellation;
    std::mutex lock;
    std::condition_variable changed;
    bool entered = false, release = false, returned = false;

    auto registration = std::make_unique<Http::Cancellation::Registration> (cancellation.onCancel ([&]
    {
        std::unique_lock guard (lock);
        entered = true;
        changed.notify_all();
        changed.wait (guard, [&] { return release; });
        returned = true;
    }));
    std::thread canceller ([&] { cancellation.cancel(); });
    {
        std::unique_lock guard (lock);
        ASSERT_TRUE (changed.wait_for (guard, 20s, [&] { return entered; }));
    }

    auto ending = std::async (std::launch::async, [&]
    {
        registration.reset();
        std::lock_guard guard (lock);
        return returned;
    });
    // The registration cannot end while its callback runs: the callback still uses what it stops.
    EXPECT_EQ (ending.wait_for (50ms), std::future_status::timeout);
    {
        std::lock_guard guard (lock);
        release = true;
    }
    changed.notify_all();
    EXPECT_TRUE (ending.get());
    canceller.join();

    // Once cancelled, a new registration's callback runs at once; after reset it waits again.
    int calls = 0;
    {
        const auto late = cancellation.onCancel ([&] { ++calls; });
        EXPECT_EQ (calls, 1);
    }
    cancellation.reset();
    const auto waiting = cancellation.onCancel ([&] { ++calls; });
    EXPECT_EQ (calls, 1);
    cancellation.cancel();
    EXPECT_EQ (calls, 2);
}
} // namespace
