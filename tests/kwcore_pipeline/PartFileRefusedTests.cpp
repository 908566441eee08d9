/*
 * Runs the part download loop against part files that cannot be created and expects it to end with
 * an error that names the path and the system's reason, without waiting, changing source or asking
 * for the URL again. Each case builds its own refused path just before its run. The loop runs on a
 * second thread, so one that retries for too long can be stopped and reported.
 */
#include "LibraryDownloadSupport.h"

#include <Processes.h>
#include <SmallVolume.h>

#include <kwcore/tasks/DownloadParts.h>

#include <chrono>
#include <fstream>
#include <future>

using namespace std::chrono_literals;
using kwcore::Tasks::DownloadParts;
using kwcore::Tasks::TaskOutcome;

namespace
{
class PartFileRefusedTest : public kwtest::library::LibraryDownloadTest
{
};

TEST_F (PartFileRefusedTest, APartFileTheFileSystemRefusesEndsTheRunNamingIt)
{
    struct Case
    {
        const char* label;
        std::function<std::filesystem::path (const std::filesystem::path& folder)> partPath; ///< empty: skip the case
        const char* reason;
    };
    // Lives outside the table because the case returns only a path inside the volume, while the
    // volume itself has to last until the loop has ended.
    std::unique_ptr<kwtest::SmallVolume> readOnly;
    const Case cases[] = {
        { "name too long", [] (const std::filesystem::path& folder) { return folder / (std::string (300, 'p') + ".part"); },
          "File name too long" },
        { "read-only drive",
          [&] (const std::filesystem::path& folder) -> std::filesystem::path
          {
              readOnly = std::make_unique<kwtest::SmallVolume> (folder / "ro", "64k");
              // A failed mount and a failed remount both give the empty path that makes the run
              // below skip this case.
              if (! readOnly->isMounted()
                  || kwtest::runCommand ({ "mount", "-o", "remount,ro", readOnly->path().string() }).exitCode != 0)
                  return {};
              return readOnly->path() / "f1.1.part";
          },
          "Read-only file system" },
        { "a folder on the way is a file", [] (const std::filesystem::path& folder)
          {
              // The temporary stream closes at the end of this statement, so a regular file stands
              // where the path needs a folder.
              std::ofstream (folder / "plain") << "x";
              return folder / "plain" / "f1.1.part";
          },
          "Not a directory" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        kwtest::library::LogLines log;
        addLibrary ({ { 1000 } });
        auto parts = taskFiles().front().parts;
        const auto path = c.partPath (folder->path());
        if (path.empty())
        {
            std::cout << "skipping \"" << c.label << "\": this machine does not allow it\n";
            continue;
        }
        parts[0].path = juce::String (path.string());
        // Requests add up over the cases, so each case compares with its own starting count.
        const auto requestsBefore = partUrlRequests().size();

        DownloadParts loop (*client, maker, 2, 1ms);
        loop.add (parts);
        auto running = std::async (std::launch::async, [&] { return loop.start (mapId); });
        if (running.wait_for (120s) != std::future_status::ready)
        {
            // Without this stop, running.get() below would block for as long as the loop kept
            // retrying.
            loop.stop();
            ADD_FAILURE() << "the loop kept trying: " << log.all();
        }
        EXPECT_EQ (running.get(), TaskOutcome::error);
        EXPECT_NE (loop.errorMessage().find (path.string()), std::string::npos) << loop.errorMessage();
        EXPECT_NE (loop.errorMessage().find (c.reason), std::string::npos) << loop.errorMessage();
        EXPECT_EQ (log.count ("waiting"), 0) << log.all();
        EXPECT_EQ (log.count ("falling back to S3"), 0) << log.all();
        EXPECT_EQ (partUrlRequests().size(), requestsBefore + 1) << "asked once, never again";
        // Released only after running.get() has returned, when the loop no longer uses the volume.
        readOnly.reset();
    }
}
} // namespace
