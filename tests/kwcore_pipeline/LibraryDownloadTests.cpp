#include "LibraryDownloadSupport.h"
#include <Waiting.h>
#include <Skips.h>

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
        // Ten parts, 142842 bytes: the files have 50018, 70537, 12288 and 9999. The third has
        // parts one byte below and one above 4096.
        addLibrary ({ { 30000, 20011, 7 }, { 5000, 65536, 1 }, { 4096, 4095, 4097 }, { 9999 } });
    }

    TaskOutcome run (DownloadFiles& task, const std::vector<kwcore::Tasks::File>& files)
    {
        for (const auto& file : files)
            task.addFile (file);
        return task.start (mapId, juce::File (folder->path().string()));
    }

    // Builds the records at the moment of the call, so they take in whatever lies in the folder by
    // then.
    TaskOutcome run (DownloadFiles& task) { return run (task, taskFiles()); }

    void expectFilesComplete() const
    {
        for (size_t f = 0; f < 4; ++f)
            EXPECT_EQ (kwtest::readFile (inFolder ("f" + std::to_string (f + 1) + ".download")), fileBytes (f)) << "file " << f + 1;
    }

    // Starts before SetUp and lasts for the test, so a count on it covers every run so far.
    kwtest::library::LogLines log;
};

TEST_F (LibraryDownloadFilesTest, EveryFileIsDownloadedMergedAndVerified)
{
    // The 1ms shortens the waits between tries, so a test with retries stays quick; left out, they
    // are real seconds.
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
    // 3 + 3 + 3 + 1 parts, and each asked for once: no request is repeated when nothing fails.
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
    // Called after the run has returned, so a percentage sent late would land behind it in the
    // journal and fail the order check.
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
    // One percentage and the install start at least; it also keeps back() off an empty list.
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
    // The presence of the marker makes the run take parts of full size without a check.
    kwtest::writeBytes (inFolder ("checksum.config"), "");
    for (size_t f = 0; f < 3; ++f)
        for (size_t p = 0; p < 3; ++p)
        {
            const auto& part = record["files"][f]["parts"][p];
            kwtest::writeBytes (inFolder (part["temporary_filename"]), kwtest::library::partBytes (part["bytes"]));
        }
    auto tampered = kwtest::library::partBytes (9999);
    // One changed byte leaves the length at 9999, so the part passes as present and only the
    // checksum can tell.
    tampered[100] ^= 0x55;
    kwtest::writeBytes (inFolder ("f4.1.part"), tampered);

    DownloadFiles task (*client, maker, 2, 1ms);
    EXPECT_NE (run (task), TaskOutcome::error) << task.errorMessage();
    expectFilesComplete();
    // Only the tampered part was fetched again.
    for (const auto& [part, source] : partUrlRequests())
        EXPECT_EQ (part, partId (3, 0));
    // Without this the loop above would also pass on an empty list.
    EXPECT_EQ (partUrlRequests().size(), 1u);
    // Nine good parts and the tampered one, which is at first taken like the others. f4 has a
    // single part, so the check of the file finds the damage, and the part is fetched once more.
    EXPECT_EQ (log.count ("Part exists, no download required"), 10);
    EXPECT_EQ (log.count ("verify failed"), 1) << log.all();
    EXPECT_TRUE (std::filesystem::exists (inFolder ("checksum.config")));
}

