/*
 * Joins real part files with Merge and compares the destination's bytes, the digest and the byte
 * count with what was written. PartFiles supplies the parts and the expected content. The tests
 * call merge() directly, on a worker thread where pause and stop are tried, or in a forked child
 * where a size limit or a tiny mounted drive makes writes fail. A child passes its TaskOutcome
 * back as its exit status, so the parent compares outcomes as integers.
 */
#include "PipelineTestSupport.h"
#include <Waiting.h>
#include <Skips.h>

#include <kwcore/tasks/Merge.h>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using kwcore::Tasks::Merge;
using kwcore::Tasks::TaskOutcome;
namespace fs = std::filesystem;

namespace
{
VECore::Filesystem::Path pathOf (const fs::path& p)
{
    return VECore::Filesystem::Path (juce::String (p.string()));
}

// Writes one file per requested size and keeps the same bytes, in the same order, in joined. Sizes
// { 10, 20 } give file.part1 with 10 bytes, file.part2 with 20, and a joined text of 30. The
// destination is only named here, not created.
struct PartFiles
{
    kwtest::TempDir dir { "kwmerge" };
    std::vector<VECore::Filesystem::Path> paths;
    std::string joined;

    explicit PartFiles (const std::vector<std::size_t>& sizes)
    {
        unsigned seed = 1;
        for (const auto size : sizes)
        {
            const auto bytes = kwtest::patternBytes (size, seed++);
            // The name is built before push_back lengthens the list, so the first file is
            // file.part1.
            paths.push_back (pathOf (dir.write ("file.part" + std::to_string (paths.size() + 1), bytes)));
            joined += bytes;
        }
    }

    fs::path destination() const { return dir / "file.bin"; }
};
} // namespace

TEST (Merge, SeveralPartsJoinInOrderWithTheDigestOfTheJoinedData)
{
    // The sizes add up to 262149 + 1 + 70000 = 332150 bytes. A large part with an odd remainder is
    // followed by a single byte, so a lost tail or a skipped tiny part would change both content
    // and count.
    PartFiles parts ({ 131072 * 2 + 5, 1, 70000 });
    Merge merge;
    ASSERT_EQ (merge.merge (parts.paths, pathOf (parts.destination())), TaskOutcome::completed);

    EXPECT_EQ (kwtest::readFile (parts.destination()), parts.joined);
    EXPECT_EQ (merge.result(), kwtest::md5sumOf (parts.destination()));
    EXPECT_EQ (merge.bytesMerged(), parts.joined.size());
    EXPECT_TRUE (merge.isFinished());
    EXPECT_FALSE (merge.isInProgress());
    for (const auto& part : parts.paths)
        EXPECT_TRUE (part.existsAsFile()) << "the parts stay; the caller removes them";
}

TEST (Merge, OnePartIsMovedIntoPlace)
{
    PartFiles parts ({ 5000 });
    Merge merge;
    ASSERT_EQ (merge.merge (parts.paths, pathOf (parts.destination())), TaskOutcome::completed);
    // Unlike a merge of several parts, this one uses up its source: the caller finds no part left
    // afterwards. The byte count and the digest are still reported as if the data had been copied.
    EXPECT_FALSE (parts.paths[0].exists());
    EXPECT_EQ (kwtest::readFile (parts.destination()), parts.joined);
    EXPECT_EQ (merge.bytesMerged(), 5000u);
    EXPECT_EQ (merge.result(), kwtest::md5sumOf (parts.destination()));
}

