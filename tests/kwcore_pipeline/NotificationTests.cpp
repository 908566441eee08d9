#include "LibraryDownloadSupport.h"

#include <Waiting.h>

#include <kwcore/tasks/LibraryApiNotifier.h>
#include <kwcore/tasks/PercentageReporter.h>
#include <kwcore/tasks/RequestLibraryRetry.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <thread>

using namespace std::chrono_literals;
using kwcore::Tasks::TaskOutcome;

namespace
{
/** The real client whose percentage and free-library requests are answered here. */
class ScriptedClient : public kwcore::Api::Client
{
public:
    using Client::Client;

    // Records the call before it may block, so a held request already shows in percentages(). Only
    // the first recorded call can be held. The wait gives up the lock, which lets release() and
    // percentages() take it meanwhile.
    void updateLibraryDownloadPercentage (uint64_t mapId, uint64_t percentage) override
    {
        std::unique_lock guard (lock);
        sent.emplace_back (mapId, percentage);
        if (holding && sent.size() == 1)
        {
            held = true;
            changed.notify_all();
            changed.wait (guard, [this] { return ! holding; });
        }
    }

    /** Holds the first percentage request until release(): what the reporter gets meanwhile arrives while a
        request is under way. */
    void holdFirstPercentage()
    {
        std::lock_guard guard (lock);
        holding = true;
    }

    // Returns false after 30 seconds, so a request that never comes fails the test instead of
    // hanging it. The held flag is not cleared by release(), so later calls return true at once.
    bool waitUntilHeld()
    {
        std::unique_lock guard (lock);
        return changed.wait_for (guard, std::chrono::seconds (30), [this] { return held; });
    }

    void release()
    {
        std::lock_guard guard (lock);
        holding = false;
        changed.notify_all();
    }

    // Replies are handed out in call order, whatever product id is asked for. Once the queue is
    // empty, a default Response is returned, so a test must queue as many replies as it expects
    // attempts.
    kwcore::Api::RequestTovikLibraryResponse requestTovikLibrary (uint64_t) override
    {
        std::lock_guard guard (lock);
        ++tovikRequests;
        auto reply = tovikReplies.empty() ? kwcore::Api::Response() : tovikReplies.front();
        if (! tovikReplies.empty())
            tovikReplies.pop_front();
        return kwcore::Api::RequestTovikLibraryResponse (reply);
    }

    std::vector<std::pair<uint64_t, uint64_t>> percentages()
    {
        std::lock_guard guard (lock);
        return sent;
    }

    // Guards the fields below. The tests also touch tovikReplies and tovikRequests without it,
    // which works because they do so only while no request is running.
    std::mutex lock;
    std::condition_variable changed;
    bool holding = false, held = false;
    std::vector<std::pair<uint64_t, uint64_t>> sent;
    std::deque<kwcore::Api::Response> tovikReplies;
    int tovikRequests = 0;
};

class NotificationTest : public kwtest::library::ApiTest
{
protected:
    void SetUp() override
    {
        ApiTest::SetUp();
        // A skip in the base SetUp returns from that function only, so it has to be asked for here
        // before the rest is built.
        if (IsSkipped())
            return;
        auto endpoint = kwcore::Http::Endpoint::makeSecure ("localhost", std::to_string (kwtest::StandIn::get().port ("https")));
        scripted = std::make_unique<ScriptedClient> (&appData, &maker, endpoint);
    }

    static kwcore::Api::Response timedOut() { return kwcore::Api::Response ({}, "", kwcore::Http::Outcome::timedOut(), false); }

