#include "AppTestSupport.h"

#include <VestraneFixtures.h>

#include <kwcore/optimiser/OptimiserActivity.h>
#include <kwcore/optimiser/VestraneContainer.h>
#include <kwcore/properties/LibraryContainerScan.h>
#include <kwcore/properties/SharedPropertiesFile.h>
#include <kwcore/properties/SettingsFolderFiles.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
using kwtest::AppTest;
using kwtest::eventually;
using kwtest::libraryJson;
using kwtest::librariesReply;

// Sets the version id and leaves the other members at their defaults, which is enough where the
// core is expected to turn the id down.
kwcore::OwnedLibrary recordWithId (uint64_t versionId)
{
    kwcore::OwnedLibrary record;
    record.library_version_id = versionId;
    return record;
}

// Converts through UTF-8 explicitly: the juce::String constructor for a plain char pointer expects
// ASCII, and a home folder may have other letters in its path.
VECore::Filesystem::Path pathOf (const std::filesystem::path& p) { return VECore::Filesystem::Path (juce::String::fromUTF8 (p.c_str())); }

// The session holds library 11 alone, so 404 has no controller. The core shows this in three ways:
// relocate, repair and reset throw; pause, resume and start return quietly; the two install
// location calls say so in their response.
TEST_F (AppTest, PerLibraryOperationsOnUnknownLibraries)
{
    signInWith ({ libraryJson (11, 501, "G", "One") });
    const auto unknown = recordWithId (404);
    const auto somewhere = pathOf (home->path() / "Libraries");

    for (const auto& [name, operation] : std::vector<std::pair<std::string, std::function<void()>>> {
             { "relocate", [&] { app->relocateLibrary (unknown, somewhere); } },
             { "repair", [&] { app->repairLibrary (unknown, somewhere, true); } },
             { "reset", [&] { app->resetLibrary (unknown, true); } } })
    {
        // A plain try block, since the message is compared as well as the type. ADD_FAILURE is
        // reached when the operation returns normally.
        try
        {
            operation();
            ADD_FAILURE() << name << " did not throw";
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_STREQ (e.what(), "No controller found for that library.") << name;
        }
    }

    EXPECT_NO_THROW (app->pauseLibraryDownload (404));
    EXPECT_NO_THROW (app->resumeLibraryDownload (404));
    EXPECT_NO_THROW (app->startLibraryDownload (unknown, kwcore::downloadTypeFull));

    // The answer comes through a callback, so a promise turns it into something the test can wait
    // for. It must be set once: a second set_value would throw.
    std::promise<kwcore::SetInstallLocationResponse> answer;
    auto future = answer.get_future();
    app->setInstallLocation (unknown, somewhere, [&] (kwcore::SetInstallLocationResponse r) { answer.set_value (r); });
    const auto response = kwtest::await (future);
    EXPECT_FALSE (response.success);
    EXPECT_EQ (response.message, "No controller found for that library.");

    // One unknown id spoils the whole list. Library 11 is known, yet the answer is status 2 with 0
    // bytes, not the size of 11 alone.
    const auto assessment = app->assessInstallLocationForLibraries ({ 11, 404 }, somewhere);
    EXPECT_EQ (assessment.status, 2);
    EXPECT_EQ (assessment.message, "Invalid map ID in list.");
    EXPECT_EQ (assessment.bytesRequired, 0u);
    EXPECT_FALSE (logged ("assessing install location")) << "no check ran";
    // The refused operations were all given this folder, and none of them may have created it.
    EXPECT_FALSE (std::filesystem::exists (home->path() / "Libraries"));
}

TEST_F (AppTest, KnownLibrariesReachTheirControllers)
{
    signInWith ({ libraryJson (11, 501, "G", "One") });
    const auto location = pathOf (home->path() / "Libraries");
    std::filesystem::create_directories (home->path() / "Libraries");

    std::promise<kwcore::SetInstallLocationResponse> answer;
    auto future = answer.get_future();
    app->setInstallLocation (app->getLibrary (11), location, [&] (kwcore::SetInstallLocationResponse r) { answer.set_value (r); });
    const auto response = kwtest::await (future);
    EXPECT_TRUE (response.success) << response.message;

    // The core's controllers run for real: the start reaches the web API.
    EXPECT_NO_THROW (app->startLibraryDownload (app->getLibrary (11), kwcore::downloadTypeFull));
    EXPECT_TRUE (eventually ([&] { return ! requests ("startLibraryDownload").empty(); }));
    // The request names the library by its map id, 501, and not by the version id, 11, that the
    // core's own calls take.
    EXPECT_EQ (requests ("startLibraryDownload")[0]["data"]["download_library_map_id"], 501);
    EXPECT_NO_THROW (app->pauseLibraryDownload (11));
}

// Two libraries of 1073741824 bytes need 2147483648 together, which the log shows as 2.0 GB. The
// sum is one more than a signed 32-bit integer can hold, so it also shows that the total is kept
// in a wider type.
TEST_F (AppTest, AssessingTwoLibrariesLogsTheirSummedSize)
{
    constexpr uint64_t oneGiB = 1073741824;
    signInWith ({ libraryJson (11, 501, "G", "Alpha", 2, oneGiB), libraryJson (12, 502, "G", "Beta", 2, oneGiB) });
    const auto location = pathOf (home->path() / "Install");
    const auto response = app->assessInstallLocationForLibraries ({ 11, 12 }, location);
    EXPECT_EQ (response.bytesRequired, 2 * oneGiB);
    EXPECT_TRUE (eventuallyLogged ("assessing install location " + (home->path() / "Install").string()
                                   + " for a full download of Alpha, Beta - bytes required: 2147483648 - 2.0 GB"));
    // Just the start of the line is compared; the result that follows is left open.
    EXPECT_TRUE (eventuallyLogged ("assessment result was "));
}

