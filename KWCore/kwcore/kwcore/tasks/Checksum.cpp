/*
 * Hashes a stream block by block on the calling thread while other threads steer it through one
 * shared state. pause and stop put a request into that state and sleep on the condition variable;
 * the worker answers between blocks by changing it to paused, stopped or whatever end it reached,
 * which wakes them. Both therefore have to come from a thread other than the one inside calculate,
 * whose callbacks run on the worker. The digest is handed out only in the state finished.
 */
#include <kwcore/tasks/Checksum.h>

#include <CoreLib/threads/StageTimeline.h>

#include <CoreLib/hash/MD5Hasher.h>

#include <spdlog/spdlog.h>

#include <memory>
#include <stdexcept>

namespace kwcore::Tasks
{
namespace
{
bool isHexDigit (char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

char lowered (char c)
{
    // Plain arithmetic keeps the result independent of the locale.
    return (c >= 'A' && c <= 'Z') ? static_cast<char> (c - 'A' + 'a') : c;
}

/** Reads up to size bytes; false on a read error (bad stream, or an exception of its buffer). */
bool readBlock (std::istream& input, char* data, std::size_t size, std::size_t& got)
{
    got = 0;
    try
    {
        input.read (data, static_cast<std::streamsize> (size));
        got = static_cast<std::size_t> (input.gcount());
        return ! input.bad();
    }
    catch (...)
    {
        return false;
    }
}
} // namespace

void Checksum::setState (State next)
{
    {
        std::lock_guard lock (mutex);
        current = next;
    }
    condition.notify_all();
}

void Checksum::acknowledgePause()
{
    {
        std::lock_guard lock (mutex);
        // A resume or stop may have replaced the request since the worker saw it; then there is
        // nothing to acknowledge.
        if (current != State::pauseRequested)
            return;
        current = State::paused;
    }
    condition.notify_all();
    blockUntilUnpaused();
}

void Checksum::blockUntilUnpaused()
{
    std::unique_lock lock (mutex);
    condition.wait (lock, [this] { return current != State::paused; });
}

void Checksum::calculate (std::istream& input)
{
    {
        std::lock_guard lock (mutex);
        if (current != State::idle)
            throw std::logic_error ("Checksum in progress");
        // A stop kept from before the start wins over a kept pause.
        current = stopBeforeStart ? State::stopRequested : pauseBeforeStart ? State::pauseRequested : State::running;
    }

    if (onStarted)
        onStarted();

    // A stream already at its end passes and gives the MD5 of no bytes; a fail bit without the end
    // bit, as after a failed open, does not.
    bool readable = ! input.bad() && ! (input.fail() && ! input.eof());
    bool exhausted = false;

    if (readable)
    {
        VECore::MD5Hasher hasher;
        auto buffer = std::make_unique<char[]> (blockSize);

        for (;;)
        {
            const auto now = current.load();
            if (now == State::pauseRequested)
            {
                // The state is read again after a pause, because a stop may have ended it.
                acknowledgePause();
                continue;
            }
            if (now != State::running)
                break;

            std::size_t n = 0;
            if (! readBlock (input, buffer.get(), blockSize, n))
            {
                readable = false;
                break;
            }
            // A short last block still returns its bytes, and the end shows as an empty read after
            // it: 300,000 bytes arrive as 131,072, 131,072, 37,856 and 0.
            if (n == 0)
            {
                hasher.hexDigest();
                digest = hasher.getDigest();
                exhausted = ! digest.empty();
                readable = exhausted;
                break;
            }

            {
                const Tandrel::StageTimeline::Busy busy (Tandrel::StageTimeline::Stage::hash);
                hasher.update (buffer.get(), n);
            }
            processed += n;

            if (onProgress)
                onProgress (processed.load());

            acknowledgePause();
        }
    }

    // A stop that arrives after the last block still wins: the finished digest is dropped and the
    // waiting stop is released.
    if (current == State::stopRequested)
    {
        digest.clear();
        setState (State::stopped);
    }
    else if (! readable || ! exhausted)
    {
        spdlog::error ("checksum failed: the input could not be read after {} bytes", processed.load());
        digest.clear();
        setState (State::failed);
    }
    else
    {
        // The digest is complete before this state is visible, so a thread that sees finished may
        // read it.
        setState (State::finished);
    }

    if (onFinished)
        onFinished();
}

const std::string& Checksum::result() const
{
    if (current != State::finished)
        throw std::logic_error ("Checksum has not been calculated yet");
    return digest;
}

void Checksum::pause()
{
    std::unique_lock lock (mutex);
    if (current == State::idle)
    {
        pauseBeforeStart = true;
        return;
    }
    if (current != State::running)
        return;
    current = State::pauseRequested;
    // Ends on paused, but also when a resume withdraws the request or the calculation ends first.
    condition.wait (lock, [this] { return current != State::pauseRequested; });
}

void Checksum::resume()
{
    {
        std::lock_guard lock (mutex);
        if (current == State::idle)
        {
            pauseBeforeStart = false;
            return;
        }
        if (current != State::paused && current != State::pauseRequested)
            return;
        current = State::running;
    }
    condition.notify_all();
}

void Checksum::stop()
{
    std::unique_lock lock (mutex);
    if (current == State::idle)
    {
        // The owner made this checksum and is about to start it: the stop must not be lost meanwhile.
        stopBeforeStart = true;
        return;
    }
    if (current != State::running && current != State::pauseRequested && current != State::paused)
        return;
    current = State::stopRequested;
    condition.notify_all();
    condition.wait (lock, [this] { return current != State::stopRequested; });
}

bool isDigestText (const std::string& text)
{
    if (text.size() != 32)
        return false;
    for (const char c : text)
        if (! isHexDigit (c))
            return false;
    return true;
}

bool digestsMatch (const std::string& a, const std::string& b)
{
    if (! isDigestText (a) || ! isDigestText (b))
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lowered (a[i]) != lowered (b[i]))
            return false;
    return true;
}
} // namespace kwcore::Tasks