TEST_F (LibraryDownloadFilesTest, MarkerDecidesWhichPartFilesAreTrusted)
{
    // The marker is only read (its presence, never its content) when the download starts, and the run
    // never removes it: the user deletes it to have the parts verified again.
    struct Case
    {
        const char* marker; ///< nullptr: none
        int trusted;        ///< part files taken without download or verification
    };
    // Nine parts lie on disk and one is short, which leaves 8 to trust; without a marker none is.
    for (const auto& c : { Case { "checksum.config", 8 }, Case { ".checksum.config", 8 }, Case { nullptr, 0 } })
    {
        SCOPED_TRACE (c.marker ? c.marker : "no marker");
        std::filesystem::remove_all (folder->path());
        std::filesystem::create_directories (folder->path());
        const std::string note = "Remove this file if you want to force a checksum on hard-drive";
        if (c.marker)
            kwtest::writeBytes (inFolder (c.marker), note);
        // Every part of the first three files lies there; one of them is short, so it is not trusted and
        // its rest is fetched.
        for (size_t f = 0; f < 3; ++f)
            for (size_t p = 0; p < 3; ++p)
            {
                const auto& part = record["files"][f]["parts"][p];
                auto bytes = kwtest::library::partBytes (part["bytes"]);
                // Keeps 32768 of the 65536 bytes of f2.2.part, a start that can be continued.
                if (f == 1 && p == 1)
                    bytes.resize (bytes.size() / 2);
                kwtest::writeBytes (inFolder (part["temporary_filename"]), bytes);
            }
        kwtest::library::LogLines lines;
        // The journal still holds the earlier cases, and each case uses the same part ids, so the
        // old requests are cut off below.
        const auto requestsBefore = partUrlRequests().size();

        DownloadFiles task (*client, maker, 2, 1ms);
        EXPECT_NE (run (task), TaskOutcome::error) << task.errorMessage();
        expectFilesComplete();
        EXPECT_EQ (lines.count ("Part exists, no download required"), c.trusted) << lines.all();
        // Untrusted whole parts are verified instead of fetched; the short part and file 4 are fetched.
        EXPECT_EQ (lines.count ("verifying complete"), 10 - c.trusted) << lines.all();
        auto requested = partUrlRequests();
        requested.erase (requested.begin(), requested.begin() + static_cast<std::ptrdiff_t> (requestsBefore));
        // The same in each case: the marker changes what is verified, not what is fetched. f2
        // comes before f4 because files go in id order.
        const std::vector<std::pair<uint64_t, int>> expected { { partId (1, 1), 10 }, { partId (3, 0), 10 } };
        EXPECT_EQ (requested, expected);
        if (c.marker)
        {
            EXPECT_EQ (kwtest::readFile (inFolder (c.marker)), note);
        }
    }
}

TEST_F (LibraryDownloadFilesTest, APartThatKeepsArrivingDamagedIsFetchedThreeTimesInAll)
{
    // Every mismatch deletes the part and fetches it again; the third mismatch ends the download.
    struct Case
    {
        int damagedDeliveries;
        bool completes;
    };
    // Both cases take three fetches: two damaged and one good, or three damaged and then the end.
    for (const auto& c : { Case { 2, true }, Case { 3, false } })
    {
        SCOPED_TRACE (c.damagedDeliveries);
        std::filesystem::remove_all (folder->path());
        std::filesystem::create_directories (folder->path());
        // Replaces the fixture's library, but the part keys stay the same, so fetches are counted
        // from here on.
        addLibrary ({ { 30000, 20011 } });
        const auto fetchesBefore = contentFetches().size();
        scriptContent ("cdn", key (0, 1), { { "body_size", 20011 }, { "corrupt_first", c.damagedDeliveries } });
        kwtest::library::LogLines lines;
        DownloadFiles task (*client, maker, 2, 1ms);
        const auto result = run (task);
        int fetches = 0;
        const auto fetched = contentFetches();
        // Counts the second part alone; the first is fetched too and would spoil the number.
        for (auto i = fetchesBefore; i < fetched.size(); ++i)
            fetches += fetched[i].find (key (0, 1)) != std::string::npos ? 1 : 0;
        EXPECT_EQ (fetches, 3);
        EXPECT_EQ (lines.count ("verifying failed, removing and starting again"), c.damagedDeliveries) << lines.all();
        if (c.completes)
        {
            EXPECT_NE (result, TaskOutcome::error) << task.errorMessage();
            EXPECT_EQ (kwtest::readFile (inFolder ("f1.download")), fileBytes (0));
        }
        else
        {
            EXPECT_EQ (result, TaskOutcome::error);
            EXPECT_NE (task.errorMessage().find ("did not match its checksum 3 times"), std::string::npos) << task.errorMessage();
            EXPECT_FALSE (std::filesystem::exists (inFolder ("f1.download")));
            EXPECT_EQ (kwtest::readFile (inFolder ("f1.1.part")), kwtest::library::partBytes (30000)); // the good part stays
        }
    }
}

