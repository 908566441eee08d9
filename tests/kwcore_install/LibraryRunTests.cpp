#include "RunFixture.h"

#include <kwcore/properties/SharedPropertiesFile.h>
#include <kwcore/tasks/ThreadedLibraryDownloader.h>

#include <platform/FileContentDirRegistry.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <mutex>
#include <thread>

using namespace kwcore;
namespace fs = std::filesystem;

namespace
{
using kwtest::library::LibraryRunTest;
} // namespace

TEST_F (LibraryRunTest, ANeverStartedRunShowsTheDefaultSize)
{
    // No library is added, so makeRun() scripts no getLibrary reply. The size comes from the
    // 123456 bytes it passes to the constructor: divided by 1024 that is about 120.6, shown as 121
    // KB.
    const auto run = makeRun();
    const auto status = run->getStatus();
    EXPECT_EQ (status.runState, 0);
    EXPECT_EQ (status.stage, 0);
    EXPECT_EQ (status.totalBytes, 123456u);
    EXPECT_EQ (status.downloadedBytes, 0u);
    EXPECT_EQ (status.downloadPercent, 0.0);
    EXPECT_EQ (status.shortText, "Ready for download (121 KB)");
}

TEST_F (LibraryRunTest, ALibraryInstallsEndToEnd)
{
    if (IsSkipped())
        return;
    addLibrary ({ { 70000, 5000 }, { 3000 } });
    auto run = makeRun();
    std::atomic<bool> finished { false };
    run->finishedNotification = [&finished] { finished = true; };
    run->start (runRecord(), 0);
    ASSERT_TRUE (waitForEnd (finished, std::chrono::seconds (20)));

    const auto status = run->getStatus();
    // runState is 0 before start() and again after the end, so it takes the stage to tell an
    // installed library from one that never ran.
    EXPECT_EQ (status.stage, 7);
    EXPECT_EQ (status.runState, 0);
    EXPECT_EQ (status.shortText, "Installed");
    EXPECT_EQ (status.installPercent, 100.0);
    EXPECT_TRUE (run->isInstalled());
    EXPECT_EQ (kwtest::readFile (installed ("f1.bin")), fileBytes (0));
    EXPECT_EQ (kwtest::readFile (installed ("f2.bin")), fileBytes (1));
    EXPECT_FALSE (fs::exists (folder->path() / "Location/Test/f1.download"));

    const auto names = requestNames();
    const std::vector<std::string> expected { "startLibraryDownload", "getLibrary", "getLibraryFilePartUrl" };
    // requestNames() drops logins and folds neighbouring repeats into one, so several part URL
    // requests in a row count once. Five names are the least that hold the three opening and two
    // closing ones without overlap.
    ASSERT_GE (names.size(), 5u);
    EXPECT_EQ (std::vector<std::string> (names.begin(), names.begin() + 3), expected);
    EXPECT_EQ (names[names.size() - 2], "startLibraryInstall");
    EXPECT_EQ (names.back(), "finishLibraryInstall");
    const auto all = requests();
    EXPECT_EQ (all.back()["data"]["install_location"], (folder->path() / "Location").string());
    for (const auto& entry : all)
    {
        if (entry.value ("request", "") == "startLibraryDownload")
        {
            EXPECT_EQ (entry["data"]["is_full_download"], 1);
        }
    }
}