// The sources go object storage, CloudFront, object storage, so the switch is tried in both
// directions. A new core begins with CloudFront, which makes the first case a real change too.
TEST_F (AppTest, ChoosingTheDownloadSourceRebuildsTheRuns)
{
    // The stand-in's own catalogue: library 401 (map 5001) with two files of parts. Part URLs are refused, so
    // that a run keeps asking for them and never finishes.
    ASSERT_TRUE (hello().success);
    ASSERT_TRUE (login().success);
    refresh();
    script ("getLibraryFilePartUrl", { { "reply", { { "status", false }, { "error_message", "Part temporarily unavailable" } } } });
    ASSERT_TRUE (placeInLibraries (401).success);

    // Content source of the part URL requests: 20 object storage, 10 CloudFront.
    const struct
    {
        bool cloudFront;
        // The number held in the running store. The settings file has a name instead: the last
        // case leaves 1 here, and "s3" is what gets saved.
        int storedCdn;
        int contentSource;
    } cases[] = { { false, 1, 20 }, { true, 2, 10 }, { false, 1, 20 } };
    for (const auto& c : cases)
    {
        app->setCloudFrontSelected (c.cloudFront); // stops the running run and makes a new one
        EXPECT_EQ (app->isCloudFrontSelected(), c.cloudFront);
        EXPECT_EQ (app->getAppData().cdn.get(), c.storedCdn);
        // Taken after the switch, which has stopped the old run, and before the new start. Counted
        // any earlier, a last request of the old run could be checked against the new content
        // source.
        const auto before = requests ("getLibraryFilePartUrl").size();
        app->startLibraryDownload (app->getLibrary (401), kwcore::downloadTypeFull);
        ASSERT_TRUE (eventually ([&] { return requests ("getLibraryFilePartUrl").size() > before; })) << c.cloudFront;
        const auto sent = requests ("getLibraryFilePartUrl");
        // Looks at the requests from this case alone. With 3 requests before the start and 5 now,
        // indexes 3 and 4 are checked.
        for (auto i = before; i < sent.size(); ++i)
            EXPECT_EQ (sent[i]["data"]["content_source"], c.contentSource) << "request " << i << ", CloudFront " << c.cloudFront;
    }

    // The choice is saved under its name, and every start begins with CloudFront again.
    app->saveSettings();
    const auto saved = nlohmann::json::parse (app->getAppData().getSettingsFilePath().loadFileAsString().toStdString());
    EXPECT_EQ (saved["data"]["user"]["cdn"], "s3");
    // The old core goes first because its destruction saves kw.conf again; the new one then finds
    // a finished file.
    app.reset();
    makeApp();
    EXPECT_TRUE (app->isCloudFrontSelected());
}

// Optimiser runs

/** A container of three files whose headers are not packed behind the table. */
std::string scatteredContainer() { return kwtest::makeContainer (kwtest::makeMembers (3), kwtest::Layout::scattered); }

// Writes containers into the test's home, runs the optimiser over them on a thread pool and hands
// back what the callbacks reported once the run has settled.
class OptimiserRun : public AppTest
{
protected:
    // The base class makes the core that signInWith uses, so its set-up comes first.
    void SetUp() override
    {
        AppTest::SetUp();
        signInWith ({ libraryJson (11, 501, "G", "One") });
    }

    // The files land in "containers" under the home folder, the same folder that the test of the
    // library mark registers as the samples of Key11.
    VECore::Filesystem::Path container (const std::string& name, const std::string& content)
    {
        return pathOf (home->write ("containers/" + name, content));
    }

    // Progress is kept as (index, count) pairs in the order of the calls. The results are a list,
    // so that a second done shows up as an extra entry instead of replacing the first.
    struct Outcome
    {
        std::vector<std::pair<int, int>> progress;
        std::vector<kwcore::Tandrel::VestraneOptimiseResult> done;
    };

    /** Runs the optimiser; onProgress and onDone are called on the pool's threads before the outcome is noted. */
    Outcome run (const juce::Array<VECore::Filesystem::Path>& paths, int threads, std::function<void()> onProgress = {},
                 std::function<void()> onDone = {})
    {
        // These locals are declared before the pool and so destroyed after it. The pool's threads
        // refer to them, and moving the pool up would leave those references dangling.
        Outcome outcome;
        std::mutex lock;
        std::promise<void> finished;
        auto future = finished.get_future();
        juce::ThreadPool pool (threads);
        app->optimiseVestranes (paths, pool,
            [&] (int index, int count)
            {
                // The hook is called without the lock, so it may take its time or scan folders
                // without blocking another callback.
                if (onProgress)
                    onProgress();
                std::lock_guard g (lock);
                outcome.progress.emplace_back (index, count);
            },
            [&] (kwcore::Tandrel::VestraneOptimiseResult r)
            {
                if (onDone)
                    onDone();
                std::lock_guard g (lock);
                outcome.done.push_back (r);
                // Only the first done completes the promise, as a second set_value would throw on
                // a pool thread. Later ones are still recorded and fail the size check in the
                // tests.
                if (outcome.done.size() == 1)
                    finished.set_value();
            });
        kwtest::await (future);
        // Does not interrupt running jobs, but waits up to 5000 ms for them and drops what is
        // still queued.
        pool.removeAllJobs (false, 5000);
        kwtest::quietPeriod(); // a second done would arrive now
        // The result is read under the lock, in case a callback is still under way.
        std::lock_guard g (lock);
        return outcome;
    }
};

