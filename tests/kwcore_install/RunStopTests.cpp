#include "RunFixture.h"

#include <kwcore/api/ApiRequest.h>
#include <kwcore/pools/KeepAwake.h>

#include <CoreLib/crash/CrashReporter.h>
#include <platform/LinuxVolumeInfo.h>
#include <platform/fakes/CountingPowerPolicy.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <set>

using namespace kwcore;
using kwtest::library::LibraryRunTest;
namespace fs = std::filesystem;

namespace
{
/** The machine's volumes, except that the first look-up waits until the test lets it go on. */
class HeldVolumes : public plat::VolumeInfo
{
public:
    // The lock is held to the end, so look-ups come one after another. A call that arrives after
    // release() finds the condition already true and doesn't block, and once passed is set later
    // calls skip the wait altogether.
    std::optional<plat::VolumeDetails> describe (const fs::path& path) const override
    {
        std::unique_lock guard (lock);
        if (! passed)
        {
            entered = true;
            // Wakes the test in waitUntilEntered(). Both sides share one condition variable, so
            // each waits with its own predicate and ignores the other's wake-ups.
            changed.notify_all();
            changed.wait (guard, [this] { return released; });
            passed = true;
        }
        return plat::LinuxVolumeInfo::instance().describe (path);
    }

    // Returns false if no look-up began within 30 seconds, so a run that never reaches the
    // assessment fails the test rather than hanging it.
    bool waitUntilEntered()
    {
        std::unique_lock guard (lock);
        return changed.wait_for (guard, std::chrono::seconds (30), [this] { return entered; });
    }

    // The flag stays set, so a release that comes before the look-up isn't lost.
    void release()
    {
        std::lock_guard guard (lock);
        released = true;
        changed.notify_all();
    }

private:
    // Mutable because describe() is const in the interface, yet has to lock, signal and record
    // that it was entered.
    mutable std::mutex lock;
    mutable std::condition_variable changed;
    mutable bool entered = false;
    mutable bool passed = false;
    bool released = false;
};

// Counts exact matches only; the cast turns std::count's signed result into the unsigned type the
// expectations compare with.
size_t countOf (const std::vector<std::string>& names, const std::string& name)
{
    return static_cast<size_t> (std::count (names.begin(), names.end(), name));
}

class RunControlTest : public LibraryRunTest
{
protected:
    // The power policy belongs to the whole process, so one set by a test would otherwise still be
    // in force for the tests after it.
    void TearDown() override
    {
        setProcessPowerPolicy (nullptr);
        LibraryRunTest::TearDown();
    }

    // The notification is attached before start(), since a short run could end before a later
    // assignment. The finished flag isn't reset here: a test that starts several runs has to clear
    // it before each one.
    void startRun (DownloadType type = downloadTypeFull, std::optional<OwnedLibrary> library = {})
    {
        run = makeRun();
        run->finishedNotification = [this] { finished = true; };
        run->start (library ? *library : runRecord(), type);
    }

    // Compares for equality, so a run that has already moved past the stage no longer matches.
    // Callers therefore hold the run at the stage with a delayed, throttled or unanswered request.
    bool waitForStage (int32_t stage) { return waitUntil ([&] { return run->getStatus().stage == stage; }); }

    std::unique_ptr<ThreadedLibraryDownloader> run;
    // Atomic because the notification may set it on the run's thread while the test thread polls
    // it.
    std::atomic<bool> finished { false };
};
} // namespace

