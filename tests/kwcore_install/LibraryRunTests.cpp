#include "LibraryDownloadSupport.h"

#include <kwcore/properties/SharedPropertiesFile.h>
#include <kwcore/tasks/ThreadedLibraryDownloader.h>

#include <platform/FileContentDirRegistry.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

using namespace kwcore;
namespace fs = std::filesystem;

namespace
{
class LibraryRunTest : public kwtest::library::LibraryDownloadTest
{
protected:
    Tasks::DownloadAndInstallLibrary::Options options()
    {
        Tasks::DownloadAndInstallLibrary::Options o;
        o.install.sharedPropertiesFile = juce::File ((folder->path() / "settings/Vestrane.properties").string());
        o.install.contentDirs = std::make_shared<plat::FileContentDirRegistry> (folder->path() / "settings/nks.json");
        o.secondLength = std::chrono::milliseconds (20);
        return o;
    }

    /** The run's record: the stand-in's library without its files (the run asks for them). */
    OwnedLibrary runRecord() const
    {
        OwnedLibrary library;
        library.product_id = 777;
        library.download_library_map_id = mapId;
        library.installation_folder = "Test";
        library.tandrel_settings_key = "TestKey";
        library.installLocation = juce::File ((folder->path() / "Location").string());
        return library;
    }

    /** Serves this test's library as a whole "getLibrary" record (the stand-in's test record lacks the
        library fields that the catalogue's libraries have). */
    void serveFullRecord()
    {
        std::ifstream in (std::string (KW_SOURCE_ROOT) + "/tools/standin/catalogue.json");
        auto full = nlohmann::json::parse (in)["libraries"][0];
        for (auto it = full.begin(); it != full.end();)
            it = it.key().rfind ("standin_", 0) == 0 ? full.erase (it) : std::next (it);
        for (const auto& [k, v] : record.items())
            full[k] = v;
        script ("getLibrary", { { "reply", { { "status", true }, { "library", full } } } });
    }

    std::unique_ptr<ThreadedLibraryDownloader> makeRun()
    {
        if (! record.is_null())
            serveFullRecord();
        return std::make_unique<ThreadedLibraryDownloader> (*client, maker, appData, 123456, options());
    }

    /** Waits (bounded) until the run has called its finished notification. */
    static bool waitForEnd (std::atomic<bool>& finished, std::chrono::seconds limit = std::chrono::seconds (60))
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (! finished && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        return finished;
    }

    std::vector<std::string> requestNames() const
    {
        std::vector<std::string> names;
        for (const auto& entry : requests())
        {
            const std::string name = entry.value ("request", "");
            if (name != "login" && (names.empty() || names.back() != name))
                names.push_back (name);
        }
        return names;
    }

    fs::path installed (const std::string& name) const { return folder->path() / "Location/Test/Samples" / name; }
};
} // namespace

TEST_F (LibraryRunTest, ANeverStartedRunShowsTheDefaultSize)
{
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
    ASSERT_GE (names.size(), 5u);
    EXPECT_EQ (std::vector<std::string> (names.begin(), names.begin() + 3), expected);
    EXPECT_EQ (names[names.size() - 2], "startLibraryInstall");
    EXPECT_EQ (names.back(), "finishLibraryInstall");
    const auto all = requests();
    EXPECT_EQ (all.back()["data"]["install_location"], (folder->path() / "Location").string());
    for (const auto& entry : all)
        if (entry.value ("request", "") == "startLibraryDownload")
            EXPECT_EQ (entry["data"]["is_full_download"], 1);
}

TEST_F (LibraryRunTest, StopDuringTheDownloadInstallsNothing)
{
    if (IsSkipped())
        return;
    addLibrary ({ { 200000 } });
    scriptContent ("cdn", key (0, 0), { { "body_size", 200000 }, { "throttle", 20000 } });
    auto run = makeRun();
    std::atomic<bool> finished { false };
    run->finishedNotification = [&finished] { finished = true; };
    run->start (runRecord(), 0);
    for (int i = 0; i < 500 && run->getStatus().stage != 5; ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    std::this_thread::sleep_for (std::chrono::milliseconds (300));
    run->stop();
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
    appData.setAdminValue ("download_parts_only", "true");
    addLibrary ({ { 200000 } });
    scriptContent ("cdn", key (0, 0), { { "body_size", 200000 }, { "throttle", 20000 } });
    auto run = makeRun();
    std::atomic<bool> finished { false };
    run->finishedNotification = [&finished] { finished = true; };
    run->start (runRecord(), 0);
    for (int i = 0; i < 500 && run->getStatus().stage != 5; ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    std::this_thread::sleep_for (std::chrono::milliseconds (300));
    run->stop();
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
    EXPECT_EQ (run->getStatus().runState, 0);
}

TEST_F (LibraryRunTest, AFailedFileListEndsTheRunAsFailed)
{
    if (IsSkipped())
        return;
    addLibrary ({ { 1000 } });
    auto run = makeRun();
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
