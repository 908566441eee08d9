/*
 * Brings a local file up to an expected size over HTTP, on the thread that calls run. Each pass
 * measures the file, then either accepts it, appends the missing rest or empties it and fetches
 * everything; a pause ends the transfer, and the pass after the resume goes on from the length on
 * disk. Other threads steer this through atomic flags that the run polls. While blocks arrive,
 * their counts also feed an ArrivalHash, which is offered afterwards only if it covers the whole
 * file.
 */
#include <kwcore/tasks/Download.h>

#include <kwcore/http/Log.h>
#include <kwcore/http/Request.h>
#include <kwcore/http/ResumableDownloader.h>
#include <kwcore/http/UrlParts.h>
#include <kwcore/library/ByteSize.h>

#include <CoreLib/threads/StageTimeline.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

namespace kwcore::Tasks
{
namespace
{
constexpr uint64_t progressLogStep = 10485760;
constexpr uint32_t transferTimeoutMs = 20000;
constexpr int32_t fileErrorCode = Http::SynchronousDownloader::writeFailedCode;

void sleepBriefly() { std::this_thread::sleep_for (std::chrono::milliseconds (1)); }

/** The file system's answers to opening a file that the same request will get again. */
bool isRefusal (int error)
{
    // A full drive and running out of file handles are not in this list, since a later try may
    // succeed.
    return error == ENAMETOOLONG || error == EACCES || error == EPERM || error == EROFS || error == ENOTDIR
        || error == EISDIR || error == ELOOP;
}
} // namespace

class Download::Impl
{
public:
    Impl (Download& ownerToUse, HttpMaker& maker)
        : engine (maker.make()), downloader (*engine), owner (ownerToUse)
    {
        downloader.setTimeout (transferTimeoutMs);
        // A pause or stop asked for while no transfer runs ends the next transfer before it begins.
        downloader.setStopCondition ([this] { return pauseRequested.load() || stopRequested.load(); });
        // Only the count is passed on, because the hash reads the bytes back from the file.
        downloader.setDataObserver ([this] (const char*, uint64_t count) {
            if (arrivalHash != nullptr)
                arrivalHash->grew (count);
        });
    }

    // A pass that completes or fails ends the loop. A stopped pass leads to one more, which waits
    // out a pause or leaves through stopRequested. The results of an earlier run are dropped
    // first, so the object can run again.
    Http::Outcome run (const std::string& urlToUse, const juce::File& destinationToUse, uint64_t expected, const std::string& prefix)
    {
        url = urlToUse;
        destination = destinationToUse;
        arrivalHash.reset();
        arrived.reset();
        expectedSize = expected;
        logPrefix = prefix;
        received = 0;
        {
            // Until running is set here, pause, resume and stop return without effect, so clearing
            // the flags loses no request.
            std::lock_guard lock (controls);
            pauseRequested = false;
            paused = false;
            stopRequested = false;
            running = true;
        }

        if (owner.onStarted)
            owner.onStarted();

        bool stoppedRun = false;
        for (;;)
        {
            outcome = Http::Outcome();
            // A paused run stays inside this loop, polling every millisecond, with its file
            // closed.
            while (paused)
                sleepBriefly();
            if (stopRequested)
            {
                stoppedRun = true;
                break;
            }

            checkLocalFile();
            decide();

            if (! outcome.isStopped())
                break;
            if (pauseRequested)
            {
                log ("download was paused");
                // Set before pauseRequested is cleared: resumeLocked waits for either change, and
                // in the other order it could clear paused just before this line sets it, leaving
                // the run paused.
                paused = true;
                pauseRequested = false;
            }
            else
            {
                log ("download was stopped");
                // No pause was asked for, so the next pass has to end the run, even when the
                // transfer was stopped some other way.
                stopRequested = true;
            }
        }

        if (stoppedRun)
        {
            outcome = Http::Outcome::stopped();
            closeFile();
            log ("download stopped or paused");
        }

        // Not under the control lock: a resume may hold it while it waits for this run.
        running = false;
        pauseRequested = false;
        paused = false;

        if (owner.onProgress)
            owner.onProgress (onDisk, received);
        if (owner.onFinished)
            owner.onFinished();
        return outcome;
    }