TEST_F (LibraryDownloadFilesTest, ADamagedWholeFileIsFetchedAgainPartByPart)
{
    auto damaged = fileBytes (0);
    // Byte 40000 lies in the second part (30000 to 50010), but the file's checksum cannot tell
    // which part is wrong, so all three are fetched.
    damaged[40000] ^= 0x55;
    kwtest::writeBytes (inFolder ("f1.download"), damaged);
    for (size_t f = 1; f < 4; ++f)
        kwtest::writeBytes (inFolder ("f" + std::to_string (f + 1) + ".download"), fileBytes (f));
    DownloadFiles task (*client, maker, 2, 1ms);
    EXPECT_NE (run (task), TaskOutcome::error) << task.errorMessage();
    expectFilesComplete();
    // All parts of the file are counted, and fetched once each.
    EXPECT_EQ (log.count ("num parts to redownload - 3"), 1) << log.all();
    const std::vector<std::pair<uint64_t, int>> expected { { partId (0, 0), 10 }, { partId (0, 1), 10 }, { partId (0, 2), 10 } };
    EXPECT_EQ (partUrlRequests(), expected);
}

TEST_F (LibraryDownloadFilesTest, EmptyOrMalformedChecksumIsAnError)
{
    // Empty, too short, and 32 characters whose last one is no hex digit: the right length alone
    // must not be enough.
    for (const std::string bad : { "", "not-a-digest", "0123456789abcdef0123456789abcdeg" })
    {
        auto files = taskFiles();
        files[2].checksum = bad;
        DownloadFiles task (*client, maker, 2, 1ms);
        EXPECT_EQ (run (task, files), TaskOutcome::error) << "'" << bad << "'";
        EXPECT_NE (task.errorMessage().find ("is not an MD5 digest"), std::string::npos) << task.errorMessage();
    }
    // The bad checksum is on the third file, yet not even the first file's parts were asked for:
    // digests are checked before the download begins.
    EXPECT_TRUE (partUrlRequests().empty());
}

TEST_F (LibraryDownloadFilesTest, FileWhoseMergeNeverMatchesFailsAfterThreeTries)
{
    auto files = taskFiles();
    // A well-formed digest that the content does not have. The parts still match theirs, so each
    // try fails at the merged file.
    files[0].checksum = "0123456789abcdef0123456789abcdef";
    DownloadFiles task (*client, maker, 2, 1ms);
    EXPECT_EQ (run (task, files), TaskOutcome::error);
    EXPECT_EQ (log.count ("merging failed, starting again"), 3) << log.all();
    EXPECT_NE (task.errorMessage().find ("did not match its checksum after 3 tries"), std::string::npos) << task.errorMessage();
    EXPECT_FALSE (std::filesystem::exists (inFolder ("f1.download")));
}

TEST_F (LibraryDownloadFilesTest, StopMidDownloadReturnsPromptly)
{
    // Slows one part down so that the stop falls in the middle of it.
    scriptContent ("cdn", key (1, 1), { { "body_size", 65536 }, { "throttle", 20000 } });
    DownloadFiles task (*client, maker, 2, 1ms);
    // Declared after task, so if a check returns early its destructor waits for the run before
    // task goes away.
    auto running = std::async (std::launch::async, [&] { return run (task); });
    // The parts before the slow one make 55018 bytes, so 60100 is reached 5082 bytes into it.
    ASSERT_TRUE (kwtest::eventually ([&] { return task.progress().downloadedBytes >= 55100 + 5000; }));
    task.stop();
    // What may still run after the stop: the web requests under way and the last percentage notification.
    ASSERT_EQ (running.wait_for (60s), std::future_status::ready);
    EXPECT_EQ (running.get(), TaskOutcome::stopped);
    EXPECT_LT (task.progress().filesMerged, 4u);
    EXPECT_FALSE (std::filesystem::exists (inFolder ("f4.download")));
}