// With no container there is no job that could report the end, yet done must still be called: run
// waits for it. Code 1 sets this case apart from a finished run, which gives 0.
TEST_F (OptimiserRun, AnEmptyListEndsAtOnceWithCode1)
{
    const auto outcome = run ({}, 1);
    ASSERT_EQ (outcome.done.size(), 1u);
    EXPECT_EQ (outcome.done[0].code, 1);
    EXPECT_TRUE (outcome.done[0].path.isEmpty());
    EXPECT_TRUE (outcome.progress.empty());
}

// One thread makes the order of progress predictable. Indexes start at 0 and the count is the
// length of the list, so three files give (0, 3), (1, 3) and (2, 3).
TEST_F (OptimiserRun, ThreeGoodContainersAreAllPackedAndDoneComesOnce)
{
    juce::Array<VECore::Filesystem::Path> paths { container ("a.vestrane", scatteredContainer()), container ("b.vestrane", scatteredContainer()),
                                                  container ("c.vestrane", scatteredContainer()) };
    const auto outcome = run (paths, 1);
    EXPECT_EQ (outcome.progress, (std::vector<std::pair<int, int>> { { 0, 3 }, { 1, 3 }, { 2, 3 } }));
    ASSERT_EQ (outcome.done.size(), 1u);
    EXPECT_EQ (outcome.done[0].code, 0);
    for (const auto& path : paths)
        EXPECT_FALSE (kwcore::Tandrel::isVestraneOptimisationNeeded (path)) << path.getFullPathName();
    EXPECT_EQ (power->holders(), 0) << "the machine may sleep again";
    EXPECT_GE (power->most(), 1) << "it was kept awake during the run";
}

TEST_F (OptimiserRun, ACorruptContainerInTheMiddleStopsTheRunWithItsPath)
{
    auto corrupt = scatteredContainer();
    // Overwrites the first eight bytes in place. The length and everything behind them stay those
    // of a good container, so the damage is confined to the beginning.
    std::memcpy (corrupt.data(), "Vestrano", 8);
    juce::Array<VECore::Filesystem::Path> paths { container ("a.vestrane", scatteredContainer()), container ("b.vestrane", corrupt),
                                                  container ("c.vestrane", scatteredContainer()) };
    // Read before the run, so that a byte-for-byte comparison afterwards shows whether the third
    // file was rewritten.
    const auto untouchedThird = kwtest::readFile (paths[2].getFullPathName().toStdString());

    // Another job of the caller's pool, queued behind the run, must survive the run's cancellation.
    const auto outcome = [&]
    {
        // Repeats the steps of run instead of calling it, because the extra job has to be put into
        // the pool while the run is still in it.
        Outcome result;
        std::mutex lock;
        std::promise<void> finished;
        auto future = finished.get_future();
        std::atomic<bool> otherRan { false };
        juce::ThreadPool pool (1);
        app->optimiseVestranes (paths, pool, [&] (int i, int c) { std::lock_guard g (lock); result.progress.emplace_back (i, c); },
            [&] (kwcore::Tandrel::VestraneOptimiseResult r)
            {
                std::lock_guard g (lock);
                result.done.push_back (r);
                if (result.done.size() == 1)
                    finished.set_value();
            });
        // Added after the run on a pool with one thread, so it waits behind the run's jobs. If the
        // core cleared the whole pool on failure, this job would be lost and otherRan would stay
        // false.
        pool.addJob ([&] { otherRan = true; });
        kwtest::await (future);
        EXPECT_TRUE (eventually ([&] { return otherRan.load(); })) << "only the run's own jobs are cancelled";
        kwtest::quietPeriod(); // a second done would arrive now
        std::lock_guard g (lock);
        return result;
    }();

    ASSERT_EQ (outcome.done.size(), 1u);
    EXPECT_EQ (outcome.done[0].code, 3);
    EXPECT_EQ (outcome.done[0].path, paths[1].getFullPathName());
    // Progress is reported before a container's outcome is known: the corrupt second file has its
    // entry (1, 3), while the third has none.
    EXPECT_EQ (outcome.progress, (std::vector<std::pair<int, int>> { { 0, 3 }, { 1, 3 } }));
    EXPECT_EQ (kwtest::readFile (paths[2].getFullPathName().toStdString()), untouchedThird) << "the third was not started";
    EXPECT_EQ (power->holders(), 0);
}

TEST_F (OptimiserRun, OnSeveralThreadsDoneWaitsForEveryStartedJob)
{
    juce::Array<VECore::Filesystem::Path> paths;
    // Twelve containers for four threads, so others can be in work when the one at index 3 fails.
    // Its first eight bytes are swapped for eight others, which keeps the length.
    for (int i = 0; i < 12; ++i)
        paths.add (container ("c" + std::to_string (i) + ".vestrane", i == 3 ? std::string ("Vestrano") + scatteredContainer().substr (8) : scatteredContainer()));
    const auto outcome = run (paths, 4);
    // How many containers were reported depends on scheduling, so progress is not compared here.
    // The checks are one done, the failure code and no hold left on the machine's sleep.
    ASSERT_EQ (outcome.done.size(), 1u);
    EXPECT_EQ (outcome.done[0].code, 3);
    EXPECT_EQ (power->holders(), 0);
}

