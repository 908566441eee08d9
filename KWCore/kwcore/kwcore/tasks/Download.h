#pragma once

#include <kwcore/http/HttpMaker.h>
#include <kwcore/http/Outcome.h>
#include <kwcore/tasks/ArrivalHash.h>

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace kwcore::Tasks
{
/** Fetches one resource into one local file with resume: continues from the bytes already on disk,
    starts again when the file is longer than the resource or the server will not resume, and does
    nothing when the file is already whole. pause, resume and stop come from other threads while run
    is in progress; outside a run they change nothing and never wait.

    A destination that cannot be written ends the run with an error; bytes are counted as on disk only
    once they were written. A destination that the file system refuses to create or open (a name too
    long, no permission, a read-only drive) ends it with fileRefusedCode: another attempt cannot cure it. */
class Download
{
public:
    explicit Download (HttpMaker& maker);
    ~Download();

    Download (const Download&) = delete;
    Download& operator= (const Download&) = delete;

    static constexpr int32_t fileRefusedCode = 8;
    /** True for an outcome of fileRefusedCode; its message names the file and the system's reason. */
    static bool isFileRefused (const Http::Outcome& outcome);

    std::function<void()> onStarted;
    /** (bytes on disk, bytes received in this run since it began or was last resumed) */
    std::function<void (uint64_t, uint64_t)> onProgress;
    std::function<void()> onFinished;

    /** The whole transfer on the calling thread. Throws std::logic_error for a URL that does not parse
        or whose scheme is neither http nor https. */
    Http::Outcome run (const std::string& url, const juce::File& destination, uint64_t expectedSize, const std::string& logPrefix);

    void pause();
    void resume();
    void stop();

    uint64_t bytesReceived() const;
    uint64_t bytesOnDisk() const;
    bool isFileOpen() const;
    bool isCompleted() const;
    bool isPaused() const;

    /** The MD5 of the file as the last run wrote it, computed behind the writer (ArrivalHash): the bytes
        written were hashed as they arrived, and bytes already on disk when a transfer resumed were read
        once for it. Its result may still be on its way when the run returns. None when the run did not
        write the file to its expected size (nothing to fetch, a failure, a stop). */
    std::shared_ptr<ArrivalHash> hashOfArrival() const;

    class Impl;

private:
    std::unique_ptr<Impl> impl;
};
} // namespace kwcore::Tasks