    std::unique_ptr<ScriptedClient> scripted;
    kwtest::library::LogLines log;
};

TEST_F (NotificationTest, PercentageIsSentOnEveryWholePercentChange)
{
    kwcore::Tasks::PercentageReporter reporter (*scripted);
    reporter.reset (42, 1000);
    // 5 and 9 of 1000 bytes are 0.5 and 0.9 percent. Both round down to 0, and 0 is not sent.
    for (uint64_t d : { 5, 9 })
        reporter.update (d);
    reporter.finish();
    EXPECT_TRUE (scripted->percentages().empty());

    // 10 of 1000 is 1 percent and is sent once; repeating it sends nothing. The jump to 1000 sends
    // 100 directly, without the values between.
    reporter.update (10);
    reporter.finish();
    reporter.update (10); // the same bytes again
    reporter.finish();
    reporter.update (1000);
    reporter.finish();
    EXPECT_EQ (scripted->percentages(), (std::vector<std::pair<uint64_t, uint64_t>> { { 42, 1 }, { 42, 100 } }));

    // After a reset (the next file), the current percentage is sent even when it was sent before.
    reporter.reset (42, 1000);
    reporter.update (370);
    reporter.finish();
    reporter.reset (42, 1000);
    reporter.update (370);
    reporter.finish();
    const auto all = scripted->percentages();
    ASSERT_EQ (all.size(), 4u);
    // Entries 0 and 1 come from the first half of the test; 370 of 1000 bytes gives 37 in both
    // later runs.
    EXPECT_EQ (all[2].second, 37u);
    EXPECT_EQ (all[3].second, 37u);
}

TEST_F (NotificationTest, RapidUpdatesAreCoalescedAndTheLastValueIsSentBeforeFinishReturns)
{
    kwcore::Tasks::PercentageReporter reporter (*scripted);
    scripted->holdFirstPercentage();
    reporter.reset (7, 100000);
    // 1000 of 100000 is 1 percent, the request that is then held.
    reporter.update (1000);
    ASSERT_TRUE (scripted->waitUntilHeld());
    // Every further change arrives while the first request is under way: only the last one is sent.
    for (uint64_t d = 1100; d <= 100000; d += 100)
        reporter.update (d);
    // The updates have reached 100 percent by now, and 2 to 99 were overtaken. The release must
    // come before finish(), which waits for the last value to be sent and would otherwise block on
    // the held request.
    scripted->release();
    reporter.finish();
    EXPECT_EQ (scripted->percentages(), (std::vector<std::pair<uint64_t, uint64_t>> { { 7, 1 }, { 7, 100 } }));
}

TEST_F (NotificationTest, FreeLibraryRequestGivesUpAfterFiveTimeouts)
{
    scripted->tovikReplies.assign (5, timedOut());
    // The second argument is the length of one "second", so a 15 second pause takes 15 ms here.
    kwcore::Tasks::RequestLibraryRetry retry (*scripted, 1ms);
    EXPECT_EQ (retry.request (900), TaskOutcome::timeout);
    EXPECT_EQ (scripted->tovikRequests, 5);
    for (int attempt = 1; attempt <= 5; ++attempt)
        EXPECT_EQ (log.count ("product_id 900: requesting library attempt " + std::to_string (attempt)), 1);
    // Five attempts have only four pauses between them; the fifth timeout ends the request without
    // another.
    EXPECT_EQ (log.count ("product_id 900: requesting library timed out, sleeping 15 seconds"), 4);
    EXPECT_EQ (log.count ("product_id 900: requesting library timed out after 5 attempts"), 1);
    EXPECT_LT (log.find ("attempt 4"), log.find ("attempt 5"));
}

TEST_F (NotificationTest, FreeLibraryRequestRefusedEndsWithoutPause)
{
    // This reply did arrive and carries a refusal, so it is final, whereas a timeout is tried
    // again. One queued reply is enough.
    scripted->tovikReplies.push_back (kwcore::Api::Response ({}, "Unknown product", kwcore::Http::Outcome::completed (200), false));
    kwcore::Tasks::RequestLibraryRetry retry (*scripted, 1s);
    EXPECT_EQ (retry.request (901), TaskOutcome::error);
    EXPECT_EQ (log.count ("requesting library failed"), 1);
    EXPECT_EQ (log.count ("product_id 901: Unknown product"), 1);
    EXPECT_EQ (log.count ("sleeping"), 0);
}

TEST_F (NotificationTest, StopEndsTheFreeLibraryPause)
{
    scripted->tovikReplies.assign (5, timedOut());
    kwcore::Tasks::RequestLibraryRetry retry (*scripted, 60s); // minutes-long "seconds": a pause lasts fifteen minutes
    auto requesting = std::async (std::launch::async, [&] { return retry.request (902); });
    // Waiting for the log line makes the stop land in the pause rather than in an attempt. The 60
    // second limit below is far shorter than the full pause of 15 times 60 seconds, so only a
    // pause cut short can pass.
    ASSERT_TRUE (kwtest::eventually ([&] { return log.count ("sleeping 15 seconds") == 1; }));
    retry.stop();
    ASSERT_EQ (requesting.wait_for (60s), std::future_status::ready) << "the stop did not end the pause";
    EXPECT_EQ (requesting.get(), TaskOutcome::stopped);
}

/** Against the stand-in: the granted library's new map id is what later notifications carry. */
TEST_F (NotificationTest, LaterNotificationsCarryTheNewMapId)
{
    ASSERT_TRUE (client->login ("user@example.test", "correct horse & battery=staple").isSuccess());
    kwcore::OwnedLibrary library;
    library.product_id = 900;
    library.is_tovik = true;
    kwcore::Tasks::LibraryApiNotifier notifier (*client);
    // The notifier starts with the id held before the grant. Granting the library has to change
    // the id in both the library and the notifier, or the two notifications below would carry the
    // old one.
    notifier.setMapId (library.download_library_map_id);
    kwcore::Tasks::RequestLibraryRetry retry (*client, 1ms);
    ASSERT_TRUE (kwcore::Tasks::requestUnownedLibrary (retry, library, notifier));
    EXPECT_NE (library.download_library_map_id, 0u);
    notifier.downloadStarted (kwcore::DownloadType {});
    notifier.installStarted();

    std::vector<std::pair<std::string, uint64_t>> seen;
    // Keeps just the two start requests, in the order they arrived; entries without a request name
    // fall back to an empty string and drop out.
    for (const auto& entry : requests())
        if (entry.value ("request", "") == "startLibraryDownload" || entry.value ("request", "") == "startLibraryInstall")
            seen.emplace_back (entry["request"], entry["data"]["download_library_map_id"].get<uint64_t>());
    EXPECT_EQ (seen, (std::vector<std::pair<std::string, uint64_t>> { { "startLibraryDownload", library.download_library_map_id },
                                                                      { "startLibraryInstall", library.download_library_map_id } }));
}

TEST_F (NotificationTest, FailedRequestKeepsAFreeLibrarysOwnMapIdOnly)
{
    kwcore::OwnedLibrary tovik;
    tovik.is_tovik = true;
    tovik.download_library_map_id = 55;
    kwcore::OwnedLibrary unowned;
    kwcore::Tasks::LibraryApiNotifier notifier (*scripted);
    kwcore::Tasks::RequestLibraryRetry retry (*scripted, 1ms);
    // One refusal for each of the two calls below, since a refusal is not retried.
    scripted->tovikReplies.assign (2, kwcore::Api::Response ({}, "no", kwcore::Http::Outcome::completed (200), false));
    EXPECT_TRUE (kwcore::Tasks::requestUnownedLibrary (retry, tovik, notifier));
    EXPECT_EQ (tovik.download_library_map_id, 55u);
    EXPECT_FALSE (kwcore::Tasks::requestUnownedLibrary (retry, unowned, notifier));
}
} // namespace