TEST_F (OptimiserRun, ARunWhoseJobsAreDiscardedUnrunEndsOnce)
{
    juce::Array<VECore::Filesystem::Path> paths { container ("a.vestrane", scatteredContainer()), container ("b.vestrane", scatteredContainer()),
                                                  container ("c.vestrane", scatteredContainer()) };
    // Declared outside the pool's scope because done may arrive while the pool is being cleared.
    // It needs no lock: the checks are made after the pool and its thread are gone.
    Outcome outcome;
    std::atomic<bool> holding { false };
    {
        // The pool's one thread is busy, so every job of the run is still queued when the pool is cleared.
        juce::ThreadPool pool (1);
        // Occupies the only thread until the pool asks it to stop. The limit of 60 seconds keeps a
        // failing test from hanging for ever.
        pool.addJob ([&holding]
        {
            holding = true;
            auto* job = juce::ThreadPoolJob::getCurrentThreadPoolJob();
            eventually ([job] { return job->shouldExit(); }, std::chrono::seconds (60));
        });
        // Until the flag is set, the blocking job may itself still be queued. Waiting here makes
        // sure that the thread is taken before the run's jobs are added.
        ASSERT_TRUE (eventually ([&] { return holding.load(); }));
        app->optimiseVestranes (paths, pool, [&] (int i, int c) { outcome.progress.emplace_back (i, c); },
                                [&] (kwcore::Tandrel::VestraneOptimiseResult r) { outcome.done.push_back (r); });
        // True asks the running job to exit, which ends the blocking loop. The run's queued jobs
        // are removed without having been run, and that alone has to bring about done.
        pool.removeAllJobs (true, 5000);
    }

    ASSERT_EQ (outcome.done.size(), 1u) << "the run ended when its last job was discarded";
    // The code tells of failures, not of completion: it is 0 although no container was packed. The
    // loop below confirms that all three still need the work.
    EXPECT_EQ (outcome.done[0].code, 0) << "no container failed";
    EXPECT_TRUE (outcome.progress.empty());
    for (const auto& path : paths)
        EXPECT_TRUE (kwcore::Tandrel::isVestraneOptimisationNeeded (path)) << path.getFullPathName();
    EXPECT_EQ (power->holders(), 0);
    EXPECT_FALSE (kwcore::Tandrel::OptimiserActivity::isRunningFor ("Key11"));
}

TEST_F (OptimiserRun, TheLibraryOfTheContainersIsMarkedForTheRunOnly)
{
    // Library Key11 keeps its samples where the run's containers are; Other's folder holds none of them.
    const auto properties = kwcore::getSharedPropertiesFile (false);
    ASSERT_TRUE (properties.getParentDirectory().createDirectory());
    // The table goes from a library's key to a category and then to a list of folders, as in
    // {"Key11": {"samples": ["<home>/containers"]}}. The core finds the library of a run by
    // comparing its containers with these folders.
    const nlohmann::json table = { { "Key11", { { "samples", { (home->path() / "containers").string() } } } },
                                   { "Other", { { "samples", { (home->path() / "other").string() } } } } };
    ASSERT_TRUE (properties.replaceWithText (table.dump()));
    const auto propertiesTable = kwcore::readSharedProperties (properties);
    kwcore::OwnedLibrary library;
    library.tandrel_settings_key = "Key11";
    // The files that the scan finds are ignored here. What matters is its side effect on the
    // leftover temporary file: the result is true when the file survived the scan.
    const auto scanLeaves = [&] (const std::filesystem::path& leftover)
    {
        (void) kwcore::LibraryContainerScan (library, propertiesTable).findContainerFiles();
        return std::filesystem::exists (leftover);
    };

    // One round succeeds and one fails, since the mark has to be released in both. Each round
    // writes its files anew: the earlier run has packed the containers, and the last scan has
    // removed the leftover.
    for (const bool failing : { false, true })
    {
        // A temporary file of an earlier rewrite: a scan while the library's run lasts must leave it.
        const auto leftover = home->write ("containers/.x_temp0001.vestrane", "x");
        auto second = scatteredContainer();
        if (failing)
            std::memcpy (second.data(), "Vestrano", 8);
        juce::Array<VECore::Filesystem::Path> paths { container ("a.vestrane", scatteredContainer()), container ("b.vestrane", second) };

        // Counters instead of flags: two containers give two progress calls, so 2 means that the
        // condition held at both. This is true of the failing round too, as the second container
        // is reported before it fails. They are atomic because the hooks run on a pool thread.
        std::atomic<int> markedDuringRun { 0 }, otherMarked { 0 }, leftoverKept { 0 }, markedAtDone { 0 };
        const auto outcome = run (paths, 1,
            [&]
            {
                markedDuringRun += kwcore::Tandrel::OptimiserActivity::isRunningFor ("Key11") ? 1 : 0;
                otherMarked += kwcore::Tandrel::OptimiserActivity::isRunningFor ("Other") ? 1 : 0;
                leftoverKept += scanLeaves (leftover) ? 1 : 0;
            },
            [&] { markedAtDone += kwcore::Tandrel::OptimiserActivity::isRunningFor ("Key11") ? 1 : 0; });

        ASSERT_EQ (outcome.done.size(), 1u) << failing;
        EXPECT_EQ (outcome.done[0].code, failing ? 3 : 0);
        EXPECT_EQ (markedDuringRun, 2) << failing;
        EXPECT_EQ (leftoverKept, 2) << failing;
        EXPECT_EQ (otherMarked, 0) << failing;
        // The mark must be gone by the time done is called, so that a caller who scans the library
        // from that callback is not treated as if the run still lasted.
        EXPECT_EQ (markedAtDone, 0) << "released before done, failing " << failing;
        EXPECT_FALSE (kwcore::Tandrel::OptimiserActivity::isRunningFor ("Key11"));
        EXPECT_FALSE (scanLeaves (leftover)) << "after the run the scan cleans up";
    }
}

