/*
 * Runs Download, which brings one file on disk up to an expected size, against a scripted HTTP
 * server. Each test scripts a path, calls run() and then compares four things: the outcome, the
 * file's bytes, the requests in the server's journal and the log lines. The journal shows whether
 * a transfer resumed, through its Range header, or was not needed at all. Tests of pause and stop
 * call run() on a second thread and wait for bytes or for the paused state before the next step,
 * while the disk error tests make the destination unwritable in three different ways.
 */
#include "TransferTestSupport.h"
#include <Skips.h>
#include <Waiting.h>

#include <kwcore/http/ResumableDownloader.h>
#include <kwcore/tasks/Download.h>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using kwcore::Http::Outcome;
using kwcore::Tasks::Download;
using kwtest::StandIn;
namespace fs = std::filesystem;

namespace
{
// Both the scripted body size and the expected size passed to run(); generatedBytes (0,
// resourceSize) is the content the server is expected to send.
constexpr std::size_t resourceSize = 5000;
const std::string prefix = "part 7: ";

/** One part transfer into a private folder, over a transport choice. */
struct PartTransfer
{
    // Members are built in the order they are declared, whatever the order here: file needs dir,
    // and download needs maker. On destruction the download goes first and the folder last.
    explicit PartTransfer (int32_t choice = 1) : maker (kwtest::makeMaker (choice)), download (maker) {}

    // The destination is read at the time of the call, so a test may point file somewhere else
    // first.
    Outcome run (const std::string& path, uint64_t expected)
    {
        return download.run (StandIn::get().url ("http", path), juce::File (file.string()), expected, prefix);
    }

    std::string content() const { return kwtest::readFile (file); }
    nlohmann::json journal (const std::string& path) const { return StandIn::get().journal (path, "http"); }

    kwtest::TempDir dir { "kwdownload" };
    fs::path file = dir / "file.part";
    kwcore::HttpMaker maker;
    Download download;
};

// The ASSERT macros need a function that returns void. On a timeout the return leaves just this
// helper, while the failure is recorded for the calling test.
void waitFor (const std::function<bool()>& condition)
{
    ASSERT_TRUE (kwtest::eventually (condition));
}
} // namespace

TEST (Download, AWholeFileOnDiskIsNotFetchedAgain)
{
    kwtest::LogCapture log;
    const auto path = kwtest::testPath ("/res");
    StandIn::get().script (path, { { "body_size", resourceSize } });
    PartTransfer transfer;
    kwtest::writeBytes (transfer.file, kwtest::generatedBytes (0, resourceSize));

    const auto outcome = transfer.run (path, resourceSize);
    EXPECT_TRUE (outcome.isCompleted());
    // No request is made, so this 200 comes from the download itself and not from a server.
    // Callers can treat a file that was already there like one just fetched.
    EXPECT_EQ (outcome.status(), 200);
    EXPECT_TRUE (transfer.journal (path).empty());
    EXPECT_EQ (log.count (prefix + " file already downloaded and file sizes match"), 1);
}

// The folder "sub" does not exist yet and the path is not scripted: run() has to create both the
// folder and the empty file by itself.
TEST (Download, NoFileAndNothingExpectedMakesAnEmptyFile)
{
    PartTransfer transfer;
    transfer.file = transfer.dir / "sub" / "empty.part";
    const auto outcome = transfer.run (kwtest::testPath ("/none"), 0);
    EXPECT_TRUE (outcome.isCompleted());
    EXPECT_EQ (outcome.status(), 200);
    ASSERT_TRUE (fs::exists (transfer.file));
    EXPECT_EQ (fs::file_size (transfer.file), 0u);
}

// A starting state of the file and what must follow from it. The ranges hold one entry for each
// expected request, in order, with an empty string for a request without a Range header.
struct DiskCase
{
    const char* name;
    std::size_t onDisk;
    bool ignoreRange;
    int32_t choice;
    std::vector<std::string> ranges;
    const char* logLine;
};

class DiskDecision : public ::testing::TestWithParam<DiskCase>
{
};

