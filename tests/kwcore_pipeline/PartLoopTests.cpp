#include "LibraryDownloadSupport.h"

#include <kwcore/tasks/DownloadParts.h>

#include <Waiting.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using kwcore::Tasks::DownloadParts;
using kwcore::Tasks::TaskOutcome;

namespace
{
class PartLoopTest : public kwtest::library::LibraryDownloadTest
{
protected:
    /** One file of two parts (different sizes, so that a mix-up shows). */
    void SetUp() override
    {
        LibraryDownloadTest::SetUp();
        if (IsSkipped())
            return;
        addLibrary ({ { 70000, 12345 } });
        parts = taskFiles().front().parts;
    }

    TaskOutcome run (DownloadParts& loop)
    {
        loop.add (parts);
        return loop.start (mapId);
    }

    void expectPartsOnDisk() const
    {
        EXPECT_EQ (kwtest::readFile (inFolder ("f1.1.part")), kwtest::library::partBytes (70000));
        EXPECT_EQ (kwtest::readFile (inFolder ("f1.2.part")), kwtest::library::partBytes (12345));
    }

    /** Stops the loop when a test leaves early, so that its running start returns. */
    struct StopOnExit
    {
        DownloadParts& loop;
        ~StopOnExit() { loop.stop(); }
    };