    void pause()
    {
        std::lock_guard lock (controls);
        if (! running || paused || pauseRequested)
            return;
        log ("pausing download");
        pauseRequested = true;
        downloader.stop();
    }

    void resume()
    {
        std::lock_guard lock (controls);
        if (! running)
            return;
        resumeLocked();
    }

    void stop()
    {
        std::lock_guard lock (controls);
        if (! running)
            return;
        if (! pauseRequested && ! paused)
        {
            log ("stopping download");
            stopRequested = true;
            downloader.stop();
            return;
        }
        log ("stopping while paused, will resume and then stop");
        // Set before the resume, so the released run finds it at the top of its loop and does not
        // start another transfer.
        stopRequested = true;
        resumeLocked();
    }

    uint64_t bytesReceived() const { return received; }
    uint64_t bytesOnDisk() const { return onDisk; }
    bool isCompleted() const { return outcome.isCompleted(); }
    bool isPaused() const { return paused; }
    std::shared_ptr<ArrivalHash> hashOfArrival() const { return arrived; }

    bool isFileOpen() const
    {
        std::lock_guard lock (fileLock);
        return file.is_open() && file.good();
    }

private:
    // Expects the caller to hold controls. received begins again at 0, so it counts the bytes
    // since the start or the last resume, while onDisk keeps the full length.
    void resumeLocked()
    {
        log ("resuming download");
        // A pause still on its way is completed first; a run that ends meanwhile never acknowledges it.
        while (pauseRequested && running && ! paused)
            sleepBriefly();
        received = 0;
        paused = false;
    }

    void log (const std::string& text) const { Http::httpLog()->info ("{} {}", logPrefix, text); }

    std::filesystem::path destinationPath() const { return std::filesystem::path (destination.getFullPathName().toStdString()); }

    // Measured anew in each pass, as the file may have changed during a pause.
    void checkLocalFile()
    {
        std::error_code ec;
        const auto path = destinationPath();
        if (std::filesystem::exists (path, ec))
        {
            const auto size = std::filesystem::file_size (path, ec);
            onDisk = ec ? 0 : static_cast<uint64_t> (size);
            log ("Local file exists with size " + std::to_string (onDisk.load()));
        }
        else
        {
            onDisk = 0;
            log ("Local file does not exist");
        }
        if (owner.onProgress)
            owner.onProgress (onDisk, received);
    }

    // Chooses by length alone. With 1,000 bytes expected, a file of 400 is continued at byte 400,
    // one of 1,000 is accepted without a request, and one of 1,200 is emptied and fetched again.
    void decide()
    {
        if (onDisk < expectedSize)
        {
            log ("there is more to download");
            if (openFile (false))
                downloadTheFile();
            return;
        }

        if (onDisk == expectedSize)
        {
            log ("file already downloaded and file sizes match");
            // With 0 bytes expected a missing file also counts as complete, so it is made here by
            // opening and closing it.
            if (expectedSize == 0 && ! destination.exists())
            {
                std::error_code ec;
                std::filesystem::create_directories (destinationPath().parent_path(), ec);
                if (! openFile (false) || ! closeFile())
                    return;
            }
            completed (Http::Outcome::completed (200));
            return;
        }

        log ("downloaded too much, starting again");
        startAgain();
    }

    /** Empties the file and fetches the whole resource from byte 0. */
    void startAgain()
    {
        onDisk = 0;
        closeFile();
        if (openFile (true))
            downloadTheFile();
    }