TEST_F (RunControlTest, AStopDuringTheAssessmentEndsAtTheAssessmentWithoutADownload)
{
    if (IsSkipped())
        return;
    addLibrary ({ { 5000 } });
    auto volumes = std::make_shared<HeldVolumes>();
    auto o = options();
    // The held volumes have to be in the options before the downloader is built, which is why this
    // test doesn't use startRun() and serves the file list itself.
    o.install.volumes = volumes;
    if (! record.is_null())
        serveFullRecord();
    run = std::make_unique<ThreadedLibraryDownloader> (*client, maker, appData, 5000, o);
    run->finishedNotification = [this] { finished = true; };
    run->start (runRecord(), downloadTypeFull);

    ASSERT_TRUE (volumes->waitUntilEntered());
    EXPECT_EQ (run->getStatus().stage, 4);
    // stop() waits for the run, and the run is held inside the volume look-up. Called on this
    // thread it would block before release() could be reached, so it runs on another one.
    auto stopping = std::async (std::launch::async, [this] { run->stop(); });
    // Run state 4 shows that the stop has reached the run. Releasing the look-up earlier would let
    // the assessment finish and the download begin before the stop counts.
    ASSERT_TRUE (waitUntil ([&] { return run->getStatus().runState == 4; }));
    volumes->release();
    stopping.get();

    ASSERT_TRUE (finished);
    const auto status = run->getStatus();
    // A stop during the assessment keeps the stage at 4; only the run state goes back to 0.
    EXPECT_EQ (status.stage, 4);
    EXPECT_EQ (status.runState, 0);
    EXPECT_TRUE (partUrlRequests().empty());
    EXPECT_TRUE (contentFetches().empty());
    EXPECT_FALSE (fs::exists (installed ("f1.bin")));
}

TEST_F (RunControlTest, AStopDuringTheInstallStartsNoSecondPass)
{
    if (IsSkipped())
        return;
    kwtest::library::LogLines log;
    addLibrary ({ { 4000 }, { 3000 } });
    // The unanswered notice keeps the run in stage 6, before any file is installed, for as long as
    // the test needs.
    script ("startLibraryInstall", { { "never_answer", true } });
    startRun();
    ASSERT_TRUE (waitForStage (6));
    // The stop cuts the install notice short: it meets the notice under way.
    ASSERT_TRUE (waitUntil ([&] { return countOf (requestNames(), "startLibraryInstall") == 1; }));
    // Taken before the stop, so that any fetch by a second pass would show as a higher count
    // afterwards.
    const auto fetchesBefore = contentFetches().size();
    run->stop();

    ASSERT_TRUE (finished);
    const auto status = run->getStatus();
    // Unlike a stop while assessing or downloading, which leaves the stage where it was, a stop
    // during the install puts it back to 0.
    EXPECT_EQ (status.stage, 0);
    EXPECT_EQ (status.runState, 0);
    EXPECT_NE (status.shortText, "Installed");
    EXPECT_FALSE (run->isInstalled());
    EXPECT_EQ (log.count ("redownloading failed files"), 0);
    EXPECT_EQ (contentFetches().size(), fetchesBefore);
    EXPECT_FALSE (fs::exists (installed ("f1.bin")));
    EXPECT_TRUE (fs::exists (folder->path() / "Location/Test/f1.download")); // the downloads stay for the next run
    const auto names = requestNames();
    EXPECT_EQ (countOf (names, "startLibraryInstall"), 1u);
    EXPECT_EQ (countOf (names, "finishLibraryInstall"), 0u);
    // The stop's notice, sent once. On a machine too busy for the stand-in to take it within the notice's
    // own bound, the stop cuts it short (and says so) before the stand-in has journaled it.
    const bool journaled = countOf (names, "pauseLibraryDownload") == 1;
    EXPECT_TRUE (journaled || log.find ("Request Timed out: pauseLibraryDownload") >= 0) << log.all();
    // The names are read afresh, because the notice may be journaled after the first reading. Even
    // then there may be no more than one.
    EXPECT_LE (countOf (requestNames(), "pauseLibraryDownload"), 1u);
}