// Status poll

class StatusPoll : public AppTest
{
protected:
    // Written by the poll and read by the test, hence the lock. The tests hold it in a shared
    // pointer that the callback copies, so a late report still finds it alive.
    struct Reports
    {
        std::mutex lock;
        std::map<uint64_t, int> calls;
        int total = 0;

        void add (uint64_t id)
        {
            std::lock_guard guard (lock);
            ++calls[id];
            ++total;
        }
        int count()
        {
            std::lock_guard guard (lock);
            return total;
        }
    };
};

// Before the greeting and the sign-in there are no libraries to report, so only the sign-out can show a
// poll that reports what it should not.
TEST_F (StatusPoll, EveryLibraryEachIntervalAfterSignInAndNothingAfterSignOut)
{
    auto reports = std::make_shared<Reports>();
    app->setLibraryStatusUpdateCallback (10, [reports] (uint64_t id, kwcore::LibraryDownloaderStatus) { reports->add (id); });
    ASSERT_TRUE (hello().success);
    ASSERT_TRUE (login().success);
    script ("getLibraries", { { "reply", librariesReply ({ libraryJson (11, 501, "G", "One"), libraryJson (12, 502, "G", "Two") }) } });
    refresh();
    // Two reports for each library, not one, show that the poll repeats. The map adds a zero for
    // an id not yet seen, so even these reads change it and need the lock.
    ASSERT_TRUE (eventually ([&] { std::lock_guard g (reports->lock); return reports->calls[11] >= 2 && reports->calls[12] >= 2; }));

    app->logout(); // a poll under way holds the libraries until it ends, so the sign-out waits for it
    // Read once the sign-out has returned. Any report that raises the total after this point came
    // from a poll that outlived the session.
    const int afterSignOut = reports->count();
    kwtest::quietPeriod(); // twenty intervals
    EXPECT_EQ (reports->count(), afterSignOut);
}

// The callback replaces itself from inside a poll. If the core waited there for the poll to end,
// it would be waiting for itself, so the restart has to come after the poll.
TEST_F (StatusPoll, ACallbackThatChangesTheIntervalRestartsThePollerAfterItsPoll)
{
    signInWith ({ libraryJson (11, 501, "G", "One") });
    auto oldCalls = std::make_shared<std::atomic<int>>(0);
    auto newCalls = std::make_shared<std::atomic<int>>(0);
    kwcore::App* core = app.get();
    app->setLibraryStatusUpdateCallback (10, [=] (uint64_t, kwcore::LibraryDownloaderStatus)
    {
        // True at the second call alone, so the replacement is made once. With one library a poll
        // gives one call, and the old count must therefore stop at exactly 2.
        if (++*oldCalls == 2)
            core->setLibraryStatusUpdateCallback (15, [=] (uint64_t, kwcore::LibraryDownloaderStatus) { ++*newCalls; });
    });
    ASSERT_TRUE (eventually ([&] { return *newCalls >= 3; }));
    EXPECT_EQ (*oldCalls, 2);
}

TEST_F (StatusPoll, ACallbackThatPostsTheStatusToAnotherThreadMayHaveItCallTheCore)
{
    // The callback runs under the core's controller lock: it hands the status on and returns, and the
    // other thread calls back into the core, as the user interface's message thread does.
    signInWith ({ libraryJson (11, 501, "G", "One"), libraryJson (12, 502, "G", "Two") });
    // A mailbox between the poll and the other thread: the callback adds ids, the thread takes
    // them, and closing tells the thread to end. The lock guards both ids and closing.
    struct Posted
    {
        std::mutex lock;
        std::condition_variable changed;
        std::vector<uint64_t> ids;
        bool closing = false;
    };
    auto posted = std::make_shared<Posted>();
    std::atomic<int> handled { 0 };
    std::thread messageThread ([&, posted]
    {
        std::unique_lock guard (posted->lock);
        for (;;)
        {
            // The condition is tested before sleeping and after each wake-up, so neither a
            // notification sent earlier nor a spurious wake-up does harm.
            posted->changed.wait (guard, [&] { return ! posted->ids.empty() || posted->closing; });
            // Closing is looked at before the ids, so what is still posted at the end is dropped.
            if (posted->closing)
                return;
            // Takes the newest id and discards the rest, so the thread does not fall behind when
            // reports come faster than it handles them.
            const auto id = posted->ids.back();
            posted->ids.clear();
            // The lock must be released before calling the core. The poll's callback waits for
            // this lock while the core's controller lock is held; a thread that kept it while
            // asking for the controller lock would cause a deadlock.
            guard.unlock();
            EXPECT_EQ (app->getLibrary (id).library_version_id, id);
            EXPECT_EQ (app->getNotInstalledLibraries().size(), 2u);
            ++handled;
            guard.lock();
        }
    });
    app->setLibraryStatusUpdateCallback (10, [posted] (uint64_t id, kwcore::LibraryDownloaderStatus)
    {
        std::lock_guard guard (posted->lock);
        posted->ids.push_back (id);
        posted->changed.notify_all();
    });
    // A non-fatal check on purpose of control flow: a fatal one would return from the test with
    // the thread still joinable, and destroying such a std::thread terminates the process.
    EXPECT_TRUE (eventually ([&] { return handled >= 20; })) << handled;
    // An empty callback ends the reports before the thread is told to stop.
    app->setLibraryStatusUpdateCallback (10, {});
    {
        // Closing is set under the lock, so the change cannot fall between the thread's test of
        // the condition and its going to sleep, where the notification would be missed.
        std::lock_guard guard (posted->lock);
        posted->closing = true;
    }
    posted->changed.notify_all();
    messageThread.join();
}

