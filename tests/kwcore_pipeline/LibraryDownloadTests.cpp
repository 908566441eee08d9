#include "LibraryDownloadSupport.h"

#include <kwcore/tasks/DownloadFiles.h>
#include <kwcore/tasks/LibraryApiNotifier.h>

#include <chrono>
#include <future>
#include <map>
#include <thread>

using namespace std::chrono_literals;
using kwcore::Tasks::DownloadFiles;
using kwcore::Tasks::TaskOutcome;

namespace
{
/** A library of three 3-part files and one single-part file, with sizes that differ per part. */
class LibraryDownloadFilesTest : public kwtest::library::LibraryDownloadTest
{
protected:
    void SetUp() override
    {
        LibraryDownloadTest::SetUp();
        if (IsSkipped())
            return;
        addLibrary ({ { 30000, 20011, 7 }, { 5000, 65536, 1 }, { 4096, 4095, 4097 }, { 9999 } });
    }

    TaskOutcome run (DownloadFiles& task, const std::vector<kwcore::Tasks::File>& files)
    {
        for (const auto& file : files)
            task.addFile (file);
        return task.start (mapId, juce::File (folder->path().string()));
    }

    TaskOutcome run (DownloadFiles& task) { return run (task, taskFiles()); }

    void expectFilesComplete() const
    {
        for (size_t f = 0; f < 4; ++f)
            EXPECT_EQ (kwtest::readFile (inFolder ("f" + std::to_string (f + 1) + ".download")), fileBytes (f)) << "file " << f + 1;
    }