TEST_F (RunControlTest, PauseAndResumeLetTheMachineSleepAndKeepItAwake)
{
    if (IsSkipped())
        return;
    auto power = std::make_shared<plat::fakes::CountingPowerPolicy>();
    setProcessPowerPolicy (power);
    addLibrary ({ { 60000 } });
    // The throttle stretches the 60000 bytes out, so that the pause falls in the middle of the
    // transfer and not after it.
    scriptContent ("cdn", key (0, 0), { { "body_size", 60000 }, { "throttle", 30000 } });
    startRun();
    ASSERT_TRUE (waitForStage (5));
    // Stage 5 alone doesn't prove that content is flowing; waiting for the first counted bytes
    // makes the pause interrupt a real transfer.
    ASSERT_TRUE (waitUntil ([&] { return run->getStatus().downloadedBytes > 0; }));
    EXPECT_EQ (power->holders(), 1);

    EXPECT_EQ (run->pause(), 1); // the run held the machine awake until now
    EXPECT_TRUE (run->isPaused());
    EXPECT_EQ (power->holders(), 0);
    EXPECT_EQ (run->pause(), 0); // a second pause finds nothing held
    EXPECT_EQ (power->holders(), 0);
    const auto pausedAt = run->getStatus().downloadedBytes;
    // The stand-in is done with the part's transfer once the pause ended it; a run that went on would
    // have had its whole answer by then.
    ASSERT_TRUE (waitUntil ([&] {
        const auto fetches = kwtest::StandIn::get().journal ("/content/cdn/" + key (0, 0));
        // Looks at the latest fetch of the part; an entry without the field counts as not done
        // yet.
        return ! fetches.empty() && fetches.back().value ("done", false);
    }));
    kwtest::quietPeriod();
    // Checked after the quiet period, so that a run which only reported the pause and then went on
    // would be caught.
    EXPECT_EQ (run->getStatus().runState, 2);
    EXPECT_EQ (run->getStatus().stage, 5);
    // With 10000 bytes counted at the pause, for example, up to 40000 are accepted, but not the
    // full 60000.
    EXPECT_LE (run->getStatus().downloadedBytes, pausedAt + 30000); // at most what was on its way

    run->resume();
    EXPECT_EQ (run->getStatus().runState, 1);
    EXPECT_EQ (power->holders(), 1);
    ASSERT_TRUE (waitUntil ([&] { return finished.load(); }));
    EXPECT_EQ (run->getStatus().stage, 7);
    EXPECT_EQ (power->holders(), 0);
    // The highest number of holders at one time: resuming must not take a second hold on top of
    // the first.
    EXPECT_EQ (power->most(), 1);
    EXPECT_EQ (kwtest::readFile (installed ("f1.bin")), fileBytes (0));

    std::vector<std::string> names; // every request, repeats included
    for (const auto& entry : requests())
        names.push_back (entry.value ("request", ""));
    // Both pause() calls send a notice, including the second one, which returned 0 because nothing
    // was held.
    EXPECT_EQ (countOf (names, "pauseLibraryDownload"), 2u);
    EXPECT_EQ (countOf (names, "resumeLibraryDownload"), 1u);
}