TEST (Merge, AnEarlierDestinationIsReplacedAndNoPartsGiveAnEmptyFile)
{
    PartFiles parts ({ 10, 20 });
    // The old file is far longer than the 30 joined bytes, so writing over it without truncating
    // would leave a tail of x and fail the comparison.
    kwtest::writeBytes (parts.destination(), std::string (100000, 'x'));
    Merge merge;
    ASSERT_EQ (merge.merge (parts.paths, pathOf (parts.destination())), TaskOutcome::completed);
    EXPECT_EQ (kwtest::readFile (parts.destination()), parts.joined);

    // The destination holds 30 bytes from the merge above, so a size of 0 shows that an empty list
    // really empties the file instead of leaving it untouched.
    Merge empty;
    ASSERT_EQ (empty.merge ({}, pathOf (parts.destination())), TaskOutcome::completed);
    EXPECT_EQ (fs::file_size (parts.destination()), 0u);
    EXPECT_EQ (empty.result(), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST (Merge, AMissingPartIsAnErrorAndLeavesTheDestinationAlone)
{
    PartFiles parts ({ 10, 20, 30 });
    // The middle part goes missing, so the first could still be read. The destination must keep
    // its content even though the gap comes after a good part.
    fs::remove (parts.paths[1].getFullPathName().toStdString());
    kwtest::writeBytes (parts.destination(), "earlier");
    Merge merge;
    EXPECT_EQ (merge.merge (parts.paths, pathOf (parts.destination())), TaskOutcome::error);
    EXPECT_EQ (kwtest::readFile (parts.destination()), "earlier");
    // A merge that ended in an error gives an empty digest; result() throws only before a merge or
    // during one, as ResultGuardsAndPauseResumeStop checks.
    EXPECT_EQ (merge.result(), "");
}

TEST (Merge, AnUnreadablePartIsAnError)
{
    PartFiles parts ({ 10, 20 });
    const auto second = parts.paths[1].getFullPathName().toStdString();
    fs::remove (second);
    fs::create_directory (second); // exists, but cannot be read as a file
    Merge merge;
    EXPECT_EQ (merge.merge (parts.paths, pathOf (parts.destination())), TaskOutcome::error);
    EXPECT_EQ (merge.result(), "");
}

TEST (Merge, ResultGuardsAndPauseResumeStop)
{
    Merge fresh;
    try
    {
        fresh.result();
        FAIL();
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ (e.what(), "Merge has not finished yet");
    }

    PartFiles parts ({ 8 << 20, 8 << 20 });
    Merge merge;
    // Pausing before merge() is called holds the copy at zero bytes, so the running state can be
    // examined without racing against the end of the 16 MiB copy.
    merge.pause();
    TaskOutcome outcome = TaskOutcome::none;
    std::thread worker ([&] { outcome = merge.merge (parts.paths, pathOf (parts.destination())); });
    while (! merge.isInProgress())
        std::this_thread::yield();

    try
    {
        merge.result();
        // A non-fatal failure is used because FAIL() would return while worker is still joinable,
        // and destroying such a thread terminates the process.
        ADD_FAILURE() << "result during a merge";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ (e.what(), "Merge is in progress");
    }

    kwtest::quietPeriod();
    EXPECT_EQ (merge.bytesMerged(), 0u) << "the copy went on while paused";
    merge.resume();
    // Waiting for three buffers puts the second pause in the middle of the copy, after resume()
    // has visibly taken effect.
    while (merge.bytesMerged() < Merge::bufferSize * 3)
        std::this_thread::yield();
    merge.pause();
    // The block under way is finished; after it the count stands still.
    const auto standsStill = [&] {
        const auto before = merge.bytesMerged();
        kwtest::quietPeriod (std::chrono::milliseconds (50));
        return merge.bytesMerged() == before;
    };
    ASSERT_TRUE (kwtest::eventually (standsStill)) << "the copy went on while paused";
    const auto held = merge.bytesMerged();
    kwtest::quietPeriod();
    EXPECT_EQ (merge.bytesMerged(), held);

    // The merge is still paused here, so join() returning also shows that stop() ends a pause. The
    // outcome may be read only after the join, because the worker writes it without a lock.
    merge.stop();
    worker.join();
    EXPECT_EQ (outcome, TaskOutcome::stopped);
    EXPECT_EQ (merge.result(), "");
    EXPECT_TRUE (fs::exists (parts.destination())) << "the partial file stays";
    EXPECT_LT (fs::file_size (parts.destination()), parts.joined.size());
}

namespace
{
/** Runs a merge in a child whose files may not grow past limit bytes: every write beyond fails as on a
    full disk. Returns the child's outcome, or -1. */
int mergeWithFileSizeLimit (const std::vector<VECore::Filesystem::Path>& parts, const fs::path& destination, rlim_t limit)
{
    const pid_t child = ::fork();
    if (child == 0)
    {
        ::signal (SIGXFSZ, SIG_IGN);
        // With SIGXFSZ ignored, a write past the cap returns an error instead of killing the
        // process. The cap is set after the fork and so binds the child alone.
        const rlimit cap { limit, limit };
        ::setrlimit (RLIMIT_FSIZE, &cap);
        // Leaving through _exit runs no destructors or exit handlers, so the child's copies of the
        // test's objects are not torn down here.
        Merge merge;
        ::_exit (static_cast<int> (merge.merge (parts, pathOf (destination))));
    }
    int status = 0;
    // A failed fork, a failed wait and a child ended by a signal all become -1, which no exit
    // status can equal, since those lie between 0 and 255.
    if (child < 0 || ::waitpid (child, &status, 0) != child || ! WIFEXITED (status))
        return -1;
    return WEXITSTATUS (status);
}
} // namespace

TEST (Merge, AShortWriteIsAnErrorAndKeepsTheParts)
{
    PartFiles parts ({ 300000, 300000 });
    // The first part fits below 400000 bytes; the second would bring the file to 600000, so the
    // failure comes partway through the second part.
    EXPECT_EQ (mergeWithFileSizeLimit (parts.paths, parts.destination(), 400000), static_cast<int> (TaskOutcome::error));
    for (const auto& part : parts.paths)
        EXPECT_TRUE (part.existsAsFile());
}

TEST (Merge, AFullFileSystemIsAnError)
{
    KW_SKIP_UNLESS_ROOT ("needs root to mount a small tmpfs");
    if (! kwtest::haveProgram ("unshare"))
        KW_SKIP_GROUP ("mounts", "needs unshare to mount a small tmpfs");
    // The parts need 400000 bytes and the tmpfs offers 256k, which is 262144: the first fits and
    // the second does not.
    PartFiles parts ({ 200000, 200000 });
    kwtest::TempDir mountPoint ("kwfull");
    const pid_t child = ::fork();
    if (child == 0)
    {
        // The child takes its own mount namespace first and then makes the mounts private, so the
        // tmpfs mounted next does not spread to the rest of the system.
        if (::unshare (CLONE_NEWNS) != 0)
            ::_exit (100);
        if (std::system (("mount --make-rprivate / && mount -t tmpfs -o size=256k tmpfs " + mountPoint.path().string()).c_str()) != 0)
            ::_exit (100);
        Merge merge;
        ::_exit (static_cast<int> (merge.merge (parts.paths, pathOf (mountPoint / "file.bin"))));
    }
    int status = 0;
    ASSERT_EQ (::waitpid (child, &status, 0), child);
    ASSERT_TRUE (WIFEXITED (status));
    // Status 100 is the child's sign that the setup failed before any merge ran, so the test is
    // skipped rather than failed.
    if (WEXITSTATUS (status) == 100)
        KW_SKIP_GROUP ("mounts", "mounting a tmpfs is not permitted here");
    EXPECT_EQ (WEXITSTATUS (status), static_cast<int> (TaskOutcome::error));
    for (const auto& part : parts.paths)
        EXPECT_TRUE (part.existsAsFile());
}