TEST_F (LibraryDownloadFilesTest, PauseBeforeAFileBeginsHoldsItsWorkUntilResume)
{
    // Paused while no part download, merge or check runs (the run pauses a download stage that has not
    // begun this way): no file may make progress until resume, and then every file completes.
    struct Case
    {
        const char* what;
        bool filesOnDisk; ///< whole files wait for their check, missing ones for their part download
    };
    for (const auto& c : { Case { "part download", false }, Case { "whole-file check", true } })
    {
        SCOPED_TRACE (c.what);
        std::filesystem::remove_all (folder->path());
        std::filesystem::create_directories (folder->path());
        if (c.filesOnDisk)
            for (size_t f = 0; f < 4; ++f)
                kwtest::writeBytes (inFolder ("f" + std::to_string (f + 1) + ".download"), fileBytes (f));
        const auto fetchesBefore = contentFetches().size();

        DownloadFiles task (*client, maker, 2, 1ms);
        task.pause();
        auto running = std::async (std::launch::async, [&] { return run (task); });
        // A timeout is the wanted result: the run has neither ended nor failed while paused.
        EXPECT_EQ (running.wait_for (500ms), std::future_status::timeout);
        EXPECT_EQ (contentFetches().size(), fetchesBefore);
        const auto held = task.progress();
        // Whole files on disk count as downloaded from the start, but as merged only after their
        // check, which the pause holds back.
        EXPECT_EQ (held.downloadedBytes, c.filesOnDisk ? held.totalBytes : 0u);
        EXPECT_EQ (held.mergedBytes, 0u);
        EXPECT_EQ (held.filesMerged, 0u);

        task.resume();
        ASSERT_EQ (running.wait_for (120s), std::future_status::ready);
        EXPECT_NE (running.get(), TaskOutcome::error) << task.errorMessage();
        EXPECT_EQ (task.progress().filesMerged, 4u);
        expectFilesComplete();
    }
}

TEST_F (LibraryDownloadFilesTest, PartsOnlyModeKeepsThePartFiles)
{
    // The run names each file after its first part in this mode.
    auto libraryFiles = this->libraryFiles();
    std::vector<kwcore::Tasks::File> files;
    for (auto file : libraryFiles)
    {
        // The destination becomes f1.1.part and so on, so no separate merged file is made.
        file.temporary_filename = file.parts.front().temporary_filename;
        files.emplace_back (file, juce::File (folder->path().string()));
    }
    DownloadFiles task (*client, maker, 2, 1ms);
    task.setPartsOnly (true);
    EXPECT_NE (run (task, files), TaskOutcome::error) << task.errorMessage();
    // Files count as merged in this mode too, although nothing is joined, so progress still
    // reaches the end.
    EXPECT_EQ (task.progress().filesMerged, 4u);
    for (size_t f = 0; f < 4; ++f)
        for (const auto& part : record["files"][f]["parts"])
            EXPECT_EQ (kwtest::readFile (inFolder (part["temporary_filename"])), kwtest::library::partBytes (part["bytes"]));
    for (size_t f = 0; f < 4; ++f)
        EXPECT_FALSE (std::filesystem::exists (inFolder ("f" + std::to_string (f + 1) + ".download")));
    // A first part cannot match the checksum of a file with three parts, so a whole-file
    // comparison would show here as a failure.
    EXPECT_EQ (log.count ("verify failed"), 0);
}
} // namespace

namespace
{
/** An install folder on a small file system of its own (tmpfs), so that writes really run out of room. */
class FullDriveTest : public kwtest::library::LibraryDownloadTest
{
protected:
    void mountSmallVolume (const std::string& size)
    {
        volume = folder->path() / "volume";
        // Does nothing when the folder is there from an earlier case.
        std::filesystem::create_directory (volume);
        const auto mounted = kwtest::runCommand ({ "mount", "-t", "tmpfs", "-o", "size=" + size, "tmpfs", volume.string() });
        // The skip leaves this helper but not the test, so the caller has to look at IsSkipped()
        // next.
        if (mounted.exitCode != 0)
            KW_SKIP_GROUP ("mounts", "cannot mount a small file system here: " + mounted.output);
        // Set after success alone, so TearDown does not unmount what was never mounted.
        isMounted = true;
    }