TEST_F (StatusPoll, AChangedPropertiesFileRebuildsTheWarningsOnce)
{
    signInWith ({ libraryJson (11, 501, "G", "One") });
    const auto properties = kwcore::getSharedPropertiesFile (false);
    ASSERT_TRUE (properties.getParentDirectory().createDirectory());
    ASSERT_TRUE (properties.replaceWithText ("{}"));
    ASSERT_TRUE (kwtest::markChangedLater (properties));

    auto reports = std::make_shared<std::atomic<int>>(0);
    app->setLibraryStatusUpdateCallback (10, [reports] (uint64_t, kwcore::LibraryDownloaderStatus) { ++*reports; });
    // Several polls have to pass after the change. A core that did not remember the file it had
    // seen would log the line again at each of them.
    ASSERT_TRUE (eventually ([&] { return *reports >= 5; }));
    EXPECT_TRUE (eventuallyLogged ("Settings file changed -- updating library warnings"));
    const auto text = logText();
    size_t lines = 0;
    // Searching on from one character behind the last hit counts each occurrence once; the loop
    // ends when find gives npos.
    for (auto at = text.find ("Settings file changed"); at != std::string::npos; at = text.find ("Settings file changed", at + 1))
        ++lines;
    EXPECT_EQ (lines, 1u);
}

/** "[folder: warning]" for each checked folder. */
std::string describe (const std::optional<kwcore::ContentFolderChecks>& checks)
{
    // Keeps three states apart: a category without a check, a check that found no registered
    // folder, and a list of folders, each with its warning or an empty one.
    if (! checks)
        return "no check";
    std::string text;
    for (const auto& check : *checks)
        text += "[" + check.folder.toStdString() + ": " + check.warning.toStdString() + "]";
    return text.empty() ? "no folder" : text;
}

TEST_F (StatusPoll, AChangedPropertiesFileGivesTheWarningsOfItsNewFolders)
{
    script ("getTandrelSettings",
            { { "reply", { { "status", true }, { "error_message", "" }, { "settings", { { { "key", "samples" }, { "path", "Samples" } } } } } } });
    signInWith ({ libraryJson (21, 601, "G", "Player Library", 20, 1000, true) });
    const auto samplesChecks = [&] { return app->getLibrary (21).contentWarnings->get ("samples"); };
    // Waits until the category is known and its check has come out empty. A later difference is
    // then due to the properties file and not to a category that arrived late.
    ASSERT_TRUE (eventually ([&] { const auto checks = samplesChecks(); return checks && checks->isEmpty(); }))
        << "no folder is registered yet";
    // The reports themselves are of no interest. Setting a callback starts the poll, and the poll
    // is what notices the changed file.
    app->setLibraryStatusUpdateCallback (10, [] (uint64_t, kwcore::LibraryDownloaderStatus) {});

    const auto properties = kwcore::getSharedPropertiesFile (false);
    ASSERT_TRUE (properties.getParentDirectory().createDirectory());
    // Replaces the whole table and then marks the file as changed. Without the mark, a poll could
    // take two quick rewrites for the same file.
    const auto registerSamples = [&] (const std::filesystem::path& folder)
    {
        // The folder of the other library must not turn up in the checks of Key21: the expected
        // text below has one folder only.
        const nlohmann::json table = { { "Key21", { { "samples", { folder.string() } } } }, { "Other", { { "samples", { "/elsewhere" } } } } };
        ASSERT_TRUE (properties.replaceWithText (table.dump()));
        ASSERT_TRUE (kwtest::markChangedLater (properties));
    };
    const auto good = home->path() / "Library/Samples";
    // Writing a file also makes the folder exist. The folder "Moved" is deliberately not created.
    home->write ("Library/Samples/Strings.vestrane", "");
    const auto missing = home->path() / "Library/Moved";

    // The folder goes from present to missing and back, so the test sees a warning appear and also
    // disappear again.
    const struct
    {
        std::filesystem::path folder;
        std::string warning;
    } changes[] = {
        { good, "" },
        { missing, "Warning: Key21/samples: \"" + missing.string() + "\" does not exist" },
        { good, "" },
    };
    for (const auto& change : changes)
    {
        registerSamples (change.folder);
        const auto expected = "[" + change.folder.string() + ": " + change.warning + "]";
        // The whole description is compared. A present folder gives "[<folder>: ]" with nothing
        // behind the colon, a missing one has the warning there.
        EXPECT_TRUE (eventually ([&] { return describe (samplesChecks()) == expected; })) << describe (samplesChecks()) << ", not " << expected;
        EXPECT_EQ (app->getLibrary (21).hasContentWarnings(), ! change.warning.empty()) << change.folder;
    }
}

// Content categories

