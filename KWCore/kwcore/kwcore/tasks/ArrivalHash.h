#pragma once

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace kwcore::Tasks
{
/** The MD5 of a file while it is being written, computed on a thread of its own that reads the file back
    a little behind its writer (from the page cache), so that a transfer never waits for its hash and the
    hash of one part may finish while the next part arrives.

    The writer names the bytes already in the file when it begins (they are hashed first; the file is
    opened when there is something to read, so it may be made after the hash), announces each
    block once it is in the file with `grew`, and calls `finish` when no more will come; the digest then
    covers exactly the bytes announced. A file that cannot be read, a `cancel`, or bytes that vanish under
    the reader (the file was cut short) give an empty digest: the caller then reads the file itself.

        auto hash = std::make_shared<ArrivalHash> (path, bytesOnDisk);
        ... write, hash->grew (n) ...
        const auto digest = hash->finish();   // a shared future: get() waits for the reader

    Threads: `grew` and `finish` from the writer's thread only; `cancel`, `announced` and the future from
    any thread. The destructor cancels and joins the reader. */
class ArrivalHash
{
public:
    ArrivalHash (std::filesystem::path file, uint64_t bytesAlreadyInFile);
    ~ArrivalHash();

    ArrivalHash (const ArrivalHash&) = delete;
    ArrivalHash& operator= (const ArrivalHash&) = delete;

    void grew (uint64_t count);

    /** The 32 lower-case hexadecimal digits of the announced bytes, or empty (see above). */
    std::shared_future<std::string> finish();

    /** The digest that finish returned, for any thread. */
    std::shared_future<std::string> result() const { return digest; }

    /** Ends the reader at its next block; the digest is empty. */
    void cancel();

    /** Bytes in the file so far, as the writer announced them. */
    uint64_t announced() const;

private:
    void read();

    const std::filesystem::path path;
    mutable std::mutex lock; // guards available, finished, cancelled, readerWaits and lastWake
    std::condition_variable changed;
    uint64_t available = 0;
    bool finished = false;
    bool cancelled = false;
    bool readerWaits = false;
    uint64_t lastWake = 0; ///< announced bytes when the reader last began to wait or was woken
    std::promise<std::string> digestPromise;
    std::shared_future<std::string> digest;
    std::thread reader;
};
} // namespace kwcore::Tasks