    void TearDown() override
    {
        // Runs before the members are destroyed, so the volume is detached when the TempDir around
        // it goes. The -l detaches it even if a file in it is still open.
        if (isMounted)
            kwtest::runCommand ({ "umount", "-l", volume.string() });
        LibraryDownloadTest::TearDown();
    }

    std::filesystem::path volume;
    bool isMounted = false;
};

TEST_F (FullDriveTest, NoRoomForPartsOrMergeEndsTheDownloadWithoutRetrying)
{
    // One file of three 100000-byte parts: 75 pages of parts, 74 more for the merged file.
    struct Case
    {
        const char* size;
        bool partsFit;
    };
    // With pages of 4096 bytes, 400k is 100 pages: the parts fit and 25 are left for a merge that
    // needs 74. 200k is 50, so the third part finds no room.
    for (const auto& c : { Case { "400k", true }, Case { "200k", false } })
    {
        SCOPED_TRACE (c.size);
        kwtest::library::LogLines log;
        mountSmallVolume (c.size);
        if (IsSkipped())
            return;
        addLibrary ({ { 100000, 100000, 100000 } });
        DownloadFiles task (*client, maker, 2); // real seconds: a retry would show as a 5 s wait
        // taskFiles() would point at folder, so the records are built for the volume here.
        for (const auto& file : libraryFiles())
            task.addFile (kwcore::Tasks::File (file, juce::File (volume.string())));

        auto running = std::async (std::launch::async, [&] { return task.start (mapId, juce::File (volume.string())); });
        ASSERT_EQ (running.wait_for (60s), std::future_status::ready) << log.all();
        EXPECT_EQ (running.get(), TaskOutcome::error);
        EXPECT_EQ (task.errorMessage(), "ran out of space on download drive");
        EXPECT_EQ (log.count ("merging failed, starting again"), 0) << log.all();
        // Unlike a damaged part, a full drive is not tried again.
        EXPECT_EQ (log.count ("waiting 5 seconds"), 0) << log.all();
        // Nothing downloaded is lost: the parts that fitted stay; a partly merged file does not.
        EXPECT_FALSE (std::filesystem::exists (volume / "f1.download"));
        if (c.partsFit)
        {
            EXPECT_NE (log.find ("merging parts into"), -1);
            for (const char* part : { "f1.1.part", "f1.2.part", "f1.3.part" })
                EXPECT_EQ (kwtest::readFile (volume / part), kwtest::library::partBytes (100000)) << part;
        }
        else
        {
            EXPECT_EQ (log.find ("merging parts into"), -1);
            EXPECT_EQ (kwtest::readFile (volume / "f1.1.part"), kwtest::library::partBytes (100000));
        }
        // Unmounted here so the next case gets a volume of its own size; clearing the flag keeps
        // TearDown from doing it twice.
        kwtest::runCommand ({ "umount", "-l", volume.string() });
        isMounted = false;
    }
}
} // namespace

namespace
{
/** Two files; the first file's last part stalls after its first bytes on its first fetch and stays open,
    so that the URL of the second file's first part is asked for while it runs. */
class NextFilePartUrlTest : public kwtest::library::LibraryDownloadTest
{
protected:
    void SetUp() override
    {
        LibraryDownloadTest::SetUp();
        if (IsSkipped())
            return;
        addLibrary ({ { 70000, 30000 }, { 12345, 4096 } });
        // The part sends 1000 of 30000 bytes and then hangs. This holds for one fetch, so the
        // fetch after the stop or pause goes through.
        scriptContent ("cdn", key (0, 1), { { "body_size", 30000 }, { "stall_after", 1000 }, { "first", 1 } });
    }

    TaskOutcome run (DownloadFiles& task)
    {
        for (const auto& file : taskFiles())
            task.addFile (file);
        return task.start (mapId, juce::File (folder->path().string()));
    }

    size_t urlRequestsFor (uint64_t part) const
    {
        const auto list = partUrlRequests();
        return static_cast<size_t> (std::count (list.begin(), list.end(), std::pair<uint64_t, int> { part, 10 }));
    }

    size_t fetchesOf (const std::string& partKey) const
    {
        const auto list = contentFetches();
        return static_cast<size_t> (std::count_if (list.begin(), list.end(), [&] (const auto& p) { return p.find (partKey) != std::string::npos; }));
    }