    bool openFile (bool truncate)
    {
        std::lock_guard lock (fileLock);
        if (file.is_open())
            file.close();
        file.clear();
        // This has to come before open, as the library may ignore it for a file already open.
        file.rdbuf()->pubsetbuf (nullptr, 0); // every block goes straight to the file, so a failed write shows at once
        // The stream reports no reason for a failed open, so errno is cleared here and copied
        // right after, before other calls can change it.
        errno = 0;
        file.open (destinationPath(), std::ios::binary | (truncate ? std::ios::trunc : std::ios::app));
        if (file.is_open())
            return true;
        const int error = errno;
        const auto text = "cannot open " + destination.getFullPathName().toStdString() + " for writing: " + std::strerror (error);
        log (text);
        outcome = Http::Outcome::error (Http::isNoSpaceError (error) ? Http::SynchronousDownloader::noSpaceCode
                                        : isRefusal (error)            ? Download::fileRefusedCode
                                                                       : fileErrorCode,
                                        text);
        return false;
    }

    /** Closes the file; false (and the outcome an error) when the data could not be written. */
    bool closeFile()
    {
        std::lock_guard lock (fileLock);
        // A second close counts as success, so callers need not know whether the file is still
        // open.
        if (! file.is_open())
            return true;
        // Taken before close, to catch a write of the transfer that failed earlier as well as a
        // failure of the close itself.
        const bool wasGood = file.good();
        errno = 0;
        file.close();
        const int error = errno;
        if (wasGood && ! file.fail())
            return true;
        // A stopped outcome is left as it is below, so run can still tell a pause or stop from an
        // error.
        file.clear();
        const auto text = "writing " + destination.getFullPathName().toStdString() + " failed";
        log (text);
        // A full drive found by the transfer's own writes stays the reason.
        if (! outcome.isStopped() && ! Http::isNoSpace (outcome))
            outcome = Http::Outcome::error (Http::isNoSpaceError (error) ? Http::SynchronousDownloader::noSpaceCode : fileErrorCode,
                                            text);
        return false;
    }

    Http::Request makeRequest() const
    {
        const auto parts = Http::UrlParts::parse (url);
        auto target = parts.path;
        if (! parts.query.empty())
            target += "?" + parts.query;
        return Http::makeGetRequest (Http::Endpoint::fromUrl (parts), target, onDisk);
    }

    /** Makes the hash of the arrival cover the bytes on disk before the transfer continues after them:
        kept when it covers them already (a resume after a pause), else its reader begins with them. */
    void hashBytesOnDisk()
    {
        // After a pause at byte 5,000,000 both counts are 5,000,000, and the reader goes on
        // without hashing the first part twice.
        if (arrivalHash != nullptr && arrivalHash->announced() == onDisk)
            return;
        arrivalHash.reset(); // a file cut short or begun again: its reader ends first
        arrivalHash = std::make_shared<ArrivalHash> (destinationPath(), onDisk);
    }

    void downloadTheFile (bool mayStartAgain = true)
    {
        log ("downloading");
        hashBytesOnDisk();
        auto request = makeRequest();
        // Kept now, because the progress callback moves the request's offset forward.
        const auto resumedAt = request.resumeOffset();
        std::optional<Tandrel::StageTimeline::Busy> busy (std::in_place, Tandrel::StageTimeline::Stage::download);
        const auto result = downloader.start (request, file,
                                              [this, &request] (uint64_t n)
                                              {
                                                  const auto before = onDisk.load();
                                                  // Logs once when a multiple of 10,485,760 is passed:
                                                  // from 10,000,000 a block of 1,000,000 takes the
                                                  // quotient from 0 to 1.
                                                  if ((before + n) / progressLogStep > before / progressLogStep)
                                                      log ("download progressing (" + formatByteSize (before + n) + ")");
                                                  onDisk += n;
                                                  received += n;
                                                  if (owner.onProgress)
                                                      owner.onProgress (onDisk, received);
                                                  request.setResumeOffset (request.resumeOffset() + n);
                                              });
        busy.reset();

        if (result.isError() && result.errorCode() == Http::SynchronousDownloader::resumeRejectedCode && resumedAt > 0 && mayStartAgain)
        {
            log ("the server did not resume at byte " + std::to_string (resumedAt) + ", starting again");
            onDisk = 0;
            closeFile();
            // The second attempt asks from byte 0 and may not start again, so this happens at most
            // once per pass.
            if (openFile (true))
                downloadTheFile (false);
            return;
        }

        // In each case the outcome is stored before closeFile, which may replace it with a write
        // error.
        switch (result.type())
        {
            case Http::Outcome::completedType:
                completed (result);
                break;
            case Http::Outcome::stoppedType:
                outcome = result;
                closeFile();
                log ("download stopped or paused");
                break;
            case Http::Outcome::timeoutType:
                outcome = result;
                closeFile();
                log ("download timed out");
                break;
            default:
                outcome = result;
                closeFile();
                log ("download failed, message=" + result.message());
                break;
        }
    }