TEST_F (RunControlTest, TheObjectStorageChoiceIsReportedOncePerRun)
{
    if (IsSkipped())
        return;
    struct Case
    {
        const char* what;
        int32_t cdn;
        size_t messages;
    };
    // Choice 1 must yield one message for the run and choice 2 none.
    const Case cases[] = { { "object storage", 1, 1 }, { "content-delivery network", 2, 0 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        kwtest::TempDir reports ("kwcrash");
        auto& reporter = ::Tandrel::CrashReporter::instance();
        ::Tandrel::CrashReporter::Settings settings;
        settings.databasePath = juce::File (reports.path().string());
        // Each round gives the reporter a fresh folder, so the events counted below come from this
        // round's run alone.
        ASSERT_EQ (reporter.initialise (settings, false), 0);

        appData.cdn = c.cdn;
        addLibrary ({ { 3000 } });
        // Still true from the previous round; without the reset the wait below would return before
        // this run had ended.
        finished = false;
        startRun();
        ASSERT_TRUE (waitUntil ([&] { return finished.load(); }));
        EXPECT_EQ (run->getStatus().stage, 7);
        // The reporter is closed before its folder is read.
        reporter.close();

        std::vector<nlohmann::json> events;
        // With no event written the folder may not exist, and iterating over a missing directory
        // would throw. The events then stay empty, as the second case expects.
        if (fs::exists (reports.path() / "pending"))
            for (const auto& entry : fs::directory_iterator (reports.path() / "pending"))
            {
                std::istringstream lines (kwtest::readFile (entry.path()));
                std::string line;
                // Reads three lines and keeps the last: the event's JSON is on the third line of
                // the file.
                for (int i = 0; i < 3 && std::getline (lines, line); ++i)
                    ;
                events.push_back (nlohmann::json::parse (line));
            }
        ASSERT_EQ (events.size(), c.messages);
        for (const auto& event : events)
        {
            EXPECT_EQ (event["logger"], "S3-Configured");
            EXPECT_EQ (event["message"]["formatted"], "User has download CDN set to S3");
            EXPECT_EQ (event["level"], "warning");
            EXPECT_FALSE (event.contains ("extra"));
        }
        // This round's run is destroyed before the next round changes appData and the served
        // library.
        run.reset();
    }
}

TEST_F (RunControlTest, ACorruptArchiveIsDeletedAndDownloadedAgainInTheSecondPass)
{
    if (IsSkipped())
        return;
    kwtest::library::LogLines log;
    addServedLibrary ({ { contentEntries (40, 2000), {}, 30000 } });
    const auto parts = record["files"][0]["parts"].size();
    // With several parts, a full second download can be told from a single part fetched again: for
    // 2 parts the count below must be 4, where one repeated part would give 3.
    ASSERT_GE (parts, 2u);
    // The archive is damaged on disk after its download, while the install waits for the web API.
    script ("startLibraryInstall", { { "delay", 0.5 } });
    startRun();
    // The delayed notice leaves half a second in which the archive is complete on disk but not yet
    // opened by the install.
    ASSERT_TRUE (waitForStage (6));
    const auto archive = folder->path() / "Location/Test/f1.download";
    {
        // Opened for reading and writing together, because writing alone would truncate the
        // archive. One byte is overwritten and the size stays the same, so only a check of the
        // contents can notice it.
        std::fstream file (archive, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp (100); // inside the first entry's data
        file.put ('\x7f');
    }
    ASSERT_TRUE (waitUntil ([&] { return finished.load(); }));

    // find() gives a position in the log, negative when the text is absent.
    EXPECT_GE (log.find ("deleting file and downloading again - " + archive.string()), 0);
    EXPECT_GE (log.find ("redownloading failed files"), 0);
    EXPECT_EQ (fetchesOfFile (0), 2 * parts);
    const auto names = requestNames();
    // Each pass announces its install, but only the one that succeeds reports the finish.
    EXPECT_EQ (countOf (names, "startLibraryInstall"), 2u);
    EXPECT_EQ (countOf (names, "finishLibraryInstall"), 1u);
    // The fresh copy is sound: the second install completes.
    const auto status = run->getStatus();
    EXPECT_EQ (status.stage, 7);
    EXPECT_EQ (status.runState, 0);
    EXPECT_TRUE (run->isInstalled());
    EXPECT_EQ (treeDifferences(), "");
    // The archive is removed once its contents are installed.
    EXPECT_FALSE (fs::exists (archive));
}

namespace
{
struct RepairCase
{
    // Also becomes the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* what;
    DownloadType type;
    // Overwrites one byte of f2.bin, leaving the file present and its size unchanged.
    bool damageSecond;
    bool removeThird;
    // Zero-based file indexes: 1 stands for f2.bin. A listed file must be fetched whole, and a
    // file not listed must not be fetched at all.
    std::vector<size_t> fetched;
};

class RepairTest : public RunControlTest, public ::testing::WithParamInterface<RepairCase>
{
};
} // namespace

TEST_P (RepairTest, ARepairDownloadsOnlyWhatIsDamagedOrMissing)
{
    if (IsSkipped())
        return;
    const auto& c = GetParam();
    kwtest::library::LogLines log;
    addLibrary ({ { 3000 }, { 2000, 1500 }, { 2500 } });
    // The library as a previous run installed it.
    for (size_t f = 0; f < 3; ++f)
    {
        // The folder has to exist first, since an ofstream creates the file but no directories.
        fs::create_directories (installed ("").parent_path());
        std::ofstream (installed ("f" + std::to_string (f + 1) + ".bin"), std::ios::binary) << fileBytes (f);
    }
    if (c.damageSecond)
    {
        std::fstream file (installed ("f2.bin"), std::ios::in | std::ios::out | std::ios::binary);
        // The file is listed as 2000 and 1500 bytes, so offset 2100 lies in its second part. The
        // repair is still expected to fetch both parts, not just the damaged one.
        file.seekp (2100);
        file.put ('\x01');
    }
    if (c.removeThird)
        fs::remove (installed ("f3.bin"));

    startRun (c.type);
    ASSERT_TRUE (waitUntil ([&] { return finished.load(); }));
    EXPECT_EQ (run->getStatus().stage, 7);
    for (size_t f = 0; f < 3; ++f)
    {
        const bool wanted = std::find (c.fetched.begin(), c.fetched.end(), f) != c.fetched.end();
        // For the case with { 1 }, f2 must show as many fetches as it has parts, while f1 and f3
        // must show 0.
        EXPECT_EQ (fetchesOfFile (f), wanted ? record["files"][f]["parts"].size() : 0u) << "file " << f + 1;
    }
    EXPECT_EQ (kwtest::readFile (installed ("f1.bin")), fileBytes (0));
    EXPECT_EQ (kwtest::readFile (installed ("f3.bin")), fileBytes (2));
    // A plain repair looks for missing files only, so a damaged f2.bin stays as it is and can't be
    // compared with the original bytes.
    if (c.type == downloadTypeFullRepair || ! c.damageSecond)
    {
        EXPECT_EQ (kwtest::readFile (installed ("f2.bin")), fileBytes (1));
    }
    const auto found = log.find ("Found corrupt sample file - " + installed ("f2.bin").string() + " - f2.download");
    // The message must appear when a full repair meets the damaged file, and in no other case; a
    // plain repair doesn't report the damage.
    EXPECT_EQ (found >= 0, c.type == downloadTypeFullRepair && c.damageSecond);
    EXPECT_FALSE (fs::exists (folder->path() / "Location/Test/f2.download"));
}

// The third and fourth cases start from the same damage and differ only in the type: a full repair
// fetches { 1, 2 }, a plain repair { 2 }. The last case shows that a normal download fetches
// intact files too.
INSTANTIATE_TEST_SUITE_P (Repairs, RepairTest,
                          ::testing::Values (RepairCase { "fullRepairWithOneDamagedFile", downloadTypeFullRepair, true, false, { 1 } },
                                             RepairCase { "fullRepairOfAnIntactLibrary", downloadTypeFullRepair, false, false, {} },
                                             RepairCase { "fullRepairWithDamagedAndMissing", downloadTypeFullRepair, true, true, { 1, 2 } },
                                             RepairCase { "repairRestoresOnlyMissing", downloadTypeRepair, true, true, { 2 } },
                                             RepairCase { "normalDownloadTakesAll", downloadTypeFull, false, false, { 0, 1, 2 } }),
                          [] (const auto& info) { return std::string (info.param.what); });

namespace
{
TEST_F (RunControlTest, AStopBeforeTheDownloadEndsTheRunStoppedNotFailed)
{
    if (IsSkipped())
        return;
    addLibrary ({ { 70000 } });
    struct Case
    {
        const char* when;
        int32_t stage; ///< where the stop finds the run, and where it ends
        bool freeLibrary;
    };
    for (const auto& c : { Case { "just after start", 0, false }, Case { "while starting", 1, false },
                           Case { "while requesting a free library", 2, true } })
    {
        SCOPED_TRACE (c.when);
        // The request the stop meets is never answered, so the run is still waiting on it when the stop comes,
        // however slow this machine is; the stop cuts it short.
        if (c.stage == 1)
            script ("startLibraryDownload", { { "never_answer", true } });
        // The script of the previous round would still leave the start notice unanswered and hold
        // the run at stage 1. The empty one restores the usual answer, so that the run gets on to
        // stage 2.
        if (c.stage == 2)
            script ("startLibraryDownload", nlohmann::json::object());
        if (c.freeLibrary)
            script ("requestTovikLibrary", { { "never_answer", true } });
        // Every request of this test in the stand-in's order, repeats included.
        const auto allNames = [this] {
            std::vector<std::string> names;
            for (const auto& entry : requests())
                names.push_back (entry.value ("request", ""));
            return names;
        };
        // The journal keeps growing over the rounds, so the names already there are remembered and
        // cut off before this round's are counted.
        const auto before = allNames().size();
        finished = false;
        auto library = runRecord();
        // A map id of 0 marks the library as not owned, which makes the run request it first, in
        // stage 2.
        if (c.freeLibrary)
            library.download_library_map_id = 0;

        if (c.stage == 0)
        {
            // The run thread waits at its first step until the stop has reached the run, so that the stop
            // comes before the run could advance however fast or slow this machine is.
            run = makeRun();
            // Called on the run's thread, so waiting here holds back the run itself and not the
            // test, which goes on to call stop().
            run->startedNotification = [this] { waitUntil ([&] { return run->getStatus().runState == 4; }); };
            run->finishedNotification = [this] { finished = true; };
            run->start (library, downloadTypeFull);
        }
        else
        {
            startRun (downloadTypeFull, library);
            ASSERT_TRUE (waitForStage (c.stage));
        }
        if (c.stage == 1)
        {
            // The stop cuts the start notice short: it meets the notice under way.
            ASSERT_TRUE (waitUntil ([&] { return allNames().size() > before; }));
        }
        run->stop();
        ASSERT_TRUE (finished);

        const auto status = run->getStatus();
        EXPECT_EQ (status.runState, 0);
        EXPECT_EQ (status.stage, c.stage);
        EXPECT_FALSE (run->isInstalled());
        auto names = allNames();
        // With 3 names before the round and 5 now, the last 2 remain. The minimum keeps the end of
        // the erased range inside the vector if there are fewer names than before.
        names.erase (names.begin(), names.begin() + static_cast<std::ptrdiff_t> (std::min (before, names.size())));
        EXPECT_EQ (countOf (names, "getLibrary"), 0u);
        EXPECT_EQ (countOf (names, "getLibraryFilePartUrl"), 0u);
        // A run stopped before its first step hasn't announced itself; in the two later cases the
        // start notice has gone out once.
        EXPECT_EQ (countOf (names, "startLibraryDownload"), c.stage == 0 ? 0u : 1u);
        // The stop comes before anything is written, so not even the library's download folder may
        // exist.
        EXPECT_FALSE (fs::exists (folder->path() / "Location/Test"));
    }
}

TEST_F (RunControlTest, AFreeLibraryThatIsRefusedEndsTheRunAsFailed)
{
    if (IsSkipped())
        return;
    auto library = runRecord();
    library.download_library_map_id = 0; // not owned: the run asks for it first, and the service refuses
    startRun (downloadTypeFull, library);
    ASSERT_TRUE (waitForEnd (finished, std::chrono::seconds (20)));
    // A stop after the end must leave the result alone: the status below is still failed, not
    // stopped.
    run->stop();

    const auto status = run->getStatus();
    EXPECT_EQ (status.runState, 0);
    EXPECT_EQ (status.stage, 8);
    EXPECT_EQ (status.shortText, "Failed");
    EXPECT_EQ (status.longText, "Failed. Please try again");
    const auto names = requestNames();
    EXPECT_EQ (countOf (names, "requestTovikLibrary"), 1u);
    EXPECT_EQ (countOf (names, "getLibrary"), 0u);
    EXPECT_EQ (countOf (names, "startLibraryInstall"), 0u);
}

TEST_F (RunControlTest, TheStatusShowsEachStagesText)
{
    if (IsSkipped())
        return;
    addLibrary ({ { 200000 } });
    // The delay and the throttle make stages 1 and 5 last long enough for the sampling loop to see
    // them.
    script ("startLibraryDownload", { { "delay", 0.3 } });
    scriptContent ("cdn", key (0, 0), { { "body_size", 200000 }, { "throttle", 400000 } });
    // What the pages show for each stage of a run.
    const auto fits = [] (int32_t stage, const std::string& text) {
        // Searching backwards from position 0 can match only at the very start, which makes this a
        // prefix test.
        const auto startsWith = [&] (const char* prefix) { return text.rfind (prefix, 0) == 0; };
        switch (stage)
        {
            case 1: return text == "Starting";
            case 4: return text == "Assessing installation location";
            case 5: return startsWith ("Downloading (") || startsWith ("Checking (") || startsWith ("Merging (");
            case 6:
                return text == "Installing" || startsWith ("Unzipping (") || startsWith ("Unzipping Plugins (") || text == "Installing plugins"
                       || text == "Registering settings" || text == "Cleaning up" || text == "Installed";
            case 7: return text == "Installed";
            // A stage without a case of its own fails whatever its text, so a run that ended as
            // failed (8) is caught here too.
            default: return false;
        }
    };
    startRun();
    std::vector<std::pair<int32_t, std::string>> seen;
    while (! finished)
    {
        const auto status = run->getStatus();
        // Keeps changes only; the same stage with a new text, such as a progress figure, counts as
        // a change.
        if (seen.empty() || seen.back() != std::make_pair (status.stage, status.shortText))
            seen.emplace_back (status.stage, status.shortText);
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    run->stop();
    const auto last = run->getStatus();
    // The loop may leave before it has sampled the final status, so that is added here. It may
    // repeat the last entry, which the checks below allow.
    seen.emplace_back (last.stage, last.shortText);

    std::string shown;
    for (const auto& [stage, text] : seen)
        shown += std::to_string (stage) + " " + text + "\n";
    int32_t previous = 0;
    std::set<int32_t> stages;
    for (const auto& [stage, text] : seen)
    {
        // Stage 0 is accepted only until another stage has been seen; a fall back to 0 later fails
        // both the text and the order check.
        if (stage == 0 && stages.empty())
            continue; // before the run thread began
        EXPECT_TRUE (fits (stage, text)) << shown;
        EXPECT_GE (stage, previous) << shown;
        previous = stage;
        stages.insert (stage);
    }
    // Only the two stages that were slowed down are required, because a short one can pass between
    // two samples.
    EXPECT_TRUE (stages.count (1) && stages.count (5)) << shown;
    EXPECT_EQ (seen.back(), std::make_pair (int32_t { 7 }, std::string ("Installed")));
}
} // namespace

namespace
{
// Declared ahead because the two types need each other: the functions in StallCase take a
// PromptStop, and PromptStop's base class is built on StallCase.
class PromptStop;

/** A service fault under which a run is stopped, and the stage the run has reached by then. */
struct StallCase
{
    const char* name;
    std::function<void (PromptStop&)> fault;
    std::function<bool (PromptStop&)> reached; ///< the run waits on the fault
    int32_t stage;
};

// The helpers are public because the cases' lambdas stand outside the class and can't reach the
// protected members of the fixture.
class PromptStop : public RunControlTest, public ::testing::WithParamInterface<StallCase>
{
public:
    bool partUrlAsked() const { return ! partUrlRequests().empty(); }
    bool contentAsked() const { return ! contentFetches().empty(); }
    bool asked (const std::string& name) const { return countOf (requestNames(), name) > 0; }
    void scriptRequest (const std::string& name, const nlohmann::json& behaviour) const { script (name, behaviour); }
    void scriptPart (const nlohmann::json& behaviour) const { scriptContent ("cdn", key (0, 0), behaviour); }
    uint64_t downloaded() const { return run->getStatus().downloadedBytes; }
};

/** A stop ends the run's calls within milliseconds; most of its time is its own pause notice, one request
    (a tenth of a second or so on an idle machine). The bound stays below the 10 s that an uncut call to the
    silent service would wait, and leaves the rest as margin for a machine busy far beyond its cores. */
constexpr auto promptly = std::chrono::seconds (8);
} // namespace

TEST_P (PromptStop, TheStopReturnsAtOnceAndTheRunEndsStoppedAtItsStage)
{
    if (IsSkipped())
        return;
    const auto& c = GetParam();
    addLibrary ({ { 200000 } });
    run = makeRun(); // serves the file list, which a case may replace
    // The fault goes between makeRun() and start(): earlier, the served file list could replace
    // it; later, the run might already be past the request. startRun() leaves no such gap, so its
    // steps are written out here.
    c.fault (*this);
    run->finishedNotification = [this] { finished = true; };
    run->start (runRecord(), downloadTypeFull);
    // Stopping before the run waits on the fault would measure an ordinary stop and not one that
    // has to cut a stalled call short.
    ASSERT_TRUE (waitUntil ([&] { return c.reached (*this); }));

    const auto stoppedAt = std::chrono::steady_clock::now();
    run->stop();
    EXPECT_LT (std::chrono::steady_clock::now() - stoppedAt, promptly);
    ASSERT_TRUE (finished);
    const auto status = run->getStatus();
    EXPECT_EQ (status.stage, c.stage);
    EXPECT_EQ (status.runState, 0);
    EXPECT_FALSE (fs::exists (installed ("f1.bin")));
    const auto names = requestNames();
    EXPECT_EQ (countOf (names, "startLibraryInstall"), 0u);
    EXPECT_EQ (countOf (names, "pauseLibraryDownload"), 1u); // the stop's notice, answered as usual
}

INSTANTIATE_TEST_SUITE_P (
    Stalls, PromptStop,
    ::testing::Values (
        StallCase { "startNoticeNeverAnswered", [] (PromptStop& t) { t.scriptRequest ("startLibraryDownload", { { "never_answer", true } }); },
                    [] (PromptStop& t) { return t.asked ("startLibraryDownload"); }, 1 },
        StallCase { "fileListNeverAnswered", [] (PromptStop& t) { t.scriptRequest ("getLibrary", { { "never_answer", true } }); },
                    [] (PromptStop& t) { return t.asked ("getLibrary"); }, 1 },
        StallCase { "partUrlNeverAnswered", [] (PromptStop& t) { t.scriptRequest ("getLibraryFilePartUrl", { { "never_answer", true } }); },
                    [] (PromptStop& t) { return t.partUrlAsked(); }, 5 },
        StallCase { "contentNeverAnswered", [] (PromptStop& t) { t.scriptPart ({ { "never_answer", true } }); },
                    [] (PromptStop& t) { return t.contentAsked(); }, 5 },
        StallCase { "contentStallsMidBody", [] (PromptStop& t) { t.scriptPart ({ { "body_size", 200000 }, { "stall_after", 50000 } }); },
                    [] (PromptStop& t) { return t.downloaded() >= 50000; }, 5 }),
    [] (const ::testing::TestParamInfo<StallCase>& info) { return std::string (info.param.name); });

TEST_F (RunControlTest, ThePauseNoticeOfAStopHoldsTheCallerNoLongerThanItsBound)
{
    if (IsSkipped())
        return;
    kwtest::library::LogLines log;
    addLibrary ({ { 200000 } });
    // Holds the run in stage 5, so that the stop has both a content call to cut short and a notice
    // that nobody answers.
    scriptContent ("cdn", key (0, 0), { { "never_answer", true } });
    script ("pauseLibraryDownload", { { "never_answer", true } });
    startRun();
    ASSERT_TRUE (waitUntil ([&] { return ! contentFetches().empty(); }));

    const auto stoppedAt = std::chrono::steady_clock::now();
    run->stop();
    // The stop may use up the notice's whole bound here, so the usual margin is added on top of
    // it.
    EXPECT_LT (std::chrono::steady_clock::now() - stoppedAt, std::chrono::milliseconds (kwcore::Api::Timeouts::pauseNoticeBound) + promptly);
    ASSERT_TRUE (finished);
    EXPECT_EQ (run->getStatus().stage, 5);
    size_t notices = 0;
    for (const auto& entry : requests())
        notices += entry.value ("request", "") == "pauseLibraryDownload" ? 1 : 0;
    EXPECT_EQ (notices, 1u); // sent, and neither repeated nor handed to another transport
    EXPECT_GE (log.find ("Request Timed out: pauseLibraryDownload"), 0) << log.all();
}

TEST_F (RunControlTest, ARunWhoseSecondInstallFailsEndsFailedWithTheInstallsReason)
{
    if (IsSkipped())
        return;
    kwtest::library::LogLines log;
    // The file is listed as an archive, but its bytes (whose checksum is right) are none.
    addServedLibrary ({ { {}, std::string (30000, 'x'), 20000 } });
    record["files"][0]["is_compressed"] = 1;
    // The record is changed after the library was added, so it has to be served again for the run
    // to see the archive flag.
    serveFullRecord();
    Tasks::DownloadAndInstallLibrary task (*client, maker, appData, options());
    // The task is used directly, without the threaded wrapper: run() returns at the end of the
    // run, so no waiting is needed before the checks.
    task.run (runRecord(), downloadTypeFull);

    EXPECT_EQ (task.stage(), 8);
    EXPECT_EQ (task.runState(), 0);
    const auto reason = task.errorMessage();
    ASSERT_EQ (reason.rfind ("the install failed - ", 0), 0u) << reason;
    // A reason longer than the prefix shows that the text from the install follows it.
    EXPECT_GT (reason.size(), std::string ("the install failed - ").size()) << "the install's own text is kept";
    EXPECT_EQ (log.count (reason), 2) << "both passes are logged with their reason\n" << log.all();
    EXPECT_GE (log.find ("redownloading failed files"), 0);
    std::vector<std::string> names; // every request, repeats included
    for (const auto& entry : requests())
        names.push_back (entry.value ("request", ""));
    // The failed first install leads to one more pass and no third: two starts, and no finish
    // because neither install succeeded.
    EXPECT_EQ (countOf (names, "startLibraryInstall"), 2u);
    EXPECT_EQ (countOf (names, "finishLibraryInstall"), 0u);
}