    // A failed ASSERT leaves the test while the transfer still hangs. The guard is declared after
    // running, so it is destroyed first and stops the task before the future's destructor waits
    // for it.
    struct StopOnExit
    {
        DownloadFiles& task;
        ~StopOnExit() { task.stop(); }
    };

    kwtest::library::LogLines log;
};

TEST_F (NextFilePartUrlTest, TheNextFilesFirstPartUrlIsAskedWhileTheLastPartTransfersAndDroppedByAStopOrPause)
{
    for (const bool byStop : { true, false })
    {
        SCOPED_TRACE (byStop ? "stop" : "pause");
        std::filesystem::remove_all (folder->path());
        std::filesystem::create_directories (folder->path());
        const auto asksBefore = urlRequestsFor (partId (1, 0));
        const auto fetchesBefore = fetchesOf (key (1, 0));
        // The fetch in the stop case used up the script from SetUp, so the pause case needs a new
        // one.
        if (! byStop)
            scriptContent ("cdn", key (0, 1), { { "body_size", 30000 }, { "stall_after", 1000 }, { "first", 1 } });

        DownloadFiles task (*client, maker, 2, 1ms);
        auto running = std::async (std::launch::async, [&] { return run (task); });
        const StopOnExit stopOnExit { task };
        ASSERT_TRUE (kwtest::eventually ([&] { return urlRequestsFor (partId (1, 0)) == asksBefore + 1; })) << log.all();
        EXPECT_EQ (task.progress().filesDownloaded, 0u) << "asked while the first file's last part arrives";
        // The first file has 100000 bytes, of which 70000 and 1000 can have come by now.
        EXPECT_LT (task.progress().downloadedBytes, 100000u);
        // Asked for but not fetched: the URL waits for the part's turn.
        EXPECT_EQ (fetchesOf (key (1, 0)), fetchesBefore);

        if (byStop)
        {
            task.stop();
            ASSERT_EQ (running.wait_for (60s), std::future_status::ready);
            EXPECT_EQ (running.get(), TaskOutcome::stopped);
            EXPECT_EQ (fetchesOf (key (1, 0)), fetchesBefore) << "a URL asked ahead is not used after a stop";
            // A new task goes on in the same folder with what the stopped one left.
            DownloadFiles again (*client, maker, 2, 1ms);
            EXPECT_NE (run (again), TaskOutcome::error) << again.errorMessage();
        }
        else
        {
            task.pause();
            // Waits until the run has acted on the pause; resuming earlier could undo it before it
            // took effect.
            ASSERT_TRUE (kwtest::eventually ([&] { return log.count ("download was paused") > 0; })) << log.all();
            task.resume();
            ASSERT_EQ (running.wait_for (60s), std::future_status::ready);
            EXPECT_NE (running.get(), TaskOutcome::error) << task.errorMessage();
        }

        for (size_t f = 0; f < 2; ++f)
            EXPECT_EQ (kwtest::readFile (inFolder ("f" + std::to_string (f + 1) + ".download")), fileBytes (f)) << "file " << f + 1;
        EXPECT_EQ (urlRequestsFor (partId (1, 0)), asksBefore + 2) << "asked ahead, and again after the " << (byStop ? "stop" : "pause");
        // Two URLs but one fetch: the first URL was thrown away unused.
        EXPECT_EQ (fetchesOf (key (1, 0)), fetchesBefore + 1);
        EXPECT_EQ (log.count ("download failed"), 0) << log.all();
    }
    // The answer asked ahead is judged and logged when the part's turn comes, after the first file's lines.
    const auto secondFirst = "part " + std::to_string (partId (1, 0)) + ": ";
    // find gives the first match of the whole test. The stopped run never finished the first file,
    // so a line written when the URL was asked ahead would stand before the finished line and fail
    // this.
    EXPECT_LT (log.find ("finished downloading parts for"), log.find (secondFirst + "requesting CloudFront URL from API"));
    EXPECT_LT (log.find (secondFirst + "requesting CloudFront URL from API"), log.find (secondFirst + "downloading from CloudFront"));
}
} // namespace