    std::vector<kwcore::Tasks::Part> parts;
    kwtest::library::LogLines log;
};

TEST_F (PartLoopTest, CdnRefusalFallsBackToObjectStorageInTheSameAttempt)
{
    scriptContent ("cdn", key (0, 0), { { "status", 403 }, { "body", "Forbidden" } });
    DownloadParts loop (*client, maker, 2, 1ms);
    std::vector<int32_t> sourcesSeen;
    loop.onDownloadProgress = [&] (uint64_t, uint64_t) { sourcesSeen.push_back (loop.contentSource()); };

    EXPECT_EQ (run (loop), TaskOutcome::completed);
    expectPartsOnDisk();
    EXPECT_NE (log.find ("403 detected, falling back to S3"), -1) << log.all();
    // The second part's URL may be asked for while the first part's fallback runs.
    auto requested = partUrlRequests();
    std::stable_partition (requested.begin(), requested.end(), [&] (const auto& r) { return r.first == partId (0, 0); });
    const std::vector<std::pair<uint64_t, int>> expected { { partId (0, 0), 10 }, { partId (0, 0), 20 }, { partId (0, 1), 10 } };
    EXPECT_EQ (requested, expected);
    EXPECT_NE (std::find (sourcesSeen.begin(), sourcesSeen.end(), 1), sourcesSeen.end());
    EXPECT_EQ (loop.contentSource(), 2);
    EXPECT_EQ (log.count ("download failed"), 0);
}

TEST_F (PartLoopTest, ObjectStorageChosenBySettingsIsAskedForStraightAway)
{
    appData.cdn = 1;
    DownloadParts loop (*client, maker, appData.cdn.get(), 1ms);
    EXPECT_EQ (run (loop), TaskOutcome::completed);
    expectPartsOnDisk();
    const std::vector<std::pair<uint64_t, int>> expected { { partId (0, 0), 20 }, { partId (0, 1), 20 } };
    EXPECT_EQ (partUrlRequests(), expected);
    for (const auto& path : contentFetches())
        EXPECT_EQ (path.rfind ("/content/s3/", 0), 0u) << path;
}

TEST_F (PartLoopTest, RefusedPartUrlIsAskedForAgainAfterAWait)
{
    script ("getLibraryFilePartUrl", { { "first", 1 }, { "reply", { { "status", false }, { "error_message", "Part temporarily unavailable" } } } });
    DownloadParts loop (*client, maker, 2, 1ms);
    EXPECT_EQ (run (loop), TaskOutcome::completed);
    expectPartsOnDisk();
    EXPECT_NE (log.find ("failed to get part URL, Part temporarily unavailable"), -1) << log.all();
    EXPECT_LT (log.find ("failed to get part URL, Part temporarily unavailable"), log.find ("failed to get CloudFront URL"));
    EXPECT_NE (log.find ("download failed, waiting 5 seconds"), -1);
    EXPECT_NE (log.find ("finished waiting"), -1);
    // The refused request is not a reason for object storage: the next attempt asks the CDN again.
    const std::vector<std::pair<uint64_t, int>> expected { { partId (0, 0), 10 }, { partId (0, 0), 10 }, { partId (0, 1), 10 } };
    EXPECT_EQ (partUrlRequests(), expected);
}

TEST_F (PartLoopTest, CorruptFirstDeliveryIsDeletedAndFetchedAgain)
{
    scriptContent ("cdn", key (0, 1), { { "body_size", 12345 }, { "corrupt_first", 1 } });
    DownloadParts loop (*client, maker, 2, 1ms);
    EXPECT_EQ (run (loop), TaskOutcome::completed);
    expectPartsOnDisk();
    EXPECT_EQ (log.count ("verifying failed, removing and starting again"), 1) << log.all();
    EXPECT_EQ (loop.checkedBytes(), 70000u + 12345u);
}

TEST_F (PartLoopTest, UpperCaseExpectedChecksumMatches)
{
    for (auto& part : parts)
        part.checksum = juce::String (part.checksum).toUpperCase().toStdString();
    DownloadParts loop (*client, maker, 2, 1ms);
    EXPECT_EQ (run (loop), TaskOutcome::completed);
    EXPECT_EQ (log.count ("verifying failed"), 0) << log.all();
}

TEST_F (PartLoopTest, PermanentlyWrongChecksumFailsAfterThreeTries)
{
    parts[1].checksum = "0123456789abcdef0123456789abcdef";
    DownloadParts loop (*client, maker, 2, 1ms);
    EXPECT_EQ (run (loop), TaskOutcome::error);
    EXPECT_NE (loop.errorMessage().find ("did not match its checksum 3 times"), std::string::npos) << loop.errorMessage();
    int fetches = 0;
    for (const auto& path : contentFetches())
        fetches += path.find (key (0, 1)) != std::string::npos ? 1 : 0;
    EXPECT_EQ (fetches, 3);
    EXPECT_FALSE (std::filesystem::exists (inFolder ("f1.2.part")));
}

TEST_F (PartLoopTest, MalformedExpectedChecksumIsAnError)
{
    parts[0].checksum = "";
    DownloadParts loop (*client, maker, 2, 1ms);
    EXPECT_EQ (run (loop), TaskOutcome::error);
    EXPECT_NE (loop.errorMessage().find ("is not an MD5 digest"), std::string::npos);
}

struct UrlAnswer
{
    const char* name;
    nlohmann::json reply;
};

class PartUrlAnswer : public PartLoopTest, public ::testing::WithParamInterface<UrlAnswer>
{
};

TEST_P (PartUrlAnswer, WithoutAUsableUrlIsAskedForAgainAfterAWait)
{
    script ("getLibraryFilePartUrl", { { "first", 1 }, { "reply", GetParam().reply } });
    DownloadParts loop (*client, maker, 2, 1ms);
    EXPECT_EQ (run (loop), TaskOutcome::completed) << loop.errorMessage();
    expectPartsOnDisk();
    EXPECT_NE (log.find ("failed to get part URL, the answer holds no usable URL"), -1) << log.all();
    EXPECT_NE (log.find ("download failed, waiting 5 seconds"), -1) << log.all();
    EXPECT_EQ (log.count ("s3cr3t"), 0) << "a part URL may carry a signature";
    const std::vector<std::pair<uint64_t, int>> expected { { partId (0, 0), 10 }, { partId (0, 0), 10 }, { partId (0, 1), 10 } };
    EXPECT_EQ (partUrlRequests(), expected);
}

INSTANTIATE_TEST_SUITE_P (
    Answers, PartUrlAnswer,
    ::testing::Values (
        UrlAnswer { "noUrl", { { "status", true }, { "error_message", "" } } },
        UrlAnswer { "emptyUrl", { { "status", true }, { "error_message", "" }, { "url", "" } } },
        // A NUL after the "#" is the one thing the URL expression does not match; JSON carries it as "\u0000".
        UrlAnswer { "urlWithNul", { { "status", true }, { "error_message", "" }, { "url", "https://localhost/part#frag" + std::string (1, '\0') + "x" } } },
        UrlAnswer { "otherScheme", { { "status", true }, { "error_message", "" }, { "url", "ftp://localhost/part?Signature=s3cr3t" } } }),
    [] (const ::testing::TestParamInfo<UrlAnswer>& info) { return std::string (info.param.name); });

/** Deliveries of the second part that arrive whole but wrong. */
struct WrongDelivery
{
    const char* name;
    nlohmann::json behaviour;
    TaskOutcome outcome;
};

class WrongDeliveries : public PartLoopTest, public ::testing::WithParamInterface<WrongDelivery>
{
};

TEST_P (WrongDeliveries, AreFetchedAgainAtOnceAndAtMostThreeTimes)
{
    const auto& c = GetParam();
    scriptContent ("cdn", key (0, 1), c.behaviour);
    DownloadParts loop (*client, maker, 2); // real seconds: a wait would last 5 s
    std::atomic<bool> waitingSeen { false };
    loop.onDownloadProgress = [&] (uint64_t, uint64_t) { waitingSeen = waitingSeen || loop.isWaiting(); };
    loop.onVerifyProgress = [&] (uint64_t) { waitingSeen = waitingSeen || loop.isWaiting(); };

    EXPECT_EQ (run (loop), c.outcome) << loop.errorMessage();
    int fetches = 0;
    for (const auto& path : contentFetches())
        fetches += path.find (key (0, 1)) != std::string::npos ? 1 : 0;
    EXPECT_EQ (fetches, 3);
    // Fetched again at once: no wait, no waiting flag.
    EXPECT_EQ (log.count ("waiting"), 0) << log.all();
    EXPECT_FALSE (waitingSeen);
    if (c.outcome == TaskOutcome::completed)
    {
        expectPartsOnDisk();
        EXPECT_EQ (log.count ("verifying failed, removing and starting again"), 2) << log.all();
    }
    else
    {
        const auto message = loop.errorMessage();
        EXPECT_NE (message.find (inFolder ("f1.2.part").string() + " did not match its checksum 3 times"), std::string::npos) << message;
        EXPECT_FALSE (std::filesystem::exists (inFolder ("f1.2.part")));
    }
}

INSTANTIATE_TEST_SUITE_P (Deliveries, WrongDeliveries,
                          ::testing::Values (WrongDelivery { "flippedTwiceThenRight", { { "body_size", 12345 }, { "corrupt_first", 2 } }, TaskOutcome::completed },
                                             WrongDelivery { "alwaysFlipped", { { "body_size", 12345 }, { "corrupt_first", 1000 } }, TaskOutcome::error },
                                             WrongDelivery { "alwaysShortWithStatus200", { { "body_size", 12000 } }, TaskOutcome::error },
                                             WrongDelivery { "alwaysLongWithStatus200", { { "body_size", 12400 } }, TaskOutcome::error }),
                          [] (const ::testing::TestParamInfo<WrongDelivery>& info) { return std::string (info.param.name); });

TEST_F (PartLoopTest, WrongDeliveriesDoNotLengthenTheWaitOfALaterOutage)
{
    scriptContent ("cdn", key (0, 0), { { "body_size", 70000 }, { "corrupt_first", 2 } });
    scriptContent ("cdn", key (0, 1), { { "close_before_status", true } });
    scriptContent ("s3", key (0, 1), { { "close_before_status", true } });
    DownloadParts loop (*client, maker, 2, 1ms);
    auto running = std::async (std::launch::async, [&] { return run (loop); });
    const StopOnExit stopOnExit { loop };
    ASSERT_TRUE (kwtest::eventually ([&] { return log.count ("waiting") > 0; }, 120s));
    scriptContent ("cdn", key (0, 1), { { "body_size", 12345 } });
    ASSERT_EQ (running.wait_for (120s), std::future_status::ready);
    EXPECT_EQ (running.get(), TaskOutcome::completed);
    expectPartsOnDisk();
    EXPECT_EQ (log.count ("verifying failed, removing and starting again"), 2) << log.all();
    const auto lines = log.lines();
    const auto firstWait = std::find_if (lines.begin(), lines.end(), [] (const auto& l) { return l.text.find ("waiting") != std::string::npos; });
    ASSERT_NE (firstWait, lines.end());
    EXPECT_NE (firstWait->text.find ("download failed, waiting 5 seconds"), std::string::npos) << log.all();
}

class HttpErrorStatus : public PartLoopTest, public ::testing::WithParamInterface<int>
{
};

TEST_P (HttpErrorStatus, IsAFailedTransferThatFallsBackAndBacksOff)
{
    const int status = GetParam();
    const nlohmann::json failing = { { "status", status }, { "body", "<html>no</html>" } };
    scriptContent ("cdn", key (0, 0), failing);
    scriptContent ("s3", key (0, 0), failing);
    DownloadParts loop (*client, maker, 2, 1ms);
    auto running = std::async (std::launch::async, [&] { return run (loop); });
    const StopOnExit stopOnExit { loop };
    // The waits grow as after any failed transfer; then the part is served again.
    ASSERT_TRUE (kwtest::eventually ([&] { return log.count ("waiting 20 seconds") > 0; }, 120s)) << log.all();
    scriptContent ("cdn", key (0, 0), { { "body_size", 70000 } });
    ASSERT_EQ (running.wait_for (120s), std::future_status::ready);
    EXPECT_EQ (running.get(), TaskOutcome::completed);
    expectPartsOnDisk();

    // The error status is a failure like any other: the waits after failures grow 5, 10, 20 whatever failed
    // (on a slow machine one attempt may also time out on the way).
    const auto failed = "download failed with HTTP status " + std::to_string (status);
    EXPECT_GE (log.find (failed + ", waiting "), 0) << log.all();
    std::vector<std::string> waits;
    for (const auto& line : log.lines())
        if (const auto at = line.text.find (", waiting "); at != std::string::npos)
            waits.push_back (line.text.substr (at + 2));
    ASSERT_GE (waits.size(), 3u) << log.all();
    EXPECT_EQ (std::vector<std::string> (waits.begin(), waits.begin() + 3),
               (std::vector<std::string> { "waiting 5 seconds", "waiting 10 seconds", "waiting 20 seconds" }))
        << log.all();
    // The reason of the fallback is the first that applies: "403", else the empty part file an error page
    // leaves.
    const auto reason = status == 403 ? std::string ("403") : std::string ("Downloaded file has size 0 bytes - Downloaded 0");
    EXPECT_GE (log.find (reason + " detected, falling back to S3"), 0) << log.all();
    EXPECT_EQ (log.count ("download succeeded"), 2) << "only the two real deliveries";
    EXPECT_EQ (log.count ("verifying failed"), 0) << "an error page is never taken for the part";
}

INSTANTIATE_TEST_SUITE_P (Statuses, HttpErrorStatus, ::testing::Values (403, 404, 500, 503));

TEST_F (PartLoopTest, StopCutsShortAPartUrlRequestUnderWay)
{
    // On an idle machine the request ends within milliseconds; the bound stays below the catalogue's 10 s
    // timeout that an uncut request would reach, the rest is margin for a machine busy far beyond its cores.
    constexpr auto promptly = 8s;
    script ("getLibraryFilePartUrl", { { "never_answer", true } });
    DownloadParts loop (*client, maker, 2);
    auto running = std::async (std::launch::async, [&] { return run (loop); });
    const StopOnExit stopOnExit { loop };
    ASSERT_TRUE (kwtest::eventually ([&] { return partUrlRequests().size() == 1; }));
    const auto stoppedAt = std::chrono::steady_clock::now();
    loop.stop();
    ASSERT_EQ (running.wait_for (promptly), std::future_status::ready);
    EXPECT_LT (std::chrono::steady_clock::now() - stoppedAt, promptly);
    EXPECT_EQ (running.get(), TaskOutcome::stopped);
    EXPECT_EQ (partUrlRequests().size(), 1u); // not repeated
    EXPECT_TRUE (contentFetches().empty());
    EXPECT_EQ (log.count ("waiting"), 0) << log.all();
}

TEST_F (PartLoopTest, StopEndsTheWaitAtOnce)
{
    script ("getLibraryFilePartUrl", { { "reply", { { "status", false }, { "error_message", "down" } } } });
    DownloadParts loop (*client, maker, 2, 60s); // minutes-long "seconds": the first wait would last five minutes
    auto running = std::async (std::launch::async, [&] { return run (loop); });
    ASSERT_TRUE (kwtest::eventually ([&] { return loop.isWaiting(); }));
    loop.stop();
    ASSERT_EQ (running.wait_for (60s), std::future_status::ready);
    EXPECT_EQ (running.get(), TaskOutcome::stopped);
}

TEST_F (PartLoopTest, OutageLongerThanTheLongestWaitIsSurvived)
{
    // A "second" lasts 1 ms here, so the waits grow 5, 10, 20, 40 to the cap of 60 within the outage.
    script ("getLibraryFilePartUrl", { { "close_before_status", true } });
    scriptContent ("cdn", key (0, 0), { { "close_before_status", true } });
    DownloadParts loop (*client, maker, 2, 1ms);
    auto running = std::async (std::launch::async, [&] { return run (loop); });
    // Each failed attempt tries every transport: on a busy machine the outage takes a while to reach the cap.
    EXPECT_TRUE (kwtest::eventually ([&] { return log.count ("waiting 60 seconds") >= 2; }, 180s)) << log.all();
    script ("getLibraryFilePartUrl", { { "first", 0 } });
    scriptContent ("cdn", key (0, 0), { { "body_size", 70000 } });

    ASSERT_EQ (running.wait_for (30s), std::future_status::ready);
    EXPECT_EQ (running.get(), TaskOutcome::completed);
    expectPartsOnDisk();
    EXPECT_EQ (log.count ("waiting 120 seconds"), 0);
    for (const char* step : { "waiting 5 seconds", "waiting 10 seconds", "waiting 20 seconds", "waiting 40 seconds" })
        EXPECT_EQ (log.count (step), 1) << step << "\n" << log.all();
}

TEST_F (PartLoopTest, AddAfterStartIsRefused)
{
    DownloadParts loop (*client, maker, 2, 1ms);
    loop.add (parts);
    loop.onStarted = [&] { EXPECT_THROW (loop.add (parts[0]), std::runtime_error); };
    EXPECT_EQ (loop.start (mapId), TaskOutcome::completed);
    EXPECT_NE (log.find ("DownloadParts::add was called after starting download", spdlog::level::err), -1);
}
} // namespace

