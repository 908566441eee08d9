/*
 * Exercises the Checksum task by feeding it streams and inspecting the digest, the state, the byte
 * count and the callbacks. Most cases call calculate() on the test's own thread, so it has
 * returned before anything is checked. The pause and stop cases put calculate() on a worker thread
 * over an endless stream and steer it from the test thread, using bytesProcessed() to learn how
 * far the worker is. Stream buffers made here supply the two inputs ordinary streams cannot: a
 * read error part-way and data that does not run out.
 */
#include "PipelineTestSupport.h"
#include <Waiting.h>

#include <kwcore/tasks/Checksum.h>

#include <gtest/gtest.h>

#include <atomic>
#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <thread>
#include <vector>

using kwcore::Tasks::Checksum;

namespace
{
/** A stream buffer that delivers `good` bytes, then fails the way a read error does. */
class FailingBuffer : public std::streambuf
{
public:
    // The string is owned by the buffer because the get area set in underflow() points straight
    // into it.
    explicit FailingBuffer (std::size_t goodBytes) : data (kwtest::patternBytes (goodBytes)) {}

protected:
    int_type underflow() override
    {
        // The first call hands over all the bytes at once; the next, made when they are used up,
        // throws. std::istream catches an exception from its buffer and sets badbit, so the reader
        // sees a bad stream and not an end of file.
        if (delivered)
            throw std::ios_base::failure ("read error");
        delivered = true;
        setg (data.data(), data.data(), data.data() + data.size());
        // to_int_type keeps a byte of value 0xFF apart from the end-of-file marker.
        return traits_type::to_int_type (data[0]);
    }

private:
    std::string data;
    bool delivered = false;
};

/** A stream buffer of endless zero bytes that blocks each read until allowed, so that tests can act
    between blocks deterministically. */
class GatedBuffer : public std::streambuf
{
public:
    std::atomic<int> reads { 0 };

protected:
    // Block reads through istream::read arrive here. The full count is returned each time, so end
    // of input is not reached and a calculation over this buffer ends only when it is stopped. The
    // sleep of a millisecond keeps the worker slow enough for a test to act between blocks.
    std::streamsize xsgetn (char* s, std::streamsize n) override
    {
        ++reads;
        std::fill (s, s + n, '\0');
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
        return n;
    }
    int_type underflow() override { return traits_type::to_int_type ('\0'); }
};
} // namespace

// One input size with the running totals that onProgress must report for it. The totals are
// cumulative, not block lengths.
struct ChecksumSizeCase
{
    std::size_t size;
    std::vector<uint64_t> reports;
};

class ChecksumSizes : public ::testing::TestWithParam<ChecksumSizeCase>
{
};

TEST_P (ChecksumSizes, DigestAndOneProgressReportPerBlock)
{
    const auto& c = GetParam();
    const auto bytes = kwtest::patternBytes (c.size);
    std::istringstream input (bytes);

    Checksum checksum;
    int started = 0, finished = 0;
    std::vector<uint64_t> reports;
    checksum.onStarted = [&] { ++started; };
    checksum.onFinished = [&] { ++finished; };
    checksum.onProgress = [&] (uint64_t n) { reports.push_back (n); };
    // calculate() returns once the work is over, so the plain counters filled by the callbacks can
    // be read straight after it.
    checksum.calculate (input);

    EXPECT_TRUE (checksum.isFinished());
    EXPECT_EQ (checksum.result(), kwtest::md5sumOfBytes (bytes));
    EXPECT_EQ (reports, c.reports);
    EXPECT_EQ (checksum.bytesProcessed(), c.size);
    EXPECT_EQ (started, 1);
    EXPECT_EQ (finished, 1);
}

// The sizes sit around the block length of 131072 bytes. One byte more needs a second report, and
// 300000 gives two full blocks, ending at 131072 and 262144, then a last one of 37856 bytes. Empty
// input finishes without any progress report.
INSTANTIATE_TEST_SUITE_P (BlockBoundaries, ChecksumSizes,
                          ::testing::Values (ChecksumSizeCase { 0, {} },
                                             ChecksumSizeCase { 131072, { 131072 } },
                                             ChecksumSizeCase { 131073, { 131072, 131073 } },
                                             ChecksumSizeCase { 300000, { 131072, 262144, 300000 } }));

// Compares with a literal digest, so this case does not lean on the md5sumOfBytes helper that the
// size cases use.
TEST (Checksum, EmptyInputHasTheDigestOfNothing)
{
    std::istringstream input;
    Checksum checksum;
    checksum.calculate (input);
    EXPECT_EQ (checksum.result(), "d41d8cd98f00b204e9800998ecf8427e");
}

// A Checksum serves one calculation. A second call throws even though the first has already
// finished, and the earlier digest stays readable.
TEST (Checksum, SecondCalculateIsRefusedAndKeepsTheResult)
{
    std::istringstream first ("abc"), second ("other");
    Checksum checksum;
    checksum.calculate (first);
    const auto digest = checksum.result();
    try
    {
        checksum.calculate (second);
        FAIL() << "a second calculation was accepted";
    }
    catch (const std::logic_error& e)
    {
        EXPECT_STREQ (e.what(), "Checksum in progress");
    }
    EXPECT_EQ (checksum.result(), digest);
}

TEST (Checksum, ResultBeforeCalculationThrows)
{
    Checksum checksum;
    EXPECT_THROW (
        {
            try
            {
                checksum.result();
            }
            catch (const std::logic_error& e)
            {
                // Checks the message, then rethrows so that the enclosing EXPECT_THROW still sees
                // the exception.
                EXPECT_STREQ (e.what(), "Checksum has not been calculated yet");
                throw;
            }
        },
        std::logic_error);
}