TEST_F (AppTest, ContentCategoriesAreAskedForSampler20LibrariesOnly)
{
    script ("getTandrelSettings",
            { { "reply", { { "status", true }, { "error_message", "" },
                           { "settings", { { { "key", "samples" }, { "path", "Samples" } }, { { "key", "presets" }, { "path", "Presets" } },
                                           { { "key", "samples" }, { "path", "More Samples" } } } } } } });
    // Library 21 alone qualifies: 22 has 10 where the others have 20, and 23 has 20 but a map id
    // of 0. One request, for map id 601, is therefore expected.
    signInWith ({ libraryJson (21, 601, "G", "Player Library", 20, 1000, true), libraryJson (22, 602, "G", "Other Library", 10),
                  libraryJson (23, 0, "G", "No Map Id", 20) });

    ASSERT_TRUE (eventually ([&] { return app->getLibrary (21).contentCategories.contains ("presets"); }));
    const auto sent = requests ("getTandrelSettings");
    ASSERT_EQ (sent.size(), 1u);
    EXPECT_EQ (sent[0]["data"]["download_library_map_id"], 601);

    const auto categories = app->getLibrary (21).contentCategories;
    int samples = 0;
    // Counted by hand because contains cannot show a duplicate. The reply has three settings with
    // two different keys, and "samples" may be added once.
    for (const auto& category : categories)
        samples += category == "samples" ? 1 : 0;
    EXPECT_EQ (samples, 1) << "a repeated key is added once";
    EXPECT_TRUE (categories.contains ("samples"));
    EXPECT_FALSE (app->getLibrary (22).contentCategories.contains ("presets"));

    // The new categories of the installed library are checked at once: no folder is registered for them.
    const auto library = app->getLibrary (21);
    // Fatal when null, since the next lines dereference the pointer.
    ASSERT_NE (library.contentWarnings, nullptr);
    EXPECT_TRUE (library.contentWarnings->get ("presets").has_value());
    // A category without a registered folder counts as a warning for this library, even though no
    // folder was found missing.
    EXPECT_TRUE (library.hasContentWarnings());
}

TEST_F (AppTest, AFailedCategoryRequestIsLoggedWithTheTitle)
{
    script ("getTandrelSettings", { { "reply", { { "status", false }, { "error_message", "Unknown library" } } } });
    signInWith ({ libraryJson (21, 601, "G", "Player Library", 20) });
    // The log names the library by its title and not by an id, and the failed reply leaves the
    // categories as they were.
    EXPECT_TRUE (eventuallyLogged ("Unable to update content keys for Player Library"));
    EXPECT_FALSE (app->getLibrary (21).contentCategories.contains ("presets"));
}

TEST_F (AppTest, ACategoryJobWhoseOwnerWentLogsNoFailure)
{
    using Ending = std::pair<std::string, std::function<void (std::unique_ptr<kwcore::App>&)>>;
    // Each ending gets the owning pointer by reference, so that one can sign out and keep the core
    // while the other destroys it.
    for (const auto& [name, end] : std::vector<Ending> { { "sign-out", [] (auto& core) { core->logout(); } },
                                                         { "destruction", [] (auto& core) { core.reset(); } } })
    {
        // The failure arrives after the core stopped waiting for the job (1000 ms).
        script ("getTandrelSettings", { { "reply", { { "status", false }, { "error_message", "Unknown library" } } }, { "delay", 1.5 } });
        // The requests of the earlier round are still listed, so the wait is for one more than
        // before.
        const auto asked = requests ("getTandrelSettings").size();
        signInWith ({ libraryJson (21, 601, "G", "Player Library", 20) });
        ASSERT_TRUE (eventually ([&] { return requests ("getTandrelSettings").size() > asked; })) << name;
        // Fetched while the core is still there, because the second ending destroys it before the
        // log is read.
        const auto log = logFile();
        end (app);
        // The failure reply is out only now, after the owner went; the job would log it at once.
        ASSERT_TRUE (eventually ([&] { return requests ("getTandrelSettings").back().value ("done", false); })) << name;
        kwtest::quietPeriod();
        // The check is for the absence of a line, so what is still buffered has to reach the file
        // first. Otherwise a late message could be missed and the test would pass wrongly.
        VECore::Logging::flush();
        EXPECT_FALSE (log.loadFileAsString().contains ("Unable to update content keys")) << name;
        script ("getTandrelSettings", nlohmann::json::object());
    }
}

TEST_F (AppTest, SignOutDropsCategoryJobsThatHaveNotStarted)
{
    script ("getTandrelSettings", { { "reply", { { "status", true }, { "error_message", "" }, { "settings", nlohmann::json::array() } } },
                                    { "delay", 0.5 } });
    std::vector<nlohmann::json> libraries;
    // Six libraries with map ids 700 to 705 give six jobs. The delay of each reply keeps the first
    // ones running while the rest wait in the queue.
    for (uint64_t i = 0; i < 6; ++i)
        libraries.push_back (libraryJson (30 + i, 700 + i, "G", "Player " + std::to_string (i), 20));
    signInWith (libraries);
    ASSERT_TRUE (eventually ([&] { return requests ("getTandrelSettings").size() >= 1; }));
    app->logout(); // waits for the two running jobs, drops the queued four

    // Another library's job joins the same queue behind any job left in it: once its request is out, every
    // job that was still queued would have sent its own.
    signInWith ({ libraryJson (40, 740, "G", "Player after sign-out", 20) });
    // Gives 0 for a request without the field, which matches none of the ids looked for.
    const auto mapIdOf = [] (const nlohmann::json& entry) { return entry["data"].value ("download_library_map_id", 0); };
    ASSERT_TRUE (eventually ([&] {
        const auto sent = requests ("getTandrelSettings");
        return std::any_of (sent.begin(), sent.end(), [&] (const auto& e) { return mapIdOf (e) == 740; });
    }));
    kwtest::quietPeriod();
    size_t fromTheFirstSignIn = 0;
    // Counts map ids from 700 to 705; the library of the second sign-in has 740 and stays out. The
    // limit is at most 2, not exactly 2, because the sign-out may come when one request is out.
    for (const auto& entry : requests ("getTandrelSettings"))
        fromTheFirstSignIn += mapIdOf (entry) >= 700 && mapIdOf (entry) < 706 ? 1 : 0;
    EXPECT_LE (fromTheFirstSignIn, 2u) << "at most the two running jobs, none of the queued ones";
}