namespace
{
TEST_F (PartLoopTest, PartIdsBeyondThirtyTwoBitsStayApart)
{
    // Two parts whose ids agree in their low 32 bits: the web API is asked for each by its full id, and
    // neither takes the other's place.
    const uint64_t low = 4242;
    const uint64_t high = (uint64_t { 1 } << 32) + low;
    addLibrary ({ { 70000, 12345 } }, { high, low });
    parts = taskFiles().front().parts;
    ASSERT_EQ (parts[0].partId, high);

    DownloadParts loop (*client, maker, 2, 1ms);
    EXPECT_EQ (run (loop), TaskOutcome::completed);
    expectPartsOnDisk();
    const std::vector<std::pair<uint64_t, int>> expected { { low, 10 }, { high, 10 } };
    EXPECT_EQ (partUrlRequests(), expected);
    EXPECT_EQ (loop.downloadedBytes(), 70000u + 12345u);
}
} // namespace

namespace
{
TEST_F (PartLoopTest, FullDriveEndsTheLoopAtOnce)
{
    // Writes into /dev/full fail with ENOSPC, just as on a drive without room.
    std::filesystem::create_symlink ("/dev/full", inFolder ("f1.1.part"));
    DownloadParts loop (*client, maker, 2, 60s); // minutes-long "seconds": a retry would wait five minutes
    auto running = std::async (std::launch::async, [&] { return run (loop); });
    if (running.wait_for (60s) != std::future_status::ready)
        loop.stop();
    EXPECT_EQ (running.get(), TaskOutcome::error);
    EXPECT_EQ (log.count ("waiting 5 seconds"), 0) << log.all();
    EXPECT_EQ (loop.errorMessage(), "ran out of space on download drive");
    EXPECT_NE (log.find ("ran out of space on download drive"), -1) << log.all();
    EXPECT_EQ (log.count ("falling back to S3"), 0);
    EXPECT_EQ (log.count ("waiting"), 0);
    // Neither the other source nor the next part is tried.
    const std::vector<std::pair<uint64_t, int>> expected { { partId (0, 0), 10 } };
    EXPECT_EQ (partUrlRequests(), expected);
}
} // namespace

