/*
 * Two threads share one part table: a download loop fetches parts, and a verify loop compares each
 * arrived part with its MD5, then marks it done or deletes it and hands it back. Both run until
 * all parts are done or a stop comes. For each part the download loop gets a URL, often requested
 * during the previous transfer, runs one transfer and, if the delivery network fails, tries object
 * storage. A digest computed during arrival is passed to the verify loop, sparing it a second
 * read. Parts and a shared URL request must be set before start, and an error in either loop stops
 * the other.
 */
#include <kwcore/tasks/DownloadParts.h>

#include <kwcore/http/Endpoint.h>
#include <kwcore/http/Log.h>
#include <kwcore/http/ResumableDownloader.h>
#include <kwcore/http/UrlParts.h>

#include <CoreLib/threads/StageTimeline.h>
#include <VECore/Filesystem/Filesystem.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace kwcore::Tasks
{
namespace
{
void sleepBriefly() { std::this_thread::sleep_for (std::chrono::milliseconds (1)); }

std::string outcomeName (int32_t type)
{
    switch (type)
    {
        case Http::Outcome::completedType: return "completed";
        case Http::Outcome::stoppedType: return "stopped";
        case Http::Outcome::timeoutType: return "timeout";
        case Http::Outcome::errorType: return "error";
        default: return "none";
    }
}

std::filesystem::path fsPath (const juce::String& path) { return std::filesystem::path (path.toStdString()); }

// A missing or unreadable file counts as 0 bytes, which the verify loop sees as a wrong size for
// any part that should hold data.
uint64_t sizeOnDisk (const juce::String& path)
{
    std::error_code error;
    const auto size = std::filesystem::file_size (fsPath (path), error);
    return error ? 0 : static_cast<uint64_t> (size);
}

bool isRegularFile (const juce::String& path)
{
    std::error_code error;
    return std::filesystem::is_regular_file (fsPath (path), error);
}

/** A URL that a part transfer can fetch: it parses, and its scheme is http or https. */
bool isUsableUrl (const std::string& url)
{
    // Errors derived from std::logic_error, such as std::invalid_argument, mean an unusable URL.
    // Other exceptions pass through to the loop's handler.
    try
    {
        Http::Endpoint::fromUrl (Http::UrlParts::parse (url));
        return true;
    }
    catch (const std::logic_error&)
    {
        return false;
    }
}

/** A reply with an HTTP error status delivered no part: the transfer failed. */
Http::Outcome asTransfer (const Http::Outcome& outcome)
{
    // Timeouts, stops and errors keep their own type, because the download loop treats each
    // differently.
    if (! outcome.isCompleted())
        return outcome;
    // A completed reply without a status counts as 0 and so as a failure. 200 and 206 pass, while
    // 404 becomes an error with the text "HTTP status 404".
    const auto status = outcome.status().value_or (0);
    if (status >= 200 && status <= 299)
        return outcome;
    return Http::Outcome::error (httpErrorStatusCode, "HTTP status " + std::to_string (status));
}

/** The owner's write bit: what counts as write access whoever runs the program. */
bool ownerMayWrite (const juce::String& path)
{
    // If the status cannot be read, the file counts as not writable.
    std::error_code error;
    const auto status = std::filesystem::status (fsPath (path), error);
    return ! error && (status.permissions() & std::filesystem::perms::owner_write) != std::filesystem::perms::none;
}
} // namespace

bool isForbidden (const Http::Outcome& outcome) { return outcome.status() && *outcome.status() == 403; }

bool isShortRead (const Http::Outcome& outcome)
{
    return outcome.errorCode() && *outcome.errorCode() == Http::SynchronousDownloader::lengthMismatchCode;
}

// The client is wrapped together with callStop, which lets stop cancel an API request in progress.
// The object begins with a URL request holder of its own, and shareAskAhead may replace it.
DownloadParts::DownloadParts (Api::ClientInterface& clientToUse, HttpMaker& makerToUse, int32_t contentSourceToUse,
                              std::chrono::milliseconds secondLength)
    : client (clientToUse, callStop), ownAhead (std::make_unique<PartUrlAhead> (client)), ahead (ownAhead.get()), maker (makerToUse),
      source (contentSourceToUse), waits (secondLength)
{
}

DownloadParts::~DownloadParts()
{
    if (ahead != ownAhead.get())
        return; // the owner of the shared request decides when what it holds is discarded
    ahead->discard();
}

// The shared object is kept as a plain pointer and must outlive this one. Swapping it is refused
// after start because the download thread uses the pointer without a lock.
void DownloadParts::shareAskAhead (PartUrlAhead& shared, std::function<std::optional<uint64_t>()> nextFilePartToAsk)
{
    if (started)
        throw std::logic_error ("DownloadParts::shareAskAhead was called after starting download");
    ahead = &shared;
    // Consulted when the current file has no further part to request, which is how a request
    // reaches across to the next file.
    nextFilePart = std::move (nextFilePartToAsk);
}

void DownloadParts::log (uint64_t partId, const std::string& text) const { Http::httpLog()->info ("part {}: {}", partId, text); }

void DownloadParts::add (const Part& part) { add (std::vector<Part> { part }); }

void DownloadParts::add (const std::vector<Part>& list)
{
    // The running loops decide from the table when all parts are done, so the list has to be
    // complete before they begin.
    if (started)
    {
        const std::string text = "DownloadParts::add was called after starting download";
        Http::httpLog()->error (text);
        throw std::runtime_error (text);
    }
    parts.add (list);
}

std::string DownloadParts::errorMessage() const
{
    std::lock_guard guard (errorLock);
    return error;
}

// Records the first message but ends nothing. Callers follow it with stop, or the other loop would
// keep running.
void DownloadParts::fail (const std::string& message)
{
    std::lock_guard guard (errorLock);
    if (error.empty())
        error = message;
}

// Blocks until both loops have ended. The table must be filled and the callbacks set by then.
TaskOutcome DownloadParts::start (uint64_t mapIdToUse)
{
    // A stop that arrived before start is kept: start then ends at once as stopped.
    started = true;
    mapId = mapIdToUse;
    {
        std::lock_guard guard (errorLock);
        error.clear();
    }
    if (onStarted)
        onStarted();

    auto download = std::async (std::launch::async, [this] {
        try
        {
            return downloadLoop();
        }
        catch (const std::exception& e)
        {
            Http::httpLog()->error ("download thread crashed: {}", e.what());
            fail (e.what());
            // Without this the verify loop would poll for parts that no longer arrive, and the
            // wait for its result below would never end.
            stop();
            return TaskOutcome::error;
        }
    });
    // The verify loop reports a final failure by throwing. The handler keeps the text as the error
    // message and stops the download loop.
    auto verify = std::async (std::launch::async, [this] {
        try
        {
            verifyLoop();
            return TaskOutcome::completed;
        }
        catch (const std::exception& e)
        {
            fail (e.what());
            stop();
            return TaskOutcome::error;
        }
    });

    const auto downloaded = download.get();
    const auto verified = verify.get();
    started = false;
    // Looked at first: a verify failure stops the download loop, which would then usually report
    // stopped and hide the error.
    if (verified == TaskOutcome::error)
        return TaskOutcome::error;
    // One last call brings the owner's figures up to date, after a stop as well as after success.
    if (onDownloadProgress)
        onDownloadProgress (parts.downloadedBytes(), transferred.load());
    if (onFinished)
        onFinished();
    return downloaded;
}

// A stop ends the wait even if nobody resumes, so a paused task can still be ended.
void DownloadParts::waitWhilePaused() const
{
    while (paused && ! stopped)
        sleepBriefly();
}

// errorLock guards the backoff state as well as the message. The waiting flag is up just for the
// duration of the wait, so that a reader can tell a retry delay from a running transfer.
bool DownloadParts::waitAfterFailure (uint64_t partId, const std::string& what)
{
    uint64_t seconds = 0;
    {
        std::lock_guard guard (errorLock);
        seconds = backoff.nextSeconds();
    }
    log (partId, what + ", waiting " + std::to_string (seconds) + " seconds");
    waiting = true;
    const bool waited = waits.waitSeconds (seconds);
    waiting = false;
    if (waited)
        log (partId, "finished waiting");
    return waited;
}

// Fetches one part at a time. A failed part is not marked present, so after the wait the table can
// offer it again.
TaskOutcome DownloadParts::downloadLoop()
{
    // A destructor covers every way out of the loop, early returns and exceptions included.
    struct DiscardOnExit
    {
        DownloadParts& owner;
        ~DiscardOnExit()
        {
            // After a completed file, a shared request may be the next file's: its loop takes it.
            if (owner.ahead == owner.ownAhead.get() || owner.stopped)
                owner.ahead->discard();
        }
    } discardOnExit { *this };
    transferred = 0;
    // Waits for parts to be done, not just present, because the verify loop may send one back
    // after the last has arrived.
    while (! stopped && ! parts.allDone())
    {
        waitWhilePaused();
        if (stopped)
            return TaskOutcome::stopped;
        // Nothing is left to fetch while the last parts are being verified, so the loop polls
        // until one comes back or all are done.
        const auto part = parts.nextToDownload();
        if (! part)
        {
            sleepBriefly();
            continue;
        }

        const auto outcome = downloadPart (*part);
        if (! outcome.isCompleted())
            ahead->discard(); // asked before the wait that follows; the part's turn asks again
        switch (outcome.type())
        {
            case Http::Outcome::completedType:
                log (part->partId, "download succeeded");
                {
                    // The one place where both locks are held, arrivalLock first. Code that needs
                    // both must keep this order; stop takes them one after the other.
                    std::lock_guard guard (arrivalLock);
                    std::lock_guard transferGuard (transferLock);
                    auto hash = transfer != nullptr ? transfer->hashOfArrival() : nullptr;
                    // Without a hash, one left from an earlier delivery of the same part must go,
                    // or the new bytes would be judged by the old digest.
                    if (hash == nullptr)
                        arrivalDigests.erase (part->partId);
                    else
                        arrivalDigests[part->partId] = std::move (hash);
                }
                // Comes after the hash is stored: once the part is present the verify loop may
                // take it, and it would read the whole file again if it found no hash.
                parts.setPresent (part->partId, true);
                {
                    std::lock_guard guard (errorLock);
                    // Resets the retry delays under the lock that waitAfterFailure uses for them.
                    backoff.succeeded();
                }
                break;
            case Http::Outcome::stoppedType:
                log (part->partId, "download was stopped");
                // The verify loop watches the same flag, so it ends too.
                stopped = true;
                break;
            case Http::Outcome::timeoutType:
                waitAfterFailure (part->partId, "download timed out");
                break;
            default:
                if (Http::isNoSpace (outcome))
                {
                    // Another attempt cannot succeed until the user makes room; the bytes on disk stay.
                    log (part->partId, outOfSpaceMessage);
                    fail (outOfSpaceMessage);
                    stop();
                    return TaskOutcome::error;
                }
                if (Download::isFileRefused (outcome))
                {
                    // Nor when the file system refuses the part's file: the same name meets the same answer.
                    const auto message = "Unable to create the part file - " + outcome.message();
                    log (part->partId, message);
                    fail (message);
                    stop();
                    return TaskOutcome::error;
                }
                if (outcome.errorCode() == httpErrorStatusCode)
                    waitAfterFailure (part->partId, "download failed with " + outcome.message());
                else
                    waitAfterFailure (part->partId, "download failed");
                break;
        }
    }
    // Both loops wait here, so a pause that arrives during the last part keeps start from
    // returning until resume or stop.
    waitWhilePaused();
    return stopped ? TaskOutcome::stopped : TaskOutcome::completed;
}

// Source 2 fetches over the delivery network and can fall back to storage. Any other source uses
// storage alone, and its failures go straight to the loop's wait and retry.
Http::Outcome DownloadParts::downloadPart (const Part& part)
{
    log (part.partId, "downloading " + part.path.toStdString());
    // A request made ahead must name the source the next part will use, or take would not be
    // asking for the same thing. It is set once per part, so a fallback to storage does not change
    // it.
    aheadSourceNumber = source == 2 ? contentSourceCdn : contentSourceStorage;
    if (source == 2)
    {
        log (part.partId, "configured to use CloudFront endpoints");
        log (part.partId, "requesting CloudFront URL from API");
        const auto answer = getPartUrl (part.partId, contentSourceCdn);
        // Failing to get the URL does not lead to storage; the loop waits and asks again. The
        // fallback is for transfers that went wrong.
        if (! answer.outcome.isCompleted())
        {
            log (part.partId, "failed to get CloudFront URL");
            return answer.outcome;
        }
        log (part.partId, "downloading from CloudFront");
        return checkDownload (downloadFromUrl (part, answer.url), part);
    }
    log (part.partId, "configured to use S3 endpoints");
    return downloadFromStorage (part);
}

// Serves both as the normal path and as the fallback. An HTTP error status is turned into a
// failure here, since no further check follows.
Http::Outcome DownloadParts::downloadFromStorage (const Part& part)
{
    log (part.partId, "requesting S3 URL");
    const auto answer = getPartUrl (part.partId, contentSourceStorage);
    if (! answer.outcome.isCompleted())
    {
        log (part.partId, "failed to get S3 URL");
        return answer.outcome;
    }
    log (part.partId, "downloading from S3");
    return asTransfer (downloadFromUrl (part, answer.url));
}

// Uses an answer requested ahead if there is one for this map, part and source, and otherwise asks
// now and blocks. A failed request, a refusal and an unusable URL all come back as an outcome that
// is not completed, with an empty URL.
DownloadParts::PartUrl DownloadParts::getPartUrl (uint64_t partId, int contentSourceNumber)
{
    auto askedAhead = ahead->take (mapId, partId, contentSourceNumber);
    const auto reply = askedAhead ? std::move (*askedAhead) : [&] {
        const Tandrel::StageTimeline::Busy busy (Tandrel::StageTimeline::Stage::request);
        return client.getLibraryFilePartUrl (mapId, partId, contentSourceNumber);
    }();
    if (! reply.outcome().isCompleted())
    {
        log (partId, "failed to get part URL, api request " + outcomeName (reply.outcome().type()));
        return { reply.outcome(), {} };
    }
    if (! reply.isSuccess())
    {
        log (partId, "failed to get part URL, " + reply.errorMessage());
        // The request itself completed, so its outcome would read as success; an error is built
        // instead to make the loop wait and retry.
        return { Http::Outcome::error (0, reply.errorMessage()), {} };
    }
    if (! isUsableUrl (reply.url()))
    {
        // Like a refused request: the next attempt may be answered well. The URL itself may carry a
        // signature, so it is not logged.
        const std::string text = "the answer holds no usable URL";
        log (partId, "failed to get part URL, " + text);
        return { Http::Outcome::error (0, text), {} };
    }
    return { reply.outcome(), reply.url() };
}

// Runs inside a transfer's progress callback. True means the matter is settled, even if there was
// nothing to ask; false, when paused or stopped, lets a later progress call try again.
bool DownloadParts::askAhead (uint64_t currentPartId)
{
    // Counted before the flags are read: a pause that comes in between makes the answer unusable.
    const auto pausesSeen = ahead->pauseCount();
    if (stopped || paused)
        return false;
    // A later part of this file comes first, and only when there is none is the next file's first
    // part considered.
    std::optional<uint64_t> partId;
    if (const auto next = parts.nextToDownloadAfter (currentPartId))
        partId = next->partId;
    else if (nextFilePart)
        partId = nextFilePart();
    if (partId)
        ahead->ask (mapId, *partId, aheadSourceNumber.load(), pausesSeen);
    return true;
}

Http::Outcome DownloadParts::downloadFromUrl (const Part& part, const std::string& url)
{
    Download* active = nullptr;
    {
        std::lock_guard guard (transferLock);
        // The previous transfer is kept until now because the download loop takes its hash and
        // checkDownload reads its byte count after the run.
        transfer.reset();
        // stop raises the flag under this same lock, so it either finds the new transfer or is
        // noticed here before one is made.
        if (stopped)
        {
            // Tells checkDownload that nothing was attempted, so the stop is passed on without a
            // fallback.
            transferMade = false;
            log (part.partId, "download was stopped after the Api request completed but before the actual download started");
            return Http::Outcome::stopped();
        }
        transfer = std::make_unique<Download> (maker);
        transferMade = true;
        // A stop between this point and the transfer's start would reach a transfer that is not running
        // yet, which ignores it: the transfer looks at the flag itself once it runs.
        transfer->onStarted = [this, created = transfer.get()] {
            if (stopped)
                created->stop();
        };
        downloadingPartId = part.partId;
        askedDuringTransfer = false;
        transfer->onProgress = [this, partId = part.partId] (uint64_t onDisk, uint64_t received) {
            // Asks once the first bytes have come in, when the current URL has proved to work, and
            // repeats until askAhead reports the matter settled.
            if (received > 0 && ! askedDuringTransfer)
                askedDuringTransfer = askAhead (partId);
            parts.setDownloadedBytes (downloadingPartId, onDisk);
            // transferred holds the finished transfers and received the running one: after
            // transfers of 40 and 60 bytes, 5 bytes of a third are reported as 105.
            if (onDownloadProgress)
                onDownloadProgress (parts.downloadedBytes(), transferred.load() + received);
        };
        active = transfer.get();
    }

    // Only this thread replaces the transfer, so it lives while it runs outside the lock.
    const auto outcome = active->run (url, juce::File (part.path), part.bytes, "part " + std::to_string (part.partId) + ": ");
    log (part.partId, "finished downloading");
    {
        std::lock_guard guard (transferLock);
        // The count is added and the part id cleared under one lock, so bytesTransferred cannot
        // count the same transfer twice or miss it.
        transferred += active->bytesReceived();
        downloadingPartId = 0;
    }
    return outcome;
}

// Decides whether a network delivery stands or the part is fetched from storage instead. The
// storage result is returned as it is, so there is one fallback per attempt.
Http::Outcome DownloadParts::checkDownload (const Http::Outcome& delivered, const Part& part)
{
    if (! transferMade || Http::isNoSpace (delivered) || Download::isFileRefused (delivered))
        return delivered; // another source cannot make room on the drive, nor make the file acceptable

    // Tested on the original reply, because asTransfer replaces an error status with an outcome
    // built from a code and a text.
    const bool forbidden = isForbidden (delivered);
    const auto outcome = asTransfer (delivered);
    const bool shortRead = isShortRead (outcome);
    const bool timeout = outcome.isTimeout();
    const bool regular = isRegularFile (part.path);
    // A part that is meant to have 0 bytes is not treated as a failed delivery.
    const bool emptyFile = regular && sizeOnDisk (part.path) == 0 && part.bytes != 0;
    const bool noWriteAccess = regular && ! ownerMayWrite (part.path);
    // Searching backwards from position 0 can match only at the start, so this tests whether the
    // message begins with "cannot open".
    const bool openFailed = outcome.isError() && outcome.errorCode() && *outcome.errorCode() == Http::SynchronousDownloader::writeFailedCode
                            && outcome.message().rfind ("cannot open", 0) == 0;
    const bool failed = outcome.isError();
    // An empty or write-protected file leads to the fallback even when the transfer reported
    // success. Several flags can be set at once, since a 403 is also a failure.
    if (! (forbidden || shortRead || timeout || emptyFile || noWriteAccess || openFailed || failed))
        return outcome;

    // The first match names the reason, from specific to general: a 403 is logged as such and not
    // as an unknown error.
    std::string reason;
    if (forbidden)
        reason = "403";
    else if (shortRead)
        reason = "Short read";
    else if (timeout)
        reason = "Download time out";
    else if (emptyFile)
    {
        uint64_t received = 0;
        {
            std::lock_guard guard (transferLock);
            received = transfer ? transfer->bytesReceived() : 0;
        }
        reason = "Downloaded file has size 0 bytes - Downloaded " + std::to_string (received);
        // The empty file is removed so that the storage transfer does not start from it.
        VECore::Filesystem::remove (part.path);
    }
    else if (noWriteAccess)
        reason = "Unable to write to download location - no write access";
    else if (openFailed)
        reason = "Unable to open file output stream";
    else
        reason = "Unknown error '" + outcome.message() + "'";
    log (part.partId, reason + " detected, falling back to S3");

    // The source reads 1 only while storage is in use. It is then restored, so the next part tries
    // the delivery network again.
    const int32_t configured = source.exchange (1);
    const auto fromStorage = downloadFromStorage (part);
    source = configured;
    return fromStorage;
}

// A mismatch sends the part back to the download loop, while a failure that a retry cannot cure is
// thrown, and start's handler turns it into the error outcome.
void DownloadParts::verifyLoop()
{
    while (! stopped && ! parts.allDone())
    {
        waitWhilePaused();
        if (stopped)
            return;
        const auto part = parts.nextToVerify();
        if (! part)
        {
            sleepBriefly();
            continue;
        }

        log (part->partId, "verifying");
        // A malformed checksum could not be matched by any data, so fetching the part again would
        // be pointless.
        if (! isDigestText (part->checksum))
        {
            const auto text = "part " + std::to_string (part->partId) + ": the expected checksum '" + part->checksum + "' is not an MD5 digest";
            log (part->partId, "verifying failed, " + text);
            throw std::runtime_error (text);
        }

        const auto size = sizeOnDisk (part->path);
        log (part->partId, "expect filesize " + std::to_string (part->bytes) + " actual filesize " + std::to_string (size));
        // The cheap size test comes first: 990 bytes on disk for a part of 1000 are rejected
        // without hashing.
        if (size == part->bytes)
        {
            const auto verdict = verifyPart (*part);
            if (verdict == 1)
            {
                log (part->partId, "verifying complete ");
                parts.setDone (part->partId, true);
                continue;
            }
            if (verdict == 0)
                continue; // stopped: the part stays downloaded and unverified
        }

        log (part->partId, "verifying failed, removing and starting again");
        // Checked before the file is removed, because removing it would free space and hide the
        // cause. The part also stays on disk in this case.
        if (juce::File (part->path).getBytesFreeOnVolume() == 0)
        {
            log (part->partId, outOfSpaceMessage);
            throw std::runtime_error (outOfSpaceMessage);
        }
        // A delivery of the wrong size or bytes is fetched again at once: the network works, so there is
        // nothing to wait for. It may happen only a few times.
        VECore::Filesystem::remove (part->path);
        // Counted per part, whether the size or the digest was wrong. With a limit of 3, the part
        // is fetched again twice, and the third mismatch ends the run.
        if (++checksumFailures[part->partId] >= maxChecksumFailures)
        {
            const auto times = std::to_string (maxChecksumFailures);
            log (part->partId, "giving up, the downloaded data did not match its checksum " + times + " times");
            throw std::runtime_error ("part " + std::to_string (part->partId) + ": " + part->path.toStdString()
                                      + " did not match its checksum " + times + " times");
        }
        // Comes after the removal, since the download loop may take the part at once and must not
        // find the rejected file.
        parts.reset (part->partId);
    }
    // Mirrors the end of the download loop: while paused, the verify side does not report
    // completion either.
    waitWhilePaused();
}

// Created under the lock through which stop reaches it. The callback first updates the part's
// count, so that the sum it reports includes the new bytes.
void DownloadParts::createChecksummer (uint64_t partId)
{
    std::lock_guard guard (checksumLock);
    checksum = std::make_unique<Checksum>();
    verifyingPartId = partId;
    checksum->onProgress = [this] (uint64_t n) {
        parts.setCheckedBytes (verifyingPartId, n);
        if (onVerifyProgress)
            onVerifyProgress (parts.checkedBytes());
    };
}

/** 1 matches, -1 does not match (or cannot be read), 0 stopped. */
int DownloadParts::verifyPart (const Part& part)
{
    // Prefers the digest computed during arrival and reads the file only if there is none. The
    // entry is taken out of the map, so a later delivery cannot meet it again, and the wait
    // happens outside the lock.
    std::shared_ptr<ArrivalHash> hash;
    {
        std::lock_guard guard (arrivalLock);
        if (const auto found = arrivalDigests.find (part.partId); found != arrivalDigests.end())
        {
            hash = std::move (found->second);
            arrivalDigests.erase (found);
        }
    }
    // The hash may still be reading the part's last bytes; a stop cancels it.
    const auto arrived = hash != nullptr ? hash->result().get() : std::string();
    // Tested before the digest is used, so that a stop is not mistaken for a mismatch, which would
    // delete the part.
    if (stopped)
        return 0;
    if (! arrived.empty())
    {
        log (part.partId, "expect checksum " + part.checksum + " actual checksum " + arrived);
        // No file is read on this path, so the counter jumps to the part's full size at once.
        parts.setCheckedBytes (part.partId, part.bytes);
        if (onVerifyProgress)
            onVerifyProgress (parts.checkedBytes());
        return digestsMatch (part.checksum, arrived) ? 1 : -1;
    }

    createChecksummer (part.partId);
    Checksum* active = nullptr;
    {
        std::lock_guard guard (checksumLock);
        active = checksum.get();
    }
    std::ifstream input (fsPath (part.path), std::ios::binary);
    // Only this thread replaces the checksum, so it lives while it runs outside the lock.
    active->calculate (input);
    // The preset answer stands for a file that could not be read; the verify loop then removes it
    // and has it fetched again.
    int verdict = -1;
    if (active->isStopped())
        verdict = 0;
    else if (active->isFinished())
    {
        log (part.partId, "expect checksum " + part.checksum + " actual checksum " + active->result());
        verdict = digestsMatch (part.checksum, active->result()) ? 1 : -1;
    }
    else
        log (part.partId, "could not read " + part.path.toStdString());
    {
        // Destroyed under the lock, because stop calls the object while holding it.
        std::lock_guard guard (checksumLock);
        checksum.reset();
        verifyingPartId = 0;
    }
    return verdict;
}

// Holds the transfer and the URL requests. A part check already running goes on, and the verify
// loop waits before the next one.
void DownloadParts::pause()
{
    std::lock_guard guard (transferLock);
    ahead->pause();
    if (transfer)
        transfer->pause();
    paused = true;
}

void DownloadParts::resume()
{
    std::lock_guard guard (transferLock);
    // The owner restarts its speed measurement on resume, so bytes of transfers finished before it
    // must not count.
    transferred = 0;
    if (transfer)
        transfer->resume();
    paused = false;
}

// Breaks off everything a loop may be waiting for: a transfer, an API call, a retry delay, a hash.
// The loops call it too, so no caller may hold one of the locks taken here.
void DownloadParts::stop()
{
    {
        std::lock_guard guard (transferLock);
        stopped = true;
        // Loops held by a pause must be let go so that they can see the stop.
        paused = false;
        if (transfer)
            transfer->stop();
    }
    callStop.cancel();
    ahead->stop();
    waits.stop();
    {
        std::lock_guard guard (arrivalLock);
        for (auto& [partId, hash] : arrivalDigests)
            hash->cancel();
    }
    std::lock_guard guard (checksumLock);
    if (checksum)
        checksum->stop();
}

// Adds the running transfer to the finished ones: 100 bytes finished and 5 arriving give 105. When
// the transfer ends, its part id becomes 0 and the same 105 come from the first term alone.
uint64_t DownloadParts::bytesTransferred() const
{
    std::lock_guard guard (transferLock);
    return transferred.load() + (downloadingPartId != 0 && transfer ? transfer->bytesReceived() : 0);
}
} // namespace kwcore::Tasks