    void completed (const Http::Outcome& result)
    {
        outcome = result;
        if (closeFile())
        {
            log ("download completed with http status " + std::to_string (result.status().value_or (0)));
            // If the transfer completes short of the expected size, or the file was complete from
            // the start, arrived stays empty and hashOfArrival gives null.
            if (arrivalHash != nullptr && arrivalHash->announced() == onDisk && onDisk == expectedSize)
            {
                arrivalHash->finish();
                arrived = arrivalHash;
            }
        }
    }

    // Declared before downloader, which is built on it and so must be destroyed first.
    std::unique_ptr<Http::HttpInterface> engine;
    Http::SynchronousDownloader downloader;
    std::string logPrefix;
    std::string url;
    // Guards the opening and closing of file against isFileOpen, which other threads may call.
    mutable std::mutex fileLock;
    std::ofstream file;
    juce::File destination;
    Http::Outcome outcome;
    uint64_t expectedSize = 0;
    std::atomic<uint64_t> onDisk { 0 };
    std::atomic<uint64_t> received { 0 };
    std::atomic<bool> pauseRequested { false };
    std::atomic<bool> paused { false };
    std::atomic<bool> stopRequested { false };
    std::atomic<bool> running { false };
    std::shared_ptr<ArrivalHash> arrivalHash; ///< of the bytes written so far; the run's thread only
    std::shared_ptr<ArrivalHash> arrived;     ///< set when a run wrote the whole file
    // Lets one pause, resume or stop act at a time and covers the reset of the flags when a run
    // begins.
    std::mutex controls;
    Download& owner;
};

// Impl only keeps the reference here; the owner's callbacks are read later, during a run.
Download::Download (HttpMaker& maker) : impl (std::make_unique<Impl> (*this, maker)) {}

bool Download::isFileRefused (const Http::Outcome& outcome)
{
    return outcome.isError() && outcome.errorCode() && *outcome.errorCode() == fileRefusedCode;
}

// Defined where Impl is complete, as the unique_ptr needs for deleting it.
Download::~Download() = default;

Http::Outcome Download::run (const std::string& url, const juce::File& destination, uint64_t expectedSize, const std::string& logPrefix)
{
    return impl->run (url, destination, expectedSize, logPrefix);
}

void Download::pause() { impl->pause(); }
void Download::resume() { impl->resume(); }
void Download::stop() { impl->stop(); }
uint64_t Download::bytesReceived() const { return impl->bytesReceived(); }
uint64_t Download::bytesOnDisk() const { return impl->bytesOnDisk(); }
bool Download::isFileOpen() const { return impl->isFileOpen(); }
bool Download::isCompleted() const { return impl->isCompleted(); }
bool Download::isPaused() const { return impl->isPaused(); }
std::shared_ptr<ArrivalHash> Download::hashOfArrival() const { return impl->hashOfArrival(); }
} // namespace kwcore::Tasks