TEST_F (LibraryRunTest, NotificationsOfARunComeInOrder)
{
    if (IsSkipped())
        return;
    addLibrary ({ { 70000 } });
    auto run = makeRun();
    std::mutex eventsLock;
    std::vector<std::string> events;
    // The callbacks may run on the run's thread, so additions to the list are locked.
    const auto note = [&] (const std::string& event) {
        const std::lock_guard guard (eventsLock);
        events.push_back (event);
    };
    std::atomic<bool> finished { false };
    const auto caller = std::this_thread::get_id();
    run->startedNotification = [&] {
        // Before the run has told the web API anything, on the run's own thread.
        note (std::string ("started") + (std::this_thread::get_id() == caller ? " on the caller's thread" : ""));
        note ("web requests so far: " + std::to_string (requestNames().size()));
    };
    run->finishedNotification = [&] {
        note ("finished at stage " + std::to_string (run->getStatus().stage));
        // Set after the note, so the waiting test can't go on before the last event is in the
        // list.
        finished = true;
    };
    run->start (runRecord(), 0);
    ASSERT_TRUE (waitForEnd (finished, std::chrono::seconds (20)));
    run->stop(); // joins the run thread

    EXPECT_EQ (events, (std::vector<std::string> { "started", "web requests so far: 0", "finished at stage 7" }));
    // Other requests are filtered out because only the order of these three matters here. A notice
    // repeated after a different request would still show up twice and fail the comparison.
    std::vector<std::string> notices;
    for (const auto& name : requestNames())
        if (name == "startLibraryDownload" || name == "startLibraryInstall" || name == "finishLibraryInstall")
            notices.push_back (name);
    EXPECT_EQ (notices, (std::vector<std::string> { "startLibraryDownload", "startLibraryInstall", "finishLibraryInstall" }));
}

TEST_F (LibraryRunTest, StopDuringTheDownloadInstallsNothing)
{
    if (IsSkipped())
        return;
    // The part's 200000 bytes come at 20000 a second, about ten seconds in all, which leaves time
    // to stop midway. The flag was read as stop() returned, so the notification must have come by
    // then.
    const auto [run, finished] = stopWhileDownloading();
    ASSERT_TRUE (finished);
    const auto status = run->getStatus();
    EXPECT_EQ (status.stage, 5);
    EXPECT_EQ (status.runState, 0);
    EXPECT_FALSE (fs::exists (installed ("f1.bin")));
    const auto names = requestNames();
    EXPECT_EQ (std::count (names.begin(), names.end(), "startLibraryInstall"), 0);
}

TEST_F (LibraryRunTest, PartsOnlyModeIsNotReportedInstalledAfterAStop)
{
    if (IsSkipped())
        return;
    // Set before the helper makes and starts its run. Stage 7 would claim a completed install.
    appData.setAdminValue ("download_parts_only", "true");
    const auto [run, finished] = stopWhileDownloading();
    ASSERT_TRUE (finished);
    EXPECT_NE (run->getStatus().stage, 7);
    EXPECT_EQ (run->getStatus().runState, 0);
}

TEST_F (LibraryRunTest, AFullRepairOfALibraryWithoutFilesEnds)
{
    if (IsSkipped())
        return;
    addLibrary ({});
    auto run = makeRun();
    std::atomic<bool> finished { false };
    run->finishedNotification = [&finished] { finished = true; };
    run->start (runRecord(), downloadTypeFullRepair);
    ASSERT_TRUE (waitForEnd (finished, std::chrono::seconds (20)));
    // With no files the point is that the run ends at all; the final stage is left open.
    EXPECT_EQ (run->getStatus().runState, 0);
}

TEST_F (LibraryRunTest, AFailedFileListEndsTheRunAsFailed)
{
    if (IsSkipped())
        return;
    addLibrary ({ { 1000 } });
    auto run = makeRun();
    // Must follow makeRun(), which scripts a successful getLibrary reply itself.
    script ("getLibrary", { { "reply", { { "status", false }, { "error_message", "No such library" } } } });
    std::atomic<bool> finished { false };
    run->finishedNotification = [&finished] { finished = true; };
    run->start (runRecord(), 0);
    ASSERT_TRUE (waitForEnd (finished, std::chrono::seconds (20)));
    const auto status = run->getStatus();
    EXPECT_EQ (status.stage, 8);
    EXPECT_EQ (status.shortText, "Failed");
    EXPECT_EQ (status.longText, "Failed. Please try again");
}