namespace
{
/** The first part's first transfer stalls after its first bytes and stays open: the next part's URL is
    asked for while it runs. */
class PartUrlAheadTest : public PartLoopTest
{
protected:
    void SetUp() override
    {
        PartLoopTest::SetUp();
        if (IsSkipped())
            return;
        scriptContent ("cdn", key (0, 0), { { "body_size", 70000 }, { "stall_after", 1000 }, { "first", 1 } });
    }

    /** How often the second part's URL was asked for, and its content fetched. */
    size_t secondPartUrlRequests() const
    {
        const auto list = partUrlRequests();
        return static_cast<size_t> (std::count (list.begin(), list.end(), std::pair<uint64_t, int> { partId (0, 1), 10 }));
    }

    size_t secondPartFetches() const
    {
        const auto list = contentFetches();
        return static_cast<size_t> (std::count_if (list.begin(), list.end(), [&] (const auto& p) { return p.find (key (0, 1)) != std::string::npos; }));
    }

    /** Waits until the second part's URL was asked for while the first part's transfer still runs. */
    void expectAskedWhileTheFirstTransfers (DownloadParts& loop)
    {
        ASSERT_TRUE (kwtest::eventually ([&] { return secondPartUrlRequests() == 1; })) << log.all();
        EXPECT_LT (loop.downloadedBytes(), 70000u);
        EXPECT_EQ (log.count ("download succeeded"), 0);
        EXPECT_EQ (contentFetches().size(), 1u);
    }
};

TEST_F (PartUrlAheadTest, TheNextPartsUrlIsAskedWhileAPartTransfers)
{
    DownloadParts loop (*client, maker, 2, 1ms);
    auto running = std::async (std::launch::async, [&] { return run (loop); });
    const StopOnExit stopOnExit { loop };
    expectAskedWhileTheFirstTransfers (loop);
    loop.stop();
    ASSERT_EQ (running.wait_for (20s), std::future_status::ready);
    EXPECT_EQ (running.get(), TaskOutcome::stopped);
    EXPECT_EQ (secondPartFetches(), 0u) << "a URL asked ahead is not used after a stop";

    // The next run asks for the URL again, and uses the answer asked ahead of its own transfer.
    DownloadParts again (*client, maker, 2, 1ms);
    EXPECT_EQ (run (again), TaskOutcome::completed);
    expectPartsOnDisk();
    EXPECT_EQ (secondPartUrlRequests(), 2u);
    EXPECT_EQ (secondPartFetches(), 1u);
    EXPECT_EQ (log.count ("download failed"), 0) << log.all();

    // Each part's lines stay in order: the answer asked ahead is logged when the part's turn comes.
    const auto secondId = std::to_string (partId (0, 1));
    EXPECT_LT (log.find ("part " + secondId + ": requesting CloudFront URL from API"), log.find ("part " + secondId + ": downloading from CloudFront"));
    // The run's web-API calls share a connection or two (the one asked ahead may run beside the loop's).
    std::set<int> connections;
    for (const auto& entry : requests())
        connections.insert (entry.value ("connection", 0));
    EXPECT_LE (connections.size(), 3u) << "two runs";
}

TEST_F (PartUrlAheadTest, APauseDiscardsTheUrlAskedAheadAndTheResumedRunAsksAgain)
{
    DownloadParts loop (*client, maker, 2, 1ms);
    auto running = std::async (std::launch::async, [&] { return run (loop); });
    const StopOnExit stopOnExit { loop };
    expectAskedWhileTheFirstTransfers (loop);
    loop.pause();
    ASSERT_TRUE (kwtest::eventually ([&] { return log.count ("download was paused") > 0; })) << log.all();
    loop.resume();
    ASSERT_EQ (running.wait_for (60s), std::future_status::ready);
    EXPECT_EQ (running.get(), TaskOutcome::completed);
    expectPartsOnDisk();
    EXPECT_EQ (secondPartUrlRequests(), 2u) << "asked ahead before the pause, and again after it";
    EXPECT_EQ (secondPartFetches(), 1u);
}
} // namespace