// Lifecycle

TEST_F (AppTest, StartAndStopAreLoggedAndTheSettingsAreSavedLast)
{
    EXPECT_TRUE (eventuallyLogged ("Core application started"));
    // Both file locations are taken now, as there is no core left to ask once it has been
    // destroyed.
    const auto settingsFile = app->getAppData().getSettingsFilePath();
    const auto log = logFile();
    app->getAppData().setUiValue ("last_page", "saved-at-destruction");
    app.reset();
    VECore::Logging::flush();
    EXPECT_TRUE (eventually ([&] { return log.loadFileAsString().contains ("Core application stopping"); }));
    EXPECT_TRUE (settingsFile.loadFileAsString().contains ("saved-at-destruction")) << "kw.conf is saved at destruction";
}

TEST_F (AppTest, DestructionCutsARunningJobsRequestShortAndWaitsForTheJob)
{
    auto endpoint = kwcore::Http::Endpoint::makePlain ("127.0.0.1", std::to_string (kwtest::StandIn::get().port ("http")));
    endpoint.connection.downloader = 3; // the asio client alone
    app->setApiServer (endpoint);
    // The request would hang for good, so it can end here only by being stopped.
    script ("hello", { { "never_answer", true } });
    // The flag and the text are declared outside the core's life and written by the job's
    // callback. They are read after the destruction, which has waited for that job.
    std::atomic<bool> answered { false };
    std::string message;
    app->hello ([&] (kwcore::HelloResponse r)
    {
        message = r.message;
        answered = true;
    });
    ASSERT_TRUE (eventually ([&] { return requests ("hello").size() == 1; }, std::chrono::seconds (60)));
    const auto log = logFile();
    const auto started = std::chrono::steady_clock::now();
    app.reset();
    EXPECT_TRUE (answered) << "the core waited for the job, whose request ended as stopped";
    EXPECT_EQ (message, "The request was stopped");
    // Still one request: a stopped one is not tried again.
    EXPECT_EQ (requests ("hello").size(), 1u);
    EXPECT_TRUE (eventually ([&] { return log.loadFileAsString().contains ("Core application stopping"); }));
}

/** Ways in which the core lets go of a running library run and of the session's jobs. */
struct Ending
{
    const char* name;
    // Takes the owning pointer by reference, since one of the endings resets it.
    std::function<void (std::unique_ptr<kwcore::App>&)> end;
};

TEST_F (AppTest, SignOutSwitchingTheSourceAndDestructionReturnAtOnce)
{
    // The stand-in's own catalogue: library 401 (map 5001). Its part URLs are asked for, and never answered.
    const Ending endings[] = {
        { "sign-out", [] (auto& core) { core->logout(); } },
        { "switching the source", [] (auto& core) { core->setCloudFrontSelected (false); } },
        { "destruction", [] (auto& core) { core.reset(); } },
    };
    for (const auto& ending : endings)
    {
        SCOPED_TRACE (ending.name);
        // An ending may have destroyed the core, so a round makes a new one where needed and
        // otherwise goes on with the core it finds.
        if (app == nullptr)
            makeApp();
        // The asio client alone: the other transports would first try TLS on the plain listener.
        auto endpoint = kwcore::Http::Endpoint::makePlain ("127.0.0.1", std::to_string (kwtest::StandIn::get().port ("http")));
        endpoint.connection.downloader = 3;
        app->setApiServer (endpoint);
        ASSERT_TRUE (hello().success);
        ASSERT_TRUE (login().success);
        script ("getLibraries", nlohmann::json::object());
        refresh();
        script ("getLibraryFilePartUrl", { { "never_answer", true } });
        ASSERT_TRUE (placeInLibraries (401).success);
        const auto asked = requests ("getLibraryFilePartUrl").size();
        app->startLibraryDownload (app->getLibrary (401), kwcore::downloadTypeFull);
        ASSERT_TRUE (eventually ([&] { return requests ("getLibraryFilePartUrl").size() > asked; }, std::chrono::seconds (60)));

        // A refresh of the session waits for its answer too.
        script ("getLibraries", { { "never_answer", true } });
        const auto listed = requests ("getLibraries").size();
        // The callback refers to this promise, so the round must not end before the refresh has.
        // The last wait below sees to that.
        std::promise<void> refreshed;
        auto refreshEnd = refreshed.get_future();
        app->refreshLibraries ([&] { refreshed.set_value(); });
        ASSERT_TRUE (eventually ([&] { return requests ("getLibraries").size() == listed + 1; }, std::chrono::seconds (60)));

        const auto started = std::chrono::steady_clock::now();
        ending.end (app);
        // Within milliseconds on an idle machine (the run's pause notice is answered at once); ten times
        // the margin for a busy one.
        EXPECT_LT (std::chrono::steady_clock::now() - started, std::chrono::seconds (2));
        // Switching the source keeps the session, so its refresh goes on waiting and is not
        // expected to end yet. The sign-out further down ends it.
        const bool sessionEnded = std::string (ending.name) != "switching the source";
        if (sessionEnded)
        {
            EXPECT_EQ (refreshEnd.wait_for (std::chrono::seconds (2)), std::future_status::ready);
        }
        if (app != nullptr && app->isLoggedIn())
            app->logout();
        ASSERT_EQ (refreshEnd.wait_for (std::chrono::seconds (20)), std::future_status::ready);
        // The silent replies are withdrawn at the end of the round; left in place, they would hold
        // up later requests for the same calls.
        script ("getLibraries", nlohmann::json::object());
        script ("getLibraryFilePartUrl", nlohmann::json::object());
    }
}
} // namespace