TEST_P (DiskDecision, TheFileEndsEqualToTheResource)
{
    const auto& c = GetParam();
    kwtest::LogCapture log;
    const auto path = kwtest::testPath ("/res");
    nlohmann::json behaviour { { "body_size", resourceSize } };
    if (c.ignoreRange)
        behaviour["ignore_range"] = true;
    StandIn::get().script (path, behaviour);
    PartTransfer transfer (c.choice);
    // A prefix of the resource, or the whole resource and one byte more.
    auto bytes = kwtest::generatedBytes (0, std::min (c.onDisk, resourceSize));
    bytes.resize (c.onDisk, 'x');
    // With zero bytes no file is written at all, because an absent file and an empty one are
    // different starting states and the first case expects the log line for an absent one.
    if (c.onDisk > 0)
        kwtest::writeBytes (transfer.file, bytes);

    const auto outcome = transfer.run (path, resourceSize);
    ASSERT_TRUE (outcome.isCompleted()) << outcome.message();
    EXPECT_EQ (transfer.content(), kwtest::generatedBytes (0, resourceSize));
    EXPECT_EQ (transfer.download.bytesOnDisk(), resourceSize);
    // The list is compared whole, so an extra request fails the test as much as a wrong range
    // does.
    EXPECT_EQ (kwtest::rangesOf (transfer.journal (path)), c.ranges);
    EXPECT_EQ (log.count (c.logLine), 1) << log.text();
}

