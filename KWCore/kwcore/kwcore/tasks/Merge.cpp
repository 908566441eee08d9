/*
 * Joins the part files, in list order, into one destination file and computes the MD5 of the
 * joined bytes in the same pass. merge checks that the parts exist and passes the work to copy,
 * which moves a lone part and streams several through two alternating blocks. While one block is
 * being read or written, a second thread hashes the other, so no second read of the result is
 * needed. Other threads can steer or watch the run through the stop, pause and progress members.
 * The checksum can be fetched through result once merge has ended.
 */
#include <kwcore/tasks/Merge.h>

#include <kwcore/http/ResumableDownloader.h>

#include <CoreLib/hash/MD5Hasher.h>
#include <CoreLib/threads/StageTimeline.h>
#include <VECore/Filesystem/Filesystem.h>

#include <spdlog/spdlog.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

namespace kwcore::Tasks
{
namespace
{
constexpr std::size_t writeBufferSize = 16384;

std::filesystem::path systemPath (const VECore::Filesystem::Path& path)
{
    return VECore::Filesystem::toLibraryPath (path.getFullPathName());
}

std::string errnoText (int error)
{
    // Copied into a string at once, because strerror may reuse its buffer on the next call.
    return std::strerror (error);
}

/** Hashes the blocks handed to it, in order, on a thread of its own. One block at a time: hand waits
    until the block before is hashed, so the caller may reuse a block two hands later. */
class HashBeside
{
public:
    HashBeside() : worker ([this] { run(); }) {}

    // Runs on every way out of copy. The join waits for a block still being hashed, so the
    // caller's memory is not freed under the worker.
    ~HashBeside()
    {
        {
            std::lock_guard guard (lock);
            quit = true;
        }
        changed.notify_all();
        worker.join();
    }

    HashBeside (const HashBeside&) = delete;
    HashBeside& operator= (const HashBeside&) = delete;

    // Keeps only the pointer, so the block must stay unchanged until the next hand or digest has
    // got past its wait. Handing block 0, then block 1, returns the second time only when block 0
    // is hashed and may be refilled.
    void hand (const char* data, std::size_t size)
    {
        std::unique_lock guard (lock);
        changed.wait (guard, [this] { return block == nullptr; });
        block = data;
        blockSize = size;
        changed.notify_all();
    }

    /** The digest of every block handed so far. */
    std::string digest()
    {
        std::unique_lock guard (lock);
        changed.wait (guard, [this] { return block == nullptr; });
        hasher.hexDigest();
        return hasher.getDigest();
    }

private:
    void run()
    {
        std::unique_lock guard (lock);
        for (;;)
        {
            changed.wait (guard, [this] { return block != nullptr || quit; });
            // A null block here means quit was set. A block handed over before quit is still
            // hashed first.
            if (block == nullptr)
                return;
            const auto* data = block;
            const auto size = blockSize;
            // The lock is released for the slow hashing, but block stays non-null until it is
            // done; that is what keeps hand and digest waiting.
            guard.unlock();
            {
                const Tandrel::StageTimeline::Busy busy (Tandrel::StageTimeline::Stage::hash);
                hasher.update (data, size);
            }
            guard.lock();
            block = nullptr;
            changed.notify_all();
        }
    }

