/*
 * Follows a growing file with a second thread and hands out its MD5 through a shared future. The
 * writer's calls only move counters and flags under one lock and signal a condition variable; the
 * reader copies the announced total, then opens, reads and hashes outside that lock. Each way out
 * of the reader's loop reaches the same end, where the promise is set to the digest or to an empty
 * text.
 */
#include <kwcore/tasks/ArrivalHash.h>

#include <CoreLib/hash/MD5Hasher.h>
#include <CoreLib/threads/StageTimeline.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace kwcore::Tasks
{
namespace
{
constexpr std::size_t blockSize = 1 << 20;
/** The reader is woken after this many new bytes (or at the end), not after every small block. */
constexpr uint64_t wakeStep = 1 << 20;
} // namespace

ArrivalHash::ArrivalHash (std::filesystem::path file, uint64_t bytesAlreadyInFile)
    : path (std::move (file)), available (bytesAlreadyInFile), lastWake (bytesAlreadyInFile),
      digest (digestPromise.get_future().share())
{
    // Started last, once the other members are set: the new thread uses the lock, the counters and
    // the promise at once.
    reader = std::thread ([this] { read(); });
}

ArrivalHash::~ArrivalHash()
{
    cancel();
    reader.join();
}

void ArrivalHash::grew (uint64_t count)
{
    bool wake = false;
    {
        std::lock_guard guard (lock);
        available += count;
        // No signal is needed while the reader is busy, as it looks at available again before it
        // waits. With lastWake at 0 and blocks of 65,536 bytes, the sixteenth call reaches
        // 1,048,576 and wakes it.
        if (readerWaits && available - lastWake >= wakeStep)
        {
            lastWake = available;
            wake = true;
        }
    }
    if (wake)
        changed.notify_one();
}

std::shared_future<std::string> ArrivalHash::finish()
{
    {
        std::lock_guard guard (lock);
        finished = true;
    }
    changed.notify_one();
    return digest;
}

void ArrivalHash::cancel()
{
    {
        std::lock_guard guard (lock);
        cancelled = true;
    }
    changed.notify_one();
}

uint64_t ArrivalHash::announced() const
{
    std::lock_guard guard (lock);
    return available;
}

void ArrivalHash::read()
{
    int fd = -1; // opened when there is something to read: the writer may make the file after the hash
    VECore::MD5Hasher hasher;
    std::vector<char> block (blockSize);
    uint64_t hashed = 0;
    bool failed = false;
    for (;;)
    {
        uint64_t target = 0;
        {
            std::unique_lock guard (lock);
            readerWaits = true;
            lastWake = available;
            changed.wait (guard, [&] { return cancelled || finished || available > hashed; });
            readerWaits = false;
            // After a failure hashed is still below available, so the wait returns at once and the
            // loop ends here.
            if (cancelled || failed)
                break;
            if (finished && available == hashed)
                break;
            target = available;
        }
        if (fd < 0)
        {
            fd = ::open (path.c_str(), O_RDONLY | O_CLOEXEC);
            failed = fd < 0;
        }
        while (hashed < target && ! failed)
        {
            const auto want = static_cast<std::size_t> (std::min<uint64_t> (block.size(), target - hashed));
            const auto got = ::pread (fd, block.data(), want, static_cast<off_t> (hashed));
            if (got <= 0)
            {
                if (got < 0 && errno == EINTR)
                    continue;
                failed = true; // the bytes announced are not there
                break;
            }
            const Tandrel::StageTimeline::Busy busy (Tandrel::StageTimeline::Stage::hash);
            hasher.update (block.data(), static_cast<std::size_t> (got));
            hashed += static_cast<uint64_t> (got);
        }
        std::lock_guard guard (lock);
        if (cancelled)
            break;
    }
    if (fd >= 0)
        ::close (fd);

    bool complete = false;
    {
        // A cancel may arrive after the loop has ended, so the flags are read once more.
        std::lock_guard guard (lock);
        complete = ! cancelled && ! failed && finished && hashed == available;
    }
    digestPromise.set_value (complete ? hasher.hexDigest().getDigest() : std::string());
}
} // namespace kwcore::Tasks
