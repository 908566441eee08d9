#pragma once

#include <kwcore/api/ClientInterface.h>
#include <kwcore/api/StoppableClient.h>
#include <kwcore/http/Cancellation.h>
#include <kwcore/http/HttpMaker.h>
#include <kwcore/http/Outcome.h>
#include <kwcore/tasks/Checksum.h>
#include <kwcore/tasks/Download.h>
#include <kwcore/tasks/PartRegistry.h>
#include <kwcore/tasks/PartUrlAhead.h>
#include <kwcore/tasks/StopWait.h>
#include <kwcore/tasks/TaskOutcome.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kwcore::Tasks
{
/** The web API's numbers for where a part comes from. */
constexpr int contentSourceCdn = 10;
constexpr int contentSourceStorage = 20;

/** Why a download ends at once when its drive is full (a part or a merged file could not be written, or
    a part could not be verified with no space left). */
inline const std::string outOfSpaceMessage = "ran out of space on download drive";

/** The error code of a part transfer that was answered with an HTTP error status (its message names the
    status): such a reply delivers no part, and counts as a failed transfer. */
constexpr int32_t httpErrorStatusCode = 9;
static_assert (httpErrorStatusCode != Download::fileRefusedCode, "an HTTP error status must not read as a refused part file");

/** True when the transfer was answered with HTTP 403. */
bool isForbidden (const Http::Outcome& outcome);
/** True when the received length did not match the announced one. */
bool isShortRead (const Http::Outcome& outcome);

/** Brings every part of one library file onto the disk, complete and verified: a download loop fetches one
    part at a time (part URLs from the web API, the content-delivery network first with one attempt from
    object storage when it fails, waits that grow to 60 s between failed attempts, without a limit), and a
    verify loop checks each downloaded part's size and MD5 meanwhile (the MD5 of a part that this loop wrote
    to its full size is taken as its bytes arrived, so the part is not read again for it).

    A failed transfer (no connection, a reset, a stall, an HTTP error status, a part-URL answer that is
    refused or holds no usable URL) is tried again after the wait. A delivered part whose size or MD5 is
    wrong is deleted and fetched again at once, without a wait, at most three times in all; then the
    download ends with an error that names the part's file. A part that cannot be written because the
    drive is full ends the download with an error at once.

    While a part transfers, the loop asks for the URL of the next part that needs one, so that its transfer
    starts as soon as the current one ends. Such a URL serves only its own part and the source it was asked
    from; a stop, a pause or a failed transfer discards it (the part's URL is then asked for again), and its
    answer is judged and logged when the part's turn comes, as if it had been asked for then. The loops of
    the files of one run may share what is asked ahead (shareAskAhead): while a file's last part transfers,
    its loop asks for the URL of the next file's first part that needs one.

    start blocks its caller; pause, resume, stop and the reads may come from any thread. stop also cuts
    short the part-URL request under way. */
class DownloadParts
{
public:
    /** contentSource: 1 object storage, 2 content-delivery network (the settings' "data.user.cdn"). */
    DownloadParts (Api::ClientInterface& client, HttpMaker& maker, int32_t contentSource,
                   std::chrono::milliseconds secondLength = std::chrono::seconds (1));
    ~DownloadParts();

    DownloadParts (const DownloadParts&) = delete;
    DownloadParts& operator= (const DownloadParts&) = delete;

    std::function<void()> onStarted;
    /** (sum of the parts' downloaded bytes, bytes transferred since start or the last resume) */
    std::function<void (uint64_t, uint64_t)> onDownloadProgress;
    /** (sum of the parts' verified bytes) */
    std::function<void (uint64_t)> onVerifyProgress;
    std::function<void()> onFinished;

    struct PartUrl
    {
        Http::Outcome outcome;
        std::string url;
    };

    /** Only before start: asks ahead through a request shared with the loops of the run's other files
        instead of one of its own, and asks for nextFilePart() (the part of the next file that needs a URL,
        if any) while its own last part transfers. The owner discards what is left after a completed file
        and stops it with the run; this loop discards it after a failed transfer, a stop or a pause. */
    void shareAskAhead (PartUrlAhead& shared, std::function<std::optional<uint64_t>()> nextFilePart);

    /** Only before start; afterwards logs and throws std::runtime_error. */
    void add (const Part& part);
    void add (const std::vector<Part>& parts);

    /** Completed, stopped or error; blocks the caller. */
    TaskOutcome start (uint64_t mapId);

    void pause();
    void resume();
    void stop();

    uint64_t bytesTransferred() const;
    int32_t contentSource() const { return source.load(); }
    bool isWaiting() const { return waiting.load(); }
    uint64_t downloadedBytes() const { return parts.downloadedBytes(); }
    uint64_t checkedBytes() const { return parts.checkedBytes(); }
    /** Why start ended with an error; empty otherwise. */
    std::string errorMessage() const;

private:
    TaskOutcome downloadLoop();
    void verifyLoop();
    Http::Outcome downloadPart (const Part& part);
    PartUrl getPartUrl (uint64_t partId, int contentSourceNumber);
    /** Asks for the URL of the part after this one (or the next file's first) once this one's bytes
        arrive; from the transfer's thread. False when a pause or stop held it back. */
    bool askAhead (uint64_t currentPartId);
    Http::Outcome downloadFromStorage (const Part& part);
    Http::Outcome downloadFromUrl (const Part& part, const std::string& url);
    Http::Outcome checkDownload (const Http::Outcome& outcome, const Part& part);
    int verifyPart (const Part& part);
    void createChecksummer (uint64_t partId);
    /** Waits out one failed attempt; false when stopped meanwhile. */
    bool waitAfterFailure (uint64_t partId, const std::string& what);
    void waitWhilePaused() const;
    void fail (const std::string& message);
    void log (uint64_t partId, const std::string& text) const;

    Http::Cancellation callStop; ///< cancelled by stop: ends the part-URL request under way
    Api::StoppableClient client;
    std::unique_ptr<PartUrlAhead> ownAhead; ///< what this loop asks ahead unless it shares the run's
    PartUrlAhead* ahead = nullptr;
    std::function<std::optional<uint64_t>()> nextFilePart;
    std::atomic<bool> askedDuringTransfer { false }; ///< the transfer under way has asked ahead (or found nothing to ask)
    std::atomic<int> aheadSourceNumber { contentSourceCdn }; ///< the source of the current part's first attempt
    HttpMaker& maker;
    std::atomic<int32_t> source;
    std::unique_ptr<Download> transfer;
    bool transferMade = false;
    mutable std::mutex transferLock;
    std::unique_ptr<Checksum> checksum;
    std::mutex checksumLock;
    PartRegistry parts;
    uint64_t mapId = 0;
    std::atomic<bool> paused { false }, started { false }, stopped { false }, waiting { false };
    std::atomic<uint64_t> verifyingPartId { 0 };
    std::atomic<uint64_t> downloadingPartId { 0 };
    std::atomic<uint64_t> transferred { 0 };
    StopWait waits;
    Backoff backoff;
    std::map<uint64_t, int> checksumFailures;
    std::mutex arrivalLock; // guards arrivalDigests
    std::map<uint64_t, std::shared_ptr<ArrivalHash>> arrivalDigests; ///< per part: the MD5 of the bytes this loop wrote
    mutable std::mutex errorLock;
    std::string error;
};
} // namespace kwcore::Tasks