namespace
{
/** Bytes of the first part already on disk when the loop starts: the check of the part covers them and
    the bytes fetched after them. */
struct BytesOnDisk
{
    const char* name;
    bool matching; ///< the bytes are the part's own
    int failedChecks;
};

class ResumedPartCheck : public PartLoopTest, public ::testing::WithParamInterface<BytesOnDisk>
{
};

TEST_P (ResumedPartCheck, CoversTheBytesThatWereOnDisk)
{
    const auto& c = GetParam();
    auto prefix = kwtest::library::partBytes (70000).substr (0, 1000);
    if (! c.matching)
        prefix[10] = static_cast<char> (prefix[10] ^ 0x5a);
    std::ofstream (inFolder ("f1.1.part"), std::ios::binary) << prefix;

    DownloadParts loop (*client, maker, 2, 1ms);
    EXPECT_EQ (run (loop), TaskOutcome::completed);
    expectPartsOnDisk();
    EXPECT_EQ (log.count ("verifying failed, removing and starting again"), c.failedChecks) << log.all();
    EXPECT_EQ (loop.checkedBytes(), 70000u + 12345u);
}

INSTANTIATE_TEST_SUITE_P (Prefixes, ResumedPartCheck,
                          ::testing::Values (BytesOnDisk { "theirOwn", true, 0 }, BytesOnDisk { "damaged", false, 1 }),
                          [] (const ::testing::TestParamInfo<BytesOnDisk>& info) { return std::string (info.param.name); });
} // namespace