    kwtest::library::LogLines log;
};

TEST_F (LibraryDownloadFilesTest, EveryFileIsDownloadedMergedAndVerified)
{
    DownloadFiles task (*client, maker, 2, 1ms);
    const auto result = run (task);
    EXPECT_NE (result, TaskOutcome::error) << task.errorMessage();
    expectFilesComplete();
    for (const auto& entry : std::filesystem::directory_iterator (folder->path()))
        EXPECT_NE (entry.path().extension(), ".part") << entry.path();

    std::map<uint64_t, int> perPart;
    for (const auto& [part, source] : partUrlRequests())
    {
        ++perPart[part];
        EXPECT_EQ (source, 10);
    }
    EXPECT_EQ (perPart.size(), 10u);
    for (const auto& [part, count] : perPart)
        EXPECT_EQ (count, 1) << "part " << part;

    const auto progress = task.progress();
    EXPECT_EQ (progress.fileCount, 4u);
    EXPECT_EQ (progress.filesMerged, 4u);
    EXPECT_EQ (progress.mergedBytes, progress.totalBytes);

    // The last percentage reached the service before the run announces the install.
    kwcore::Tasks::LibraryApiNotifier notifier (*client);
    notifier.setMapId (mapId);
    notifier.installStarted();
    std::vector<std::string> names;
    uint64_t lastPercentage = 0;
    for (const auto& entry : requests())
    {
        const auto name = entry.value ("request", "");
        if (name == "updateLibraryDownloadPercentage")
            lastPercentage = entry["data"]["percentage"];
        if (name == "updateLibraryDownloadPercentage" || name == "startLibraryInstall")
            names.push_back (name);
    }
    ASSERT_GE (names.size(), 2u);
    EXPECT_EQ (names.back(), "startLibraryInstall");
    EXPECT_EQ (lastPercentage, 100u);
}

TEST_F (LibraryDownloadFilesTest, FilesAlreadyCompleteAreOnlyVerified)
{
    for (size_t f = 0; f < 4; ++f)
        kwtest::writeBytes (inFolder ("f" + std::to_string (f + 1) + ".download"), fileBytes (f));
    kwtest::writeBytes (inFolder ("f1.1.part"), "leftover");
    DownloadFiles task (*client, maker, 2, 1ms);
    EXPECT_NE (run (task), TaskOutcome::error) << task.errorMessage();
    EXPECT_TRUE (partUrlRequests().empty());
    EXPECT_EQ (log.count ("verify succeeded"), 4);
    EXPECT_FALSE (std::filesystem::exists (inFolder ("f1.1.part")));
    expectFilesComplete();
}

TEST_F (LibraryDownloadFilesTest, MarkerTrustsPartsButATamperedSinglePartFileIsRejected)
{
    kwtest::writeBytes (inFolder ("checksum.config"), "");
    for (size_t f = 0; f < 3; ++f)
        for (size_t p = 0; p < 3; ++p)
        {
            const auto& part = record["files"][f]["parts"][p];
            kwtest::writeBytes (inFolder (part["temporary_filename"]), kwtest::library::partBytes (part["bytes"]));
        }
    auto tampered = kwtest::library::partBytes (9999);
    tampered[100] ^= 0x55;
    kwtest::writeBytes (inFolder ("f4.1.part"), tampered);

    DownloadFiles task (*client, maker, 2, 1ms);
    EXPECT_NE (run (task), TaskOutcome::error) << task.errorMessage();
    expectFilesComplete();
    // Only the tampered part was fetched again.
    for (const auto& [part, source] : partUrlRequests())
        EXPECT_EQ (part, partId (3, 0));
    EXPECT_EQ (partUrlRequests().size(), 1u);
    EXPECT_EQ (log.count ("Part exists, no download required"), 10);
    EXPECT_EQ (log.count ("verify failed"), 1) << log.all();
    EXPECT_TRUE (std::filesystem::exists (inFolder ("checksum.config")));
}

TEST_F (LibraryDownloadFilesTest, EmptyOrMalformedChecksumIsAnError)
{
    for (const std::string bad : { "", "not-a-digest", "0123456789abcdef0123456789abcdeg" })
    {
        auto files = taskFiles();
        files[2].checksum = bad;
        DownloadFiles task (*client, maker, 2, 1ms);
        EXPECT_EQ (run (task, files), TaskOutcome::error) << "'" << bad << "'";
        EXPECT_NE (task.errorMessage().find ("is not an MD5 digest"), std::string::npos) << task.errorMessage();
    }
    EXPECT_TRUE (partUrlRequests().empty());
}

TEST_F (LibraryDownloadFilesTest, FileWhoseMergeNeverMatchesFailsAfterThreeTries)
{
    auto files = taskFiles();
    files[0].checksum = "0123456789abcdef0123456789abcdef";
    DownloadFiles task (*client, maker, 2, 1ms);
    EXPECT_EQ (run (task, files), TaskOutcome::error);
    EXPECT_EQ (log.count ("merging failed, starting again"), 3) << log.all();
    EXPECT_NE (task.errorMessage().find ("did not match its checksum after 3 tries"), std::string::npos) << task.errorMessage();
    EXPECT_FALSE (std::filesystem::exists (inFolder ("f1.download")));
}

TEST_F (LibraryDownloadFilesTest, StopMidDownloadReturnsPromptly)
{
    scriptContent ("cdn", key (1, 1), { { "body_size", 65536 }, { "throttle", 20000 } });
    DownloadFiles task (*client, maker, 2, 1ms);
    auto running = std::async (std::launch::async, [&] { return run (task); });
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (task.progress().downloadedBytes < 55100 + 5000 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (5ms);
    const auto stopAt = std::chrono::steady_clock::now();
    task.stop();
    ASSERT_EQ (running.wait_for (5s), std::future_status::ready);
    EXPECT_EQ (running.get(), TaskOutcome::stopped);
    EXPECT_LT (std::chrono::steady_clock::now() - stopAt, 3s);
    EXPECT_LT (task.progress().filesMerged, 4u);
    EXPECT_FALSE (std::filesystem::exists (inFolder ("f4.download")));
}

TEST_F (LibraryDownloadFilesTest, PartsOnlyModeKeepsThePartFiles)
{
    // The run names each file after its first part in this mode.
    auto libraryFiles = this->libraryFiles();
    std::vector<kwcore::Tasks::File> files;
    for (auto file : libraryFiles)
    {
        file.temporary_filename = file.parts.front().temporary_filename;
        files.emplace_back (file, juce::File (folder->path().string()));
    }
    DownloadFiles task (*client, maker, 2, 1ms);
    task.setPartsOnly (true);
    EXPECT_NE (run (task, files), TaskOutcome::error) << task.errorMessage();
    EXPECT_EQ (task.progress().filesMerged, 4u);
    for (size_t f = 0; f < 4; ++f)
        for (const auto& part : record["files"][f]["parts"])
            EXPECT_EQ (kwtest::readFile (inFolder (part["temporary_filename"])), kwtest::library::partBytes (part["bytes"]));
    for (size_t f = 0; f < 4; ++f)
        EXPECT_FALSE (std::filesystem::exists (inFolder ("f" + std::to_string (f + 1) + ".download")));
    EXPECT_EQ (log.count ("verify failed"), 0);
}
} // namespace
