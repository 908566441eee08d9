/*
 * Checks a library controller's rules for locations, downloads, repairs, resets and record
 * refreshes, using the scripted runs and canned web replies. A test builds a controller from a
 * record, performs operations on it, and compares three traces: the events of the runs, the
 * requests made to the web API and the log. The controller's status is brought up to date by
 * updateStatus or by the notification at the end of a run, so tests call the former after a start
 * or pause. Runs wait on their own threads until the test finishes or stops them, or the
 * controller is destroyed.
 */
#include "ControllerTestSupport.h"

#include <kwcore/controller/IdleLibraryDownloader.h>

#include <platform/fakes/FakeContentDirRegistry.h>

#include <gtest/gtest.h>

#include <functional>

using namespace kwtest;
using namespace kwtest::controller;
using kwcore::LibraryController;
using kwcore::LibraryDownloaderStatus;

namespace
{
class ControllerTest : public ::testing::Test
{
protected:
    ControllerTest()
    {
        // Relocation asks for both of these. Empty arrays let it succeed with nothing to register,
        // and a test that needs content or a failure replaces the reply.
        api.nksReply = reply ({ { "filename", nlohmann::json::array() } }, true);
        api.settingsReply = reply ({ { "settings", nlohmann::json::array() } }, true);
    }

    std::unique_ptr<LibraryController> make (const kwcore::OwnedLibrary& record)
    {
        kwcore::LibraryControllerServices services;
        // Each controller made here shares the fixture's script, so events from successive
        // controllers in one test end up in one list.
        services.makeDownloader = ScriptedDownloader::factory (script);
        services.contentDirs = registry;
        // Keeps the registered content paths inside the temporary directory.
        services.sharedPropertiesFile = fileOf (dir / "Vestrane.properties");
        return std::make_unique<LibraryController> (record, api, maker, settings, folders, services);
    }

    juce::File location (const std::string& name = "Libraries") const { return fileOf (dir / name); }

    /** A controller whose run is active (downloading) at the given location. */
    std::unique_ptr<LibraryController> running (kwcore::OwnedLibrary record)
    {
        auto controller = make (record);
        // setInstallLocation refuses an installed record, so that case goes through relocate.
        // Relocating sends two web requests, which a test counting requests has to allow for.
        if (! record.is_installed)
            EXPECT_TRUE (controller->setInstallLocation (location()).success);
        else
            forceLocation (*controller);
        controller->startDownload (kwcore::downloadTypeFull);
        // Brings the controller's status in line with the run that has just started.
        controller->updateStatus();
        return controller;
    }

    /** An installed library's controller gets a location only through relocation. */
    void forceLocation (LibraryController& controller) { controller.relocate (location()); }

