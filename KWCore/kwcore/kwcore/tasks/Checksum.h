#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <istream>
#include <mutex>
#include <string>

namespace kwcore::Tasks
{
/** MD5 of one input stream, computed on the calling thread in 131,072-byte blocks. Other threads may
    pause, resume and stop the calculation and poll how many bytes have been hashed. One object serves
    one calculation.

    A stream that cannot be read (not opened, or a read error part-way) ends the calculation in the
    state failed, without a digest: the digest of a prefix is never handed out. */
class Checksum
{
public:
    enum class State : int32_t
    {
        idle = 0,
        running = 1,
        pauseRequested = 2,
        paused = 3,
        stopRequested = 4,
        stopped = 5,
        finished = 6,
        failed = 7
    };

    static constexpr std::size_t blockSize = 131072;

    Checksum() = default;
    Checksum (const Checksum&) = delete;
    Checksum& operator= (const Checksum&) = delete;

    std::function<void()> onStarted;
    std::function<void (uint64_t)> onProgress;
    std::function<void()> onFinished;

    /** Hashes the stream to its end, or until stopped. Throws std::logic_error("Checksum in progress")
        unless the object is still idle. Read failures never throw: they end in the state failed. */
    void calculate (std::istream& input);

    /** The 32 lower-case hexadecimal digits; throws std::logic_error("Checksum has not been calculated yet")
        unless the calculation finished. */
    const std::string& result() const;

    /** Asks a running calculation to pause and waits until the worker has paused. A pause while the object
        is still idle returns at once and is kept until a resume: the calculation then begins paused. */
    void pause();
    /** Lets a paused calculation continue, or forgets a pause kept while idle. */
    void resume();
    /** Asks the calculation to end early and waits until the worker has ended it. A stop while the object
        is still idle returns at once and is kept: the calculation then ends as stopped when it begins. */
    void stop();

    uint64_t bytesProcessed() const noexcept { return processed.load (std::memory_order_relaxed); }

    State state() const noexcept { return current.load(); }
    bool isFinished() const noexcept { return state() == State::finished; }
    bool isPaused() const noexcept { return state() == State::paused; }
    bool isPauseRequested() const noexcept { return state() == State::pauseRequested; }
    bool isStopped() const noexcept { return state() == State::stopped; }
    bool isFailed() const noexcept { return state() == State::failed; }

private:
    void setState (State next);
    void acknowledgePause();
    void blockUntilUnpaused();

    std::atomic<uint64_t> processed { 0 };
    std::atomic<State> current { State::idle };
    std::mutex mutex;
    std::condition_variable condition;
    bool stopBeforeStart = false;  ///< a stop asked for while idle: the calculation ends as soon as it begins
    bool pauseBeforeStart = false; ///< a pause asked for while idle and not resumed: the calculation begins paused
    std::string digest;
};

/** True when both texts are 32 hexadecimal digits naming the same digest, whatever their letter case.
    An empty or malformed text never matches. */
bool digestsMatch (const std::string& a, const std::string& b);

/** True for exactly 32 hexadecimal digits (either case). */
bool isDigestText (const std::string& text);
} // namespace kwcore::Tasks