// With 1000 of 5000 bytes present the request asks for bytes=1000-. When the server ignores that
// and sends the whole body, the download has to drop the prefix and ask again without a range,
// hence two requests; this is repeated for each of the three transports. A file of 5001 bytes
// cannot be a prefix of the resource, so it is fetched anew with a single request.
INSTANTIATE_TEST_SUITE_P (
    Download, DiskDecision,
    ::testing::Values (DiskCase { "nothing", 0, false, 1, { "" }, "Local file does not exist" },
                       DiskCase { "partial", 1000, false, 1, { "bytes=1000-" }, "Local file exists with size 1000" },
                       DiskCase { "oneByteTooLong", resourceSize + 1, false, 1, { "" }, "downloaded too much, starting again" },
                       DiskCase { "rangeIgnoredCurl", 1000, true, 1, { "bytes=1000-", "" }, "did not resume at byte 1000, starting again" },
                       DiskCase { "rangeIgnoredStream", 1000, true, 2, { "bytes=1000-", "" }, "did not resume at byte 1000, starting again" },
                       DiskCase { "rangeIgnoredAsio", 1000, true, 3, { "bytes=1000-", "" }, "did not resume at byte 1000, starting again" }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (Download, ProgressIsLoggedOncePerTenMebibytes)
{
    kwtest::LogCapture log;
    const auto path = kwtest::testPath ("/big");
    // 25 MiB passes the marks at 10 and 20 MiB, which gives two progress lines; the last 5 MiB add
    // none.
    const std::size_t size = 25u << 20;
    StandIn::get().script (path, { { "body_size", size } });
    PartTransfer transfer (3);
    const auto outcome = transfer.run (path, size);
    ASSERT_TRUE (outcome.isCompleted()) << outcome.message();
    EXPECT_EQ (log.count ("download progressing ("), 2);
    EXPECT_EQ (fs::file_size (transfer.file), size);
}

TEST (Download, PauseEndsTheTransferAndResumeContinuesFromTheDisk)
{
    kwtest::LogCapture log;
    const auto path = kwtest::testPath ("/slow");
    const std::size_t size = 200000;
    // The throttle is in bytes per second, so the body takes about two seconds and leaves time to
    // pause in the middle.
    StandIn::get().script (path, { { "body_size", size }, { "throttle", 100000 } });
    PartTransfer transfer (1);
    Outcome outcome;
    std::thread runner ([&] { outcome = transfer.run (path, size); });

    // Without a byte on disk the second request would have no offset to resume from, and the range
    // check below needs one.
    waitFor ([&] { return transfer.download.bytesOnDisk() > 0; });
    transfer.download.pause();
    waitFor ([&] { return transfer.download.isPaused(); });
    // Pausing ends the transfer instead of holding the connection, so the file must be complete up
    // to the counted byte by the time isPaused() is true. Its size becomes the offset of the next
    // request.
    const auto onDisk = fs::file_size (transfer.file);
    EXPECT_EQ (onDisk, transfer.download.bytesOnDisk()) << "every counted byte is in the file";
    transfer.download.resume();
    // The outcome is written by the runner thread, so it is read only after the join.
    runner.join();

    ASSERT_TRUE (outcome.isCompleted()) << outcome.message();
    EXPECT_EQ (transfer.content(), kwtest::generatedBytes (0, size));
    EXPECT_EQ (log.count ("download was paused"), 1);
    EXPECT_EQ (log.count ("Local file exists with size " + std::to_string (onDisk)), 1);
    EXPECT_EQ (kwtest::rangesOf (transfer.journal (path)), (std::vector<std::string> { "", "bytes=" + std::to_string (onDisk) + "-" }));
}

TEST (Download, StopWhilePausedEndsTheRunAsStopped)
{
    kwtest::LogCapture log;
    const auto path = kwtest::testPath ("/slow");
    StandIn::get().script (path, { { "body_size", 200000 }, { "throttle", 50000 } });
    PartTransfer transfer (3);
    Outcome outcome;
    std::thread runner ([&] { outcome = transfer.run (path, 200000); });

    waitFor ([&] { return transfer.download.bytesOnDisk() > 0; });
    transfer.download.pause();
    waitFor ([&] { return transfer.download.isPaused(); });
    // A paused run cannot stop directly: it is first resumed and then stopped, as the log line
    // says. That gives two "download stopped or paused" lines, one for the pause and one for the
    // stop, but a single journal entry, because the resumed transfer ends before it sends a
    // request.
    transfer.download.stop();
    runner.join();

    EXPECT_TRUE (outcome.isStopped());
    EXPECT_EQ (log.count ("stopping while paused, will resume and then stop"), 1);
    EXPECT_EQ (log.count ("download stopped or paused"), 2) << log.text();
    EXPECT_EQ (transfer.journal (path).size(), 1u);
}

TEST (Download, APauseOrStopBetweenTransfersIsNotForgotten)
{
    const auto path = kwtest::testPath ("/res");
    StandIn::get().script (path, { { "body_size", resourceSize } });

    {
        // The stop arrives while the run looks at the disk, before its transfer starts.
        PartTransfer transfer (1);
        bool first = true;
        // The first progress callback comes before any request is made, which gives the test a
        // fixed point between the look at the disk and the transfer. The stop is issued from
        // inside run() on the same thread, so it must not wait for that run to end.
        transfer.download.onProgress = [&] (uint64_t, uint64_t)
        {
            if (std::exchange (first, false))
                transfer.download.stop();
        };
        EXPECT_TRUE (transfer.run (path, resourceSize).isStopped());
        EXPECT_TRUE (transfer.journal (path).empty());
    }
    {
        kwtest::LogCapture log;
        PartTransfer transfer (3);
        bool first = true;
        transfer.download.onProgress = [&] (uint64_t, uint64_t)
        {
            // The exchange lets the pause happen once. Later progress callbacks, after the resume,
            // must not pause the run again, or the join below would not return.
            if (std::exchange (first, false))
                transfer.download.pause();
        };
        Outcome outcome;
        std::thread runner ([&] { outcome = transfer.run (path, resourceSize); });
        waitFor ([&] { return transfer.download.isPaused(); });
        EXPECT_TRUE (transfer.journal (path).empty()) << "the paused transfer made no request";
        transfer.download.resume();
        runner.join();
        EXPECT_TRUE (outcome.isCompleted());
        EXPECT_EQ (log.count ("download was paused"), 1);
        EXPECT_EQ (transfer.content(), kwtest::generatedBytes (0, resourceSize));
    }
}

// Pause and stop apply to a run in progress and are not stored for the next one: the run that
// follows completes normally. After completion they leave the completed state as it is.
TEST (Download, ControlsOutsideARunChangeNothingAndNeverWait)
{
    const auto path = kwtest::testPath ("/res");
    StandIn::get().script (path, { { "body_size", resourceSize } });
    PartTransfer transfer (1);
    transfer.download.pause();
    transfer.download.stop();
    transfer.download.resume(); // would wait forever for a pause nobody acknowledges
    EXPECT_FALSE (transfer.download.isPaused());
    EXPECT_TRUE (transfer.run (path, resourceSize).isCompleted());

    transfer.download.pause();
    transfer.download.resume();
    EXPECT_TRUE (transfer.download.isCompleted());
}

TEST (Download, ADestinationThatCannotBeOpenedIsAnError)
{
    const auto path = kwtest::testPath ("/res");
    StandIn::get().script (path, { { "body_size", resourceSize } });
    PartTransfer transfer (1);
    kwtest::writeBytes (transfer.dir / "plainfile", "x");
    // The parent of the destination is a regular file, so neither the folder nor the file can be
    // created, not even by root. The error has to come before any request, which the empty journal
    // shows.
    transfer.file = transfer.dir / "plainfile" / "file.part"; // below a file: never writable
    const auto outcome = transfer.run (path, resourceSize);
    EXPECT_TRUE (outcome.isError());
    EXPECT_EQ (transfer.download.bytesOnDisk(), 0u);
    EXPECT_TRUE (transfer.journal (path).empty());
}

TEST (Download, AFolderWithoutWriteAccessIsAnError)
{
    // Permission bits do not hold root back, so the test needs an account they apply to, and
    // switching to it takes root.
    KW_SKIP_UNLESS_ROOT ("needs root to switch to nobody");
    const auto path = kwtest::testPath ("/res");
    StandIn::get().script (path, { { "body_size", resourceSize } });
    kwtest::TempDir dir ("kwnowrite");
    // Mode 0755: others can enter and list the folder but cannot create a file in it.
    fs::permissions (dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read
                                     | fs::perms::others_exec);
    const auto url = StandIn::get().url ("http", path);
    const auto file = (dir / "file.part").string();
    EXPECT_TRUE (kwtest::runAsNobody ([&]
                                      {
                                          // The maker and the download are built inside the
                                          // callback, so the whole transfer runs under the reduced
                                          // account. The verdict leaves it as a single bool.
                                          auto maker = kwtest::makeMaker (3);
                                          Download download (maker);
                                          const auto outcome = download.run (url, juce::File (file), resourceSize, prefix);
                                          return outcome.isError() && download.bytesOnDisk() == 0;
                                      }));
}

TEST (Download, AFullDiskIsAnErrorNotBytesOnDisk)
{
    const auto path = kwtest::testPath ("/res");
    const std::size_t size = 300000;
    StandIn::get().script (path, { { "body_size", size } });
    kwtest::TempDir dir ("kwfull");
    const auto url = StandIn::get().url ("http", path);
    const auto file = (dir / "file.part").string();

    // The file size limit applies to a whole process and a lowered hard limit cannot be raised
    // again without privilege, so the transfer runs in a child. SIGXFSZ is ignored there because
    // its default action would kill the child; once ignored, the write fails with an error that
    // the download can report.
    const pid_t child = ::fork();
    if (child == 0)
    {
        ::signal (SIGXFSZ, SIG_IGN);
        const rlimit cap { 100000, 100000 }; // writes beyond 100000 bytes fail as on a full disk
        ::setrlimit (RLIMIT_FSIZE, &cap);
        auto maker = kwtest::makeMaker (3);
        Download download (maker);
        // A failed expectation in the child would not reach the parent's test result, so the
        // verdict travels as the exit code, 0 for good. _exit leaves without running the exit
        // handlers and static destructors copied from the parent.
        const auto outcome = download.run (url, juce::File (file), size, prefix);
        // What is counted as on disk is in the file (a block that failed part-way is not counted).
        const bool sound = outcome.isError() && download.bytesOnDisk() <= fs::file_size (file) && download.bytesOnDisk() < size;
        ::_exit (sound ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ (::waitpid (child, &status, 0), child);
    // The exit code has meaning only after a normal exit, so a child killed by a signal counts as
    // a failure too.
    EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0);
}

TEST (Download, AQueryStaysInTheRequestAndAFragmentIsDropped)
{
    const auto path = kwtest::testPath ("/res");
    StandIn::get().script (path, { { "body_size", resourceSize } });
    PartTransfer transfer (1);
    // The escape %2F must reach the server undecoded, since a signed query would no longer match
    // if it were rewritten. The fragment belongs to the client and is not part of an HTTP request.
    const auto outcome = transfer.download.run (StandIn::get().url ("http", path + "?sig=a%2Fb&x=1#frag"),
                                                juce::File (transfer.file.string()), resourceSize, prefix);
    ASSERT_TRUE (outcome.isCompleted());
    const auto journal = transfer.journal (path);
    ASSERT_EQ (journal.size(), 1u);
    // The journal is looked up by the bare path, while the path field of the entry still carries
    // the query.
    EXPECT_EQ (journal[0]["path"], path + "?sig=a%2Fb&x=1");
}