// Everything runs on one thread here, so a pause() or stop() that waited for a worker would hang
// the test. Before a calculation the state must stay idle; after one it must stay finished with
// the digest of 32 characters intact.
TEST (Checksum, ControlsOutsideACalculationReturnAtOnce)
{
    Checksum checksum;
    checksum.pause();
    checksum.resume();
    EXPECT_EQ (checksum.state(), Checksum::State::idle);

    std::istringstream input ("x");
    checksum.calculate (input);
    checksum.pause();
    checksum.stop();
    EXPECT_TRUE (checksum.isFinished());
    EXPECT_EQ (checksum.result().size(), 32u);
}

TEST (Checksum, PauseHoldsTheWorkerAndStopWhilePausedEndsWithoutResult)
{
    GatedBuffer endless;
    std::istream input (&endless);
    Checksum checksum;
    // Atomic because the callback is raised by the calculation on the worker thread.
    std::atomic<int> finishedCalls { 0 };
    checksum.onFinished = [&] { ++finishedCalls; };

    std::thread worker ([&] { checksum.calculate (input); });
    // Waiting for three blocks makes sure that the pause meets a calculation already under way,
    // not one that is still idle, where pause() would return at once.
    while (checksum.bytesProcessed() < 3 * Checksum::blockSize)
        std::this_thread::yield();

    checksum.pause();
    ASSERT_TRUE (checksum.isPaused());
    // The count is taken right after pause() returns, so pause() has to wait until the worker is
    // really held. A block still in progress would move the count during the quiet period.
    const auto held = checksum.bytesProcessed();
    kwtest::quietPeriod();
    EXPECT_EQ (checksum.bytesProcessed(), held) << "the worker went on while paused";

    checksum.resume();
    // Two blocks beyond the held count can only come from a worker that went on after resume().
    while (checksum.bytesProcessed() < held + 2 * Checksum::blockSize)
        std::this_thread::yield();

    checksum.pause();
    // The stop has to release a worker that is waiting in its pause, otherwise the join below
    // would not return. onFinished fires for a stopped calculation too, so it signals the end and
    // not success.
    checksum.stop();
    EXPECT_TRUE (checksum.isStopped());
    worker.join();
    EXPECT_EQ (finishedCalls, 1);
    EXPECT_THROW (checksum.result(), std::logic_error);
}

TEST (Checksum, StopWhileRunningReturnsOnlyOnceStopped)
{
    GatedBuffer endless;
    std::istream input (&endless);
    Checksum checksum;
    std::thread worker ([&] { checksum.calculate (input); });
    while (checksum.bytesProcessed() == 0)
        std::this_thread::yield();
    // The state is checked before the join, so stop() itself must wait for the worker to
    // acknowledge it.
    checksum.stop();
    EXPECT_TRUE (checksum.isStopped());
    worker.join();
}

// The 200000 good bytes make one full block of 131072 and a partial one of 68928 before the error.
// The digest of that shorter data must not be offered as a result, and the error shows up as the
// failed state, not as an exception from calculate().
TEST (Checksum, ReadErrorPartWayGivesNoDigest)
{
    FailingBuffer failing (200000);
    std::istream input (&failing);
    Checksum checksum;
    int finished = 0;
    checksum.onFinished = [&] { ++finished; };
    EXPECT_NO_THROW (checksum.calculate (input));
    EXPECT_TRUE (checksum.isFailed());
    EXPECT_FALSE (checksum.isFinished());
    EXPECT_EQ (finished, 1);
    EXPECT_THROW (checksum.result(), std::logic_error);
}

TEST (Checksum, UnopenableFileGivesNoDigest)
{
    kwtest::TempDir dir ("kwsum");
    std::ifstream missing (dir / "no-such-file", std::ios::binary);
    Checksum checksum;
    checksum.calculate (missing);
    EXPECT_TRUE (checksum.isFailed());
    EXPECT_THROW (checksum.result(), std::logic_error);

    std::ifstream folder (dir.path(), std::ios::binary); // opens, but every read fails
    Checksum ofFolder;
    ofFolder.calculate (folder);
    EXPECT_TRUE (ofFolder.isFailed());
}

// Equal text is not enough for a match: both sides must also look like a digest. Two empty
// strings, two with a trailing space and two with letters outside the hexadecimal range are all
// refused although each pair is identical, so an absent checksum cannot pass as a verified one.
TEST (Checksum, DigestsCompareWithoutRegardToCase)
{
    const std::string lower = "9e107d9d372bb6826bd81d3542a419d6";
    const std::string upper = "9E107D9D372BB6826BD81D3542A419D6";
    EXPECT_TRUE (kwcore::Tasks::digestsMatch (lower, upper));
    EXPECT_TRUE (kwcore::Tasks::digestsMatch (upper, lower));
    EXPECT_FALSE (kwcore::Tasks::digestsMatch (lower, "9e107d9d372bb6826bd81d3542a419d7"));
    EXPECT_FALSE (kwcore::Tasks::digestsMatch ("", ""));
    EXPECT_FALSE (kwcore::Tasks::digestsMatch (lower + " ", lower + " "));
    EXPECT_FALSE (kwcore::Tasks::digestsMatch ("zz107d9d372bb6826bd81d3542a419d6", "zz107d9d372bb6826bd81d3542a419d6"));
}