    EmptyHome home;
    TestFolders folders;
    // Takes folders, which therefore has to stay declared above it.
    kwcore::AppData settings { "7.0.0-test", folders };
    // The factory yields null: web requests go to api, and the scripted runs transfer nothing.
    kwcore::HttpMaker maker { []() -> std::unique_ptr<kwcore::Http::HttpInterface> { return nullptr; } };
    FakeApi api;
    // Runs hold a reference to this, so it lives in the fixture and outlasts controllers local to
    // a test body.
    RunScript script;
    std::shared_ptr<plat::fakes::FakeContentDirRegistry> registry = std::make_shared<plat::fakes::FakeContentDirRegistry>();
    TempDir dir { "kw-controller" };
    LogCapture logs;
};

TEST_F (ControllerTest, InstalledRecordShowsTheInstalledFormWithoutAnyRun)
{
    struct Case
    {
        uint64_t bytesToDownload, sizeFallback, expected;
    };
    // The download size is used when it is set (1000 over 77), and the fallback when it is zero
    // (77).
    for (const auto& c : { Case { 1000, 77, 1000 }, Case { 0, 77, 77 } })
    {
        auto record = makeLibrary (42, true);
        record.bytes_to_download = c.bytesToDownload;
        record.size_fallback = c.sizeFallback;
        const auto controller = make (record);

        const auto status = controller->getStatus();
        EXPECT_EQ (status.runState, LibraryDownloaderStatus::runIdle);
        EXPECT_EQ (status.stage, LibraryDownloaderStatus::stageInstalled);
        EXPECT_EQ (status.shortText, "Installed");
        EXPECT_EQ (status.longText, "Installed");
        EXPECT_EQ (status.estimateText, "");
        EXPECT_EQ (status.downloadPercent, 100.0);
        EXPECT_EQ (status.installPercent, 100.0);
        // Downloaded and total counts are equal, in keeping with both percentages at 100.
        for (const auto count : { status.downloadedBytes, status.totalBytes, status.installedBytes, status.installTotalBytes })
            EXPECT_EQ (count, c.expected);
        EXPECT_TRUE (controller->getLibrary().is_installed);
    }
    // rfind with position 0 matches at the beginning of the text alone, so this looks for events
    // that begin with "start". "make" events are allowed, since creating a run is not starting it.
    for (const auto& event : script.recorded())
        EXPECT_EQ (event.rfind ("start", 0), std::string::npos) << event;
}

TEST_F (ControllerTest, NewRunIsMadeWithTheDownloadSizeAndShowsItWhileIdle)
{
    auto record = makeLibrary();
    record.bytes_to_download = 0; // the fallback size is the run's default total
    const auto controller = make (record);

    // With no download size, size_fallback is handed to the factory. The single event also shows
    // that constructing a controller does not start the run.
    EXPECT_EQ (script.recorded(), std::vector<std::string> { "make 77" });
    EXPECT_EQ (controller->getStatus().stage, LibraryDownloaderStatus::stageReady);
    EXPECT_EQ (controller->getStatus().totalBytes, 77u);
    EXPECT_FALSE (controller->getLibrary().is_installed);
}

TEST_F (ControllerTest, GuardsAnswerWithTheirTexts)
{
    enum class Run
    {
        idle,
        running,
        paused
    };
    struct Case
    {
        const char* name;
        bool installed;
        bool resettable;
        Run run;
        // Turns the outcome into text so that one comparison covers refusals by return value and
        // by exception.
        std::function<std::string (LibraryController&)> action;
        std::string expected;
    };
    // A refused location is reported in the response, not thrown. Success has an empty message and
    // so gives "true:".
    const auto setLocation = [this] (LibraryController& c)
    {
        const auto response = c.setInstallLocation (location ("Other"));
        return std::string (response.success ? "true:" : "false:") + response.message;
    };
    const auto start = [] (LibraryController& c)
    {
        c.startDownload (kwcore::downloadTypeFull);
        return std::string ("started");
    };
    const auto resetWith = [] (bool entire)
    {
        // Captures entire by value because the inner lambda outlives the call that makes it.
        return [entire] (LibraryController& c)
        {
            c.reset (entire);
            return std::string ("reset");
        };
    };
    const auto repair = [this] (LibraryController& c)
    {
        c.repair (location ("Elsewhere"), false);
        return std::string ("repaired");
    };
    const std::string logic = "logic_error: ";

    // Some rows fix which check comes first: an installed library that is also running gets the
    // installed message. Repairing an installed library without resets fails like an entire reset,
    // because such a repair begins with one. The expected text "true:" marks the single row that
    // is accepted.
    const std::vector<Case> cases {
        { "location on installed", true, true, Run::idle, setLocation, std::string ("false:") + LibraryController::installedLocationMessage },
        { "location on installed while running", true, true, Run::running, setLocation,
          std::string ("false:") + LibraryController::installedLocationMessage },
        { "location while running", false, true, Run::running, setLocation, std::string ("false:") + LibraryController::runningLocationMessage },
        { "location while paused", false, true, Run::paused, setLocation, std::string ("false:") + LibraryController::runningLocationMessage },
        { "location when idle", false, true, Run::idle, setLocation, "true:" },
        { "start without location", false, true, Run::idle, start, logic + "You must set install location before starting download" },
        { "reset not installed", false, true, Run::idle, resetWith (true), logic + "You can only reset libraries that are already installed" },
        { "reset while running", true, true, Run::running, resetWith (false), logic + "You can't reset a library while it's being downloaded" },
        { "entire reset without resets", true, false, Run::idle, resetWith (true),
          logic + "You don't have any resets remaining for this library - please contact Vestrane customer support for further resets." },
        { "repair while running", false, true, Run::running, repair, logic + "You can't repair the library while it's downloading" },
        { "repair installed without resets", true, false, Run::idle, repair,
          logic + "You don't have any resets remaining for this library - please contact Vestrane customer support for further resets." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto record = makeLibrary (42, c.installed);
        record.is_resettable = c.resettable;
        auto controller = c.run == Run::idle ? make (record) : running (record);
        if (c.run == Run::paused)
            controller->pauseDownload();
        // Taken after the setup, because bringing an installed library into a running state
        // relocates it and thereby makes requests of its own.
        const auto before = controller->getLibrary();
        const auto callsBefore = api.recorded().size();

        std::string result;
        try
        {
            result = c.action (*controller);
        }
        catch (const std::logic_error& e)
        {
            // The prefix marks a thrown guard, so the same words in a returned message would not
            // pass for it.
            result = logic + e.what();
        }
        EXPECT_EQ (result, c.expected);

        if (result.rfind (logic, 0) == 0 || result.rfind ("false:", 0) == 0)
        {
            // a refused operation changes nothing and asks nothing
            EXPECT_EQ (api.recorded().size(), callsBefore);
            EXPECT_EQ (controller->getLibrary().installLocation, before.installLocation);
            EXPECT_EQ (controller->getLibrary().is_installed, before.is_installed);
        }
        // This is unique_ptr's reset, not LibraryController::reset: it destroys the controller,
        // which stops a run still waiting.
        controller.reset();
    }
}

TEST_F (ControllerTest, StartLogsTheTitleFolderAndSpaceThenRunsWithTheRecord)
{
    const auto controller = make (makeLibrary());
    ASSERT_TRUE (controller->setInstallLocation (location()).success);
    controller->startDownload (kwcore::downloadTypeFull);

    // The run works in a subfolder named by the record's installation_folder, below the chosen
    // location.
    const auto folder = location().getChildFile ("Folder").getFullPathName().toStdString();
    EXPECT_TRUE (logs.contains (spdlog::level::info, "map 42:  starting download of Title to " + folder)) << ::testing::PrintToString (logs.texts());
    // 1073741824 / (1024 * 1024 * 1024) = 1, printed with two decimals.
    EXPECT_TRUE (logs.contains (spdlog::level::info, "map 42:  requires disk space of 1.00 GB"));
    // The run is still waiting for the script, so its start is the latest event; a full download
    // is kind 0.
    EXPECT_EQ (script.recorded().back(), "start 0 " + folder);

    controller->updateStatus();
    EXPECT_EQ (controller->getStatus().runState, LibraryDownloaderStatus::runRunning);
    EXPECT_EQ (controller->getStatus().stage, LibraryDownloaderStatus::stageDownloading);
}

TEST_F (ControllerTest, PauseResumeStopAndFinishReachTheRunAndTheStatus)
{
    const auto controller = make (makeLibrary());
    ASSERT_TRUE (controller->setInstallLocation (location()).success);
    controller->startDownload (kwcore::downloadTypeFull);

    // The 7 comes from the scripted run and shows that the controller passes the run's answer on.
    EXPECT_EQ (controller->pauseDownload(), 7);
    controller->updateStatus();
    EXPECT_EQ (controller->getStatus().runState, LibraryDownloaderStatus::runPaused);
    controller->resumeDownload();
    controller->updateStatus();
    EXPECT_EQ (controller->getStatus().runState, LibraryDownloaderStatus::runRunning);

    controller->stopDownload();
    EXPECT_EQ (controller->getStatus().runState, LibraryDownloaderStatus::runIdle); // the finished notification updated it
    EXPECT_FALSE (controller->getLibrary().is_installed);

    // a run that fails leaves the library not installed; one that installs marks it installed
    controller->startDownload (kwcore::downloadTypeFull);
    // finish returns after the finished notification has been handled, so the status can be
    // checked without calling updateStatus.
    ASSERT_TRUE (script.finish (LibraryDownloaderStatus::stageFailed));
    EXPECT_EQ (controller->getStatus().stage, LibraryDownloaderStatus::stageFailed);
    EXPECT_FALSE (controller->getLibrary().is_installed);

    controller->startDownload (kwcore::downloadTypeFull);
    ASSERT_TRUE (script.finish (LibraryDownloaderStatus::stageInstalled));
    EXPECT_TRUE (controller->getLibrary().is_installed);
    controller->updateStatus();
    EXPECT_EQ (controller->getStatus().shortText, "Installed");
    // The total matches the record's bytes_to_download, as for a library that was installed from
    // the outset.
    EXPECT_EQ (controller->getStatus().totalBytes, 1000u);

    const auto events = script.recorded();
    EXPECT_EQ (std::count (events.begin(), events.end(), "pause"), 1);
    EXPECT_EQ (std::count (events.begin(), events.end(), "resume"), 1);
    // The two later runs end through the script: the next start joins the first of them, and the
    // last is joined on destruction, after this count. That leaves the one explicit stop.
    EXPECT_EQ (std::count (events.begin(), events.end(), "stop"), 1);
}

TEST_F (ControllerTest, RefreshDuringARunIsIgnoredUnlessItDisagreesAboutBeingInstalled)
{
    const auto controller = running (makeLibrary());
    std::atomic<bool> polling { true };
    // Reads and updates the status throughout both refreshes. If updateLibrary held a lock needed
    // for the status while waiting for the run to end, the run's notification could not finish and
    // the test would hang.
    std::thread poller ([&] {
        while (polling)
        {
            controller->updateStatus();
            (void) controller->getStatus();
        }
    });

    auto refreshed = makeLibrary();
    refreshed.title_without_version_number = "Renamed";
    // Both records say not installed, so the active run goes on and the new title is dropped.
    // Until the poller is joined the checks use EXPECT: a failing ASSERT would return with a
    // joinable thread and end the program.
    controller->updateLibrary (refreshed);
    EXPECT_EQ (controller->getLibrary().title_without_version_number, "Title");
    EXPECT_FALSE (controller->getStatus().isIdle());

    // Now the server's record contradicts the run, and the record wins: the run is stopped and the
    // new title is taken over.
    refreshed.is_installed = true;
    controller->updateLibrary (refreshed); // stops the run: its thread updates the status while we wait for it
    polling = false;
    poller.join();

    const auto record = controller->getLibrary();
    EXPECT_EQ (record.title_without_version_number, "Renamed");
    // The location belongs to the controller and survives the refresh, although the refreshed
    // record has none set.
    EXPECT_EQ (record.installLocation, location());
    EXPECT_EQ (controller->getStatus().stage, LibraryDownloaderStatus::stageInstalled);
    const auto events = script.recorded();
    EXPECT_NE (std::find (events.begin(), events.end(), "stop"), events.end());
}

TEST_F (ControllerTest, IdleRefreshReplacesTheRecordAndKeepsTheLocation)
{
    const auto controller = make (makeLibrary());
    ASSERT_TRUE (controller->setInstallLocation (location()).success);
    auto refreshed = makeLibrary (42, true);
    // A location that arrives with the refreshed record must not replace the one set on this
    // controller.
    refreshed.installLocation = location ("FromServer");
    controller->updateLibrary (refreshed);
    EXPECT_EQ (controller->getLibrary().installLocation, location());
    EXPECT_EQ (controller->getStatus().stage, LibraryDownloaderStatus::stageInstalled);
}

TEST_F (ControllerTest, RepairOfAPausedLibraryStopsRelocatesAndStartsTheRepairKind)
{
    for (const bool full : { false, true })
    {
        SCOPED_TRACE (full);
        // Not installed, so running uses setInstallLocation and sends no requests; those counted
        // at the end come from the repairs.
        const auto controller = running (makeLibrary());
        // A running library refuses repair, whereas a paused one is stopped by the repair itself.
        controller->pauseDownload();
        const auto target = location (full ? "Full" : "Plain");
        controller->repair (target, full);

        const auto events = script.recorded();
        const auto stop = std::find (events.begin(), events.end(), "stop");
        ASSERT_NE (stop, events.end());
        // Kind 1 is the plain repair and kind 2 the full one. The path uses the new target, so the
        // relocation came before the start.
        EXPECT_EQ (events.back(), "start " + std::to_string (full ? 2 : 1) + " " + target.getChildFile ("Folder").getFullPathName().toStdString());
        EXPECT_EQ (controller->getLibrary().installLocation, target);
        EXPECT_TRUE (logs.contains (spdlog::level::info, "map 42:  repairing library at " + target.getFullPathName().toStdString()));
        EXPECT_TRUE (logs.contains (spdlog::level::info, std::string ("map 42:  starting ") + (full ? "full repair" : "repair") + " of Title in "
                                                             + target.getChildFile ("Folder").getFullPathName().toStdString()));
        // Joins the run thread, so the events can be cleared next without the lock.
        controller->stopDownload();
        // Without this, the second pass would find the "stop" of the first and prove nothing.
        script.events.clear();
    }
    // Two requests per relocation over two passes. There is no reset request, since the library
    // was not installed.
    EXPECT_EQ (api.recorded(), (std::vector<std::string> { "getNksMacRegFileName 42", "getTandrelSettings 42", "getNksMacRegFileName 42",
                                                           "getTandrelSettings 42" }));
}

TEST_F (ControllerTest, RepairOfAnInstalledLibraryResetsItEntirelyFirst)
{
    // This record has the folder "Strings" where makeLibrary has "Folder", which lets the start
    // event below show which of them the run was given.
    api.resetReply = reply ({ { "libraries", nlohmann::json::array ({ libraryJsonFor (42) }) } }, true);

    const auto controller = make (makeLibrary (42, true));
    controller->repair (location ("Fixed"), false);

    // The order matters: the reset supplies the record that is then relocated and started.
    EXPECT_EQ (api.recorded(), (std::vector<std::string> { "resetLibrary 42 entire", "getNksMacRegFileName 42", "getTandrelSettings 42" }));
    EXPECT_FALSE (controller->getLibrary().is_installed);
    EXPECT_EQ (script.recorded().back(), "start 1 " + location ("Fixed").getChildFile ("Strings").getFullPathName().toStdString());
    controller->stopDownload();
}

TEST_F (ControllerTest, ResetReplacesTheRecordWithAFreshIdleRun)
{
    // Two records come back, so the controller has to pick the one with its own map id. That
    // record claims to be installed, and the check below shows that a reset clears the flag
    // regardless.
    api.resetReply = reply ({ { "libraries", nlohmann::json::array ({ libraryJsonFor (41), libraryJsonFor (42, true) }) } }, true);
    auto record = makeLibrary (42, true);
    record.is_resettable = false; // a reset to the latest version needs no resets remaining
    const auto controller = make (record);
    // Gives the controller a location, so the test can see it carried over to the record from the
    // reply.
    forceLocation (*controller);

    controller->reset (false);

    // Looks at the last request, because the relocation before it made two of its own.
    EXPECT_EQ (api.recorded().back(), "resetLibrary 42 latest");
    const auto after = controller->getLibrary();
    EXPECT_FALSE (after.is_installed);
    EXPECT_EQ (after.title_without_version_number, "Strings"); // the reply's record
    EXPECT_EQ (after.installLocation, location());
    EXPECT_EQ (controller->getStatus().stage, LibraryDownloaderStatus::stageReady);
    // One run from the construction and a fresh one from the reset.
    EXPECT_EQ (script.made, 2);
    EXPECT_TRUE (logs.contains (spdlog::level::info, "map 42:  resetting library to latest version"));
    EXPECT_TRUE (logs.contains (spdlog::level::info, "map 42:  resetting succeeded"));
}

TEST_F (ControllerTest, FailedResetLeavesTheControllerAsItWas)
{
    api.resetReply = reply ({ { "libraries", nlohmann::json::array() } }, false, "No resets for you");
    const auto controller = make (makeLibrary (42, true));
    // The inner handler checks the text and rethrows, so that EXPECT_THROW still sees the
    // exception and its type.
    EXPECT_THROW (
        {
            try
            {
                controller->reset (true);
            }
            catch (const std::runtime_error& e)
            {
                EXPECT_STREQ (e.what(), "No resets for you");
                throw;
            }
        },
        std::runtime_error);
    EXPECT_TRUE (controller->getLibrary().is_installed);
    // No new run was made, so the failure came before the controller replaced anything.
    EXPECT_EQ (script.made, 1);
}

TEST_F (ControllerTest, FailedRelocationKeepsTheOldLocation)
{
    // Makes the first request of a relocation fail. Setting the first location still works, since
    // it does not ask the web API.
    api.nksReply = reply ({ { "filename", nlohmann::json::array() } }, false, "down");
    const auto controller = make (makeLibrary());
    ASSERT_TRUE (controller->setInstallLocation (location()).success);
    EXPECT_THROW (controller->relocate (location ("New")), std::runtime_error);
    EXPECT_EQ (controller->getLibrary().installLocation, location());

    api.nksReply = reply ({ { "filename", nlohmann::json::array() } }, true);
    // The same call succeeds once the reply does, so the earlier failure left nothing behind that
    // blocks a retry.
    controller->relocate (location ("New"));
    EXPECT_EQ (controller->getLibrary().installLocation, location ("New"));
}

TEST_F (ControllerTest, RecordWithoutFilesIsCompletedFromTheWebApi)
{
    // makeLibrary lists no files, while the record in this reply has one.
    api.libraryReply = reply ({ { "library", libraryJsonFor (42) } }, true);
    const auto controller = make (makeLibrary());
    ASSERT_TRUE (controller->setInstallLocation (location()).success);
    const auto record = controller->getLibraryWithFiles();
    EXPECT_EQ (record.files.size(), 1u);
    // The reply supplies the files without displacing the location chosen before.
    EXPECT_EQ (record.installLocation, location());
    (void) controller->getLibraryWithFiles(); // has files now: no second request
    EXPECT_EQ (api.recorded(), std::vector<std::string> { "getLibrary 42" });
}

TEST_F (ControllerTest, DestructionLogsAndStopsTheRun)
{
    auto controller = running (makeLibrary());
    // Destroys the controller while its run is still waiting; returning from here requires the
    // run's thread to have been joined.
    controller.reset();
    EXPECT_TRUE (logs.contains (spdlog::level::info, "map 42:  controller shutting down"));
    const auto events = script.recorded();
    EXPECT_EQ (events[events.size() - 2], "stop");
    EXPECT_EQ (events.back(), "finished");
}

TEST_F (ControllerTest, WithoutARealRunStartingIsRefusedClearly)
{
    // makeDownloader is left unset, so the controller falls back to a run that can report a status
    // but refuses to start.
    kwcore::LibraryControllerServices services;
    services.contentDirs = registry;
    LibraryController controller (makeLibrary(), api, maker, settings, folders, services);
    ASSERT_TRUE (controller.setInstallLocation (location()).success);
    try
    {
        controller.startDownload (kwcore::downloadTypeFull);
        // Reached when no exception came; without it a start that was accepted would go unnoticed.
        FAIL() << "started";
    }
    catch (const std::logic_error& e)
    {
        EXPECT_STREQ (e.what(), kwcore::IdleLibraryDownloader::unavailableMessage);
    }
    controller.updateStatus();
    EXPECT_EQ (controller.getStatus().stage, LibraryDownloaderStatus::stageReady);
    EXPECT_EQ (controller.getStatus().totalBytes, 1000u);
    // The fallback run answers 0, unlike the 7 of the scripted one.
    EXPECT_EQ (controller.pauseDownload(), 0);
}
} // namespace

namespace
{
TEST_F (ControllerTest, RelocationRebuildsTheContentWarningsAtTheNewPlace)
{
    // One setting, giving the "samples" category a path relative to the library's location.
    api.settingsReply = reply ({ { "settings", nlohmann::json::array ({ { { "key", "samples" }, { "path", "Samples" } } }) } }, true);
    auto record = makeLibrary (42, true);
    // Without a category, or with a record that is not installed, a refresh would leave the
    // warnings empty.
    record.contentCategories = { "samples" };
    const auto controller = make (record);

    controller->relocate (location ("Moved"));

    const auto checks = controller->getLibrary().contentWarnings->get ("samples");
    // ASSERT rather than EXPECT here and for the size, because the lines after them read the list
    // and its first element.
    ASSERT_TRUE (checks.has_value());
    ASSERT_EQ (checks->size(), 1);
    // The setting's path is joined to the location itself, without the record's "Folder" in
    // between. Nothing was created there, so the entry shows that the check was made at the new
    // place, not that content was found.
    EXPECT_EQ ((*checks)[0].folder, location ("Moved").getChildFile ("Samples").getFullPathName());
    EXPECT_EQ (controller->getLibrary().installLocation, location ("Moved"));
}
} // namespace