    std::mutex lock; // guards block, blockSize and quit; the hasher belongs to the worker while a block is out
    std::condition_variable changed;
    const char* block = nullptr;
    std::size_t blockSize = 0;
    bool quit = false;
    VECore::MD5Hasher hasher;
    // Declared last so that the lock, the condition and the hasher exist before the thread starts
    // using them.
    std::thread worker;
};
} // namespace

TaskOutcome Merge::merge (const std::vector<VECore::Filesystem::Path>& parts, const VECore::Filesystem::Path& destination)
{
    // A stop that came before the merge began is kept: the merge then ends at once.
    const Tandrel::StageTimeline::Busy busy (Tandrel::StageTimeline::Stage::merge);
    noSpace = false;
    inProgress = true;
    finished = false;

    TaskOutcome outcome = TaskOutcome::error;
    bool allPresent = true;
    for (const auto& part : parts)
    {
        // All parts are checked before copy runs, because copy deletes an earlier destination file
        // first.
        if (! VECore::Filesystem::exists (part.getFullPathName()))
        {
            spdlog::error ("merge: part {} is missing", part.getFullPathName().toStdString());
            allPresent = false;
            break;
        }
    }

    if (allPresent)
    {
        try
        {
            outcome = copy (parts, destination);
        }
        catch (const std::exception& e)
        {
            spdlog::error ("merge of {} failed: {}", destination.getFullPathName().toStdString(), e.what());
            checksum.clear();
            outcome = TaskOutcome::error;
        }
    }

    // Set for every outcome, not just success. It is set before inProgress is cleared, so result
    // never sees a merge that is neither running nor finished at this point.
    finished = true;
    inProgress = false;
    return outcome;
}

// Moves the only part instead of copying it, then reads the file back for its MD5. The part is
// gone from its old path afterwards, even if the hashing fails, and merged jumps to the full size
// in one step.
TaskOutcome Merge::moveSinglePart (const VECore::Filesystem::Path& part, const VECore::Filesystem::Path& destination)
{
    if (! VECore::Filesystem::move (part.getFullPathName(), destination.file()))
    {
        spdlog::error ("merge: could not move {} to {}", part.getFullPathName().toStdString(),
                       destination.getFullPathName().toStdString());
        return TaskOutcome::error;
    }

    VECore::MD5Hasher hasher;
    {
        const Tandrel::StageTimeline::Busy busy (Tandrel::StageTimeline::Stage::hash);
        hasher.addFile (destination.file());
    }
    if (hasher.hasFailed())
    {
        spdlog::error ("merge: could not read back {}", destination.getFullPathName().toStdString());
        return TaskOutcome::error;
    }

    std::error_code ec;
    const auto size = std::filesystem::file_size (systemPath (destination), ec);
    merged = ec ? 0 : static_cast<uint64_t> (size);
    checksum = hasher.getDigest();
    return TaskOutcome::completed;
}

TaskOutcome Merge::copy (const std::vector<VECore::Filesystem::Path>& parts, const VECore::Filesystem::Path& destination)
{
    const auto target = destination.getFullPathName().toStdString();
    if (stopped)
        return TaskOutcome::stopped; // nothing on disk touched

    if (VECore::Filesystem::exists (destination.getFullPathName())
        && ! VECore::Filesystem::removeFileOrFolder (destination.getFullPathName()))
    {
        spdlog::error ("merge: could not remove the earlier {}", target);
        return TaskOutcome::error;
    }

    if (parts.size() == 1)
        return moveSinglePart (parts.front(), destination);

    std::filebuf output;
    std::vector<char> writeBuffer (writeBufferSize);
    // Handed over before open, since a stream library may ignore a buffer set on an open file.
    output.pubsetbuf (writeBuffer.data(), static_cast<std::streamsize> (writeBuffer.size()));
    // filebuf reports failure only through its return value, so errno is cleared first and saved
    // right after, before logging can change it.
    errno = 0;
    if (output.open (systemPath (destination), std::ios::out | std::ios::binary | std::ios::trunc) == nullptr)
    {
        const int error = errno;
        noSpace = Http::isNoSpaceError (error);
        spdlog::error ("merge: could not create {}: {}", target, errnoText (error));
        return TaskOutcome::error;
    }

    // Two blocks: one is read and written while the other is hashed. Declared before the hasher, so that
    // they outlive its thread.
    std::vector<char> blocks (2 * bufferSize);
    std::size_t current = 0;
    HashBeside hasher;
    uint64_t expected = 0;
    for (const auto& part : parts)
    {
        if (stopped)
            break;

        const auto source = systemPath (part);
        std::error_code ec;
        const auto partSize = std::filesystem::file_size (source, ec);
        std::ifstream input (source, std::ios::binary);
        if (ec || ! input.is_open())
        {
            spdlog::error ("merge: could not open part {}: {}", source.string(), ec ? ec.message() : errnoText (errno));
            output.close();
            return TaskOutcome::error;
        }
        // Sums the sizes on disk, independently of the bytes read, for the check at the end.
        expected += static_cast<uint64_t> (partSize);

        while (! stopped)
        {
            // Not the block last handed to the hasher, which may still be at it.
            char* buffer = blocks.data() + current * bufferSize;
            input.read (buffer, static_cast<std::streamsize> (bufferSize));
            const auto n = static_cast<std::size_t> (input.gcount());
            // A short last read sets only the eof and fail bits, so bad singles out real read
            // errors. A part of one and a half blocks gives a full block, a half block, then zero
            // bytes, which ends the loop.
            if (input.bad())
            {
                spdlog::error ("merge: could not read part {}", source.string());
                output.close();
                return TaskOutcome::error;
            }
            if (n == 0)
                break;

            // A pause holds the block already read. A stop ends the wait, and that block is still
            // hashed and written before the loop exits.
            while (paused && ! stopped)
                std::this_thread::sleep_for (std::chrono::milliseconds (1));

            // Handed over before the write so that both run side by side; neither changes the
            // block.
            hasher.hand (buffer, n);
            // Switches between 0 and 1 for the next read; buffer still points at the block written
            // below.
            current ^= 1;
            errno = 0;
            if (output.sputn (buffer, static_cast<std::streamsize> (n)) != static_cast<std::streamsize> (n))
            {
                const int error = errno;
                noSpace = Http::isNoSpaceError (error);
                spdlog::error ("merge: could not write {} (after {} bytes): {}", target, merged.load(), errnoText (error));
                output.close();
                return TaskOutcome::error;
            }
            merged += n;
        }
    }

    // Also taken when the stop arrives after the last byte. The partial file stays on disk, and a
    // later merge to the same destination removes it first.
    if (stopped)
    {
        output.close();
        return TaskOutcome::stopped;
    }

    errno = 0;
    // Earlier writes may have reached only the buffer, so a full disk can first show up here.
    if (output.pubsync() != 0 || output.close() == nullptr)
    {
        const int error = errno;
        noSpace = Http::isNoSpaceError (error);
        spdlog::error ("merge: could not finish writing {}: {}", target, errnoText (error));
        return TaskOutcome::error;
    }

    std::error_code ec;
    const auto written = std::filesystem::file_size (systemPath (destination), ec);
    // Parts of 100 and 40 bytes need both the file size and merged to be 140.
    if (ec || static_cast<uint64_t> (written) != expected || merged != expected)
    {
        spdlog::error ("merge: {} holds {} bytes, the parts hold {}", target, ec ? 0 : static_cast<uint64_t> (written), expected);
        return TaskOutcome::error;
    }

    // Waits for the last block, which may still be with the worker.
    const auto digest = hasher.digest();
    if (digest.empty())
        return TaskOutcome::error;
    checksum = digest;
    return TaskOutcome::completed;
}

std::string Merge::result() const
{
    if (inProgress)
        throw std::runtime_error ("Merge is in progress");
    if (! finished)
        throw std::runtime_error ("Merge has not finished yet");
    return checksum;
}
} // namespace kwcore::Tasks
