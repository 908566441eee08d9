/*
 * Runs one blocking download into a caller's stream over libcurl, JUCE's web stream or the asio
 * engine. start resets the per-transfer flags and picks a transport; curl and stream attempts that
 * fail without a more specific verdict hand the same request to the asio path. The transports push
 * body bytes through writeBlock, which records a failed write and reports progress, and the
 * recorded flags are turned into the final outcome afterwards. stop may run on another thread, so
 * connectorLock covers the connector and stream pointers while stopFlag remembers the request
 * between transports.
 */
#include <kwcore/http/ResumableDownloader.h>

#include <kwcore/http/Http.h>
#include <kwcore/http/Log.h>
#include <kwcore/http/TextHelpers.h>
#include <kwcore/http/ResponseParsing.h>

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace kwcore::Http
{
namespace
{
bool isSuccess (int status) { return status == 200 || status == 206; }

/** A reply to a resumed request that carries the wrong bytes or none at all: any other success status
    (a whole body from byte 0) or "range not satisfiable". */
bool refusesRange (int status) { return (status >= 200 && status <= 299 && status != 206) || status == 416; }

Outcome resumeRejected (uint64_t offset)
{
    return Outcome::error (SynchronousDownloader::resumeRejectedCode,
                           "The server did not resume the transfer at byte " + std::to_string (offset));
}

} // namespace

bool isNoSpaceError (int error) { return error == ENOSPC || error == EDQUOT; }

bool isNoSpace (const Outcome& outcome) { return outcome.errorCode() && *outcome.errorCode() == SynchronousDownloader::noSpaceCode; }

// Meant to be called after writeBlock has returned false. A stream that fails without setting
// errno leaves writeError at 0 and so gets the general code.
Outcome SynchronousDownloader::writeFailure() const
{
    if (isNoSpaceError (writeError))
        return Outcome::error (noSpaceCode, "The downloaded data could not be written: " + std::string (std::strerror (writeError)));
    return Outcome::error (writeFailedCode, "The downloaded data could not be written");
}

// The settings are stored by value, so the choice of transport is fixed here, while the engine
// itself is held by reference through asio and must outlive this object.
SynchronousDownloader::SynchronousDownloader (HttpInterface& engine)
    : asio (engine), connection (engine.connectionSettings)
{
}

SynchronousDownloader::~SynchronousDownloader() = default;

// The value is kept twice: timeoutMs serves curl and the stream, asio keeps its own. timeoutMs is
// a plain field, so change it between transfers, not during one.
void SynchronousDownloader::setTimeout (uint32_t milliseconds)
{
    timeoutMs = milliseconds;
    asio.setTimeout (milliseconds);
}

void SynchronousDownloader::setStopCondition (std::function<bool()> condition)
{
    std::lock_guard lock (connectorLock);
    stopCondition = std::move (condition);
}

std::string SynchronousDownloader::urlOf (const Request& request)
{
    const auto& endpoint = request.endpoint();
    return (endpoint.isSecure() ? "https://" : "http://") + hostWithPort (endpoint) + request.path();
}

Outcome SynchronousDownloader::start (const Request& request, std::ostream& out, Progress progressToUse)
{
    {
        // The condition runs with connectorLock held, and std::mutex is not recursive, so it must
        // not call stop or setStopCondition on this object. The assignment also clears a stop left
        // over from an earlier transfer.
        std::lock_guard lock (connectorLock);
        stopFlag = stopCondition ? stopCondition() : false;
    }
    progress = std::move (progressToUse);
    writeFailed = false;
    writeError = 0;
    rangeRejected = false;

    if (stopFlag)
        return Outcome::stopped();

    // A proxy overrides the configured choice: with downloader 2 and a proxy address set, curl is
    // still used.
    const bool useCurl = ! connection.proxyAddress.empty() || connection.downloader == 0 || connection.downloader == 1;
    if (useCurl)
        return downloadWithCurl (request, out);
    if (connection.downloader == 2)
        return downloadWithStream (request, out);
    return downloadWithAsio (request, out);
}

// Reaches every transport, because a curl or stream attempt may already have fallen back to asio.
// Swapping in refuseData makes curl's next block count as unwritten, which ends that transfer even
// if data is already waiting.
void SynchronousDownloader::stop()
{
    {
        std::lock_guard lock (connectorLock);
        stopFlag = true;
        if (connector != nullptr)
        {
            connector->stop();
            connector->writeFunction = &SynchronousDownloader::refuseData;
        }
        if (stream != nullptr)
            stream->cancel();
    }
    asio.stop();
}

bool SynchronousDownloader::writeBlock (std::ostream& out, const char* data, uint64_t count)
{
    // Cleared first so that the value saved below belongs to this write and not to some earlier
    // call.
    errno = 0;
    out.write (data, static_cast<std::streamsize> (count));
    if (! out.good())
    {
        // Stored before writeFailed, so a thread that sees the flag also sees the matching errno.
        writeError = errno;
        writeFailed = true;
        return false;
    }
    // The progress function must not be empty: std::function throws std::bad_function_call when it
    // has no target.
    progress (count);
    return true;
}

size_t SynchronousDownloader::refuseData (SynchronousDownloader*, const char*, size_t) { return 0; }

// libcurl ends the transfer when the returned count differs from the one it passed, so 0 means
// refusal. With offset 1000, a 200 sets rangeRejected and writes nothing, while a 404 ends the
// curl transfer without that flag.
size_t SynchronousDownloader::writeCurlData (SynchronousDownloader* owner, const char* data, size_t count)
{
    const int status = owner->connector->statusCode();
    if (owner->offset > 0 ? status != 206 : ! isSuccess (status))
    {
        if (owner->offset > 0 && refusesRange (status))
            owner->rangeRejected = true;
        return 0;
    }
    // contentRangeStart is -1 when the 206 carried no usable Content-Range, so such a reply is
    // refused here too.
    if (owner->offset > 0 && owner->connector->contentRangeStart != static_cast<int64_t> (owner->offset))
    {
        owner->rangeRejected = true; // a partial reply that starts elsewhere would land at the wrong place
        return 0;
    }
    if (owner->connector->destination == nullptr || ! owner->writeBlock (*owner->connector->destination, data, count))
        return 0;
    return count;
}

Outcome SynchronousDownloader::downloadWithCurl (const Request& request, std::ostream& out)
{
    // Kept in a member because writeCurlData and judged need it as well.
    offset = request.resumeOffset();
    Connector::HeaderMap headers;
    for (const auto& [name, value] : request.headers())
        headers.emplace (juce::String (name), juce::String (value)); // the first value of a name wins

    bool ok = false;
    Connector* current = nullptr;
    try
    {
        // The connector is fully set up before it is published under the lock, so stop never meets
        // one without its destination or write function.
        auto fresh = std::make_unique<Connector> (this, juce::String (urlOf (request)), connection, std::move (headers));
        fresh->destination = &out;
        fresh->writeFunction = &SynchronousDownloader::writeCurlData;
        // Whole seconds with a floor of one: 5000 ms gives 5, 1999 gives 1 and 300 also gives 1.
        fresh->setStallTimeout (static_cast<long> (std::max<uint32_t> (timeoutMs / 1000, 1)));
        {
            std::lock_guard lock (connectorLock);
            connector = std::move (fresh);
            current = connector.get();
            // A stop that came before publication could not reach this connector, but it left
            // stopFlag set. One that comes later finds the connector and stops it directly.
            if (stopFlag)
                return Outcome::stopped();
        }
        // Runs without the lock; otherwise stop would block until the transfer had ended by
        // itself.
        ok = current->download (offset);
    }
    catch (const curl::CurlSetupError& e)
    {
        httpLog()->error ("Error setting up CURL Downloader");
        curlRecord.code = static_cast<int32_t> (e.code());
        curlRecord.message = e.what();
        httpLog()->info ("falling back to older request system");
        return downloadWithAsio (request, out);
    }

    // The order matters: a stop or a failed write also makes curl report a failure, so both causes
    // are tested before curl's own result is looked at.
    if (current->stopped)
        return Outcome::stopped();
    if (writeFailed)
        return writeFailure();
    if (! ok)
    {
        curlRecord.code = current->errorCode;
        curlRecord.message = current->errorText;
    }
    // libcurl can refuse a reply that ignores the range before writeCurlData sees a block, so its
    // error code is tested along with the flag.
    if (rangeRejected || (! ok && current->errorCode == CURLE_RANGE_ERROR))
        return resumeRejected (offset);

    if (current->contentLength != current->downloadTotal)
    {
        auto log = httpLog();
        log->error ("content length does not match bytes transferred");
        log->error ("content legnth:    {}", current->contentLength);
        log->error ("bytes transferred: {}", current->downloadTotal.load());
        return Outcome::error (lengthMismatchCode, "");
    }

    if (ok)
        return judged (Outcome::completed (current->statusCode()));

    httpLog()->info ("falling back to older request system");
    return downloadWithAsio (request, out);
}

Outcome SynchronousDownloader::downloadWithStream (const Request& request, std::ostream& out)
{
    offset = request.resumeOffset();
    juce::String extraHeaders;
    for (const auto& [name, value] : request.headers())
        extraHeaders << juce::String (name) << ": " << juce::String (value) << "\n";
    // The open-ended form asks for the rest of the resource: offset 1000 gives "Range:
    // bytes=1000-".
    if (offset != 0)
        extraHeaders << "Range" << ": bytes=" << juce::String (static_cast<juce::int64> (offset)) << "-";

    FrameworkStream::Options options;
    options.extraHeaders = extraHeaders;
    options.connectionTimeoutMs = static_cast<int> (timeoutMs);
    options.requestCommand = "GET";
    FrameworkStream web (juce::URL (juce::String (urlOf (request))), false, options);
    // Publishes the stream to stop for exactly as long as it exists. It is declared after web and
    // so destroyed before it, on every return path, which keeps stop from using a dangling
    // pointer.
    struct Registered
    {
        SynchronousDownloader& owner;
        Registered (SynchronousDownloader& o, FrameworkStream& w) : owner (o)
        {
            std::lock_guard lock (owner.connectorLock);
            owner.stream = &w;
            if (owner.stopFlag)
                w.cancel();
        }
        ~Registered()
        {
            std::lock_guard lock (owner.connectorLock);
            owner.stream = nullptr;
        }
    } registered (*this, web);

    const bool connected = web.connect();
    // Tested before the connection result, since a cancelled connect would otherwise look like a
    // failure and start the asio fallback.
    if (stopFlag)
        return Outcome::stopped();
    const int status = web.stream().getStatusCode();
    const auto responseHeaders = web.stream().getResponseHeaders();
    if (! connected)
    {
        httpLog()->info ("falling back to older request system");
        streamRecord.code = 0;
        streamRecord.message = "Failed to create input stream";
        return downloadWithAsio (request, out);
    }

    // JUCE 7's curl backend loses the first header line of every reply, so a 206 whose Content-Range
    // did not come through is taken as the answer to the one range asked for.
    const auto contentRange = responseHeaders["Content-Range"];
    // For offset 1000, "bytes 1000-1999/2000" is accepted; "bytes 0-1999/2000" yields 0, and a
    // malformed value yields -1, so both are refused.
    const bool accepted = offset > 0 ? (status == 206 && (contentRange.isEmpty() || Text::contentRangeStart (contentRange.toStdString()) == static_cast<int64_t> (offset)))
                                     : isSuccess (status);
    if (! accepted)
    {
        streamRecord.code = status;
        streamRecord.message = "Reply not written";
        // A 206 that gets here starts at the wrong byte. It is named separately because
        // refusesRange does not count 206 as a refusal.
        if (offset > 0 && (refusesRange (status) || status == 206))
            return resumeRejected (offset);
        // Completed means only that a reply came, for example a 404; nothing was written, so
        // callers must look at the status.
        return Outcome::completed (status);
    }

    std::vector<char> block (streamBlockSize);
    uint64_t received = 0;
    auto& body = web.stream();
    while (! body.isExhausted() && ! stopFlag)
    {
        const int n = body.read (block.data(), streamBlockSize);
        // A lost connection can end the loop here as well as a finished body; the count check
        // below tells them apart.
        if (n <= 0)
            break;
        if (! writeBlock (out, block.data(), static_cast<uint64_t> (n)))
            return writeFailure();
        received += static_cast<uint64_t> (n);
    }
    const auto expected = body.getTotalLength();

    if (stopFlag)
        return Outcome::stopped();
    // A negative total means the length is unknown and cannot be checked. With 1000 expected and
    // 600 received the result is an error, but the 600 bytes stay in the stream.
    if (expected >= 0 && received != static_cast<uint64_t> (expected))
    {
        httpLog()->error ("content length does not match bytes transferred");
        httpLog()->error ("content legnth:    {}", expected);
        httpLog()->error ("bytes transferred: {}", received);
        return Outcome::error (lengthMismatchCode, "");
    }
    return Outcome::completed (status);
}

Outcome SynchronousDownloader::downloadWithAsio (const Request& request, std::ostream& out)
{
    offset = request.resumeOffset();
    const auto resumeAt = offset;
    std::atomic<bool> refused { false };

    // May run on the engine's thread. The captured references stay valid because asio.start does
    // not return before its task has ended.
    auto onData = [this, &out, resumeAt, &refused] (StatusCode code, uint64_t, asio::streambuf* buffer)
    {
        const int status = static_cast<int> (code);
        const auto available = buffer->size();
        // Blocks can still arrive after a refusal; they are consumed and dropped so that nothing
        // more reaches the stream.
        if (refused || writeFailed)
        {
            buffer->consume (available);
            return;
        }
        if (resumeAt > 0 ? status != 206 : ! isSuccess (status))
        {
            buffer->consume (available);
            if (resumeAt > 0 && refusesRange (status))
            {
                // Set before asio.stop, because the transfer then ends as stopped and only this
                // flag tells why.
                rangeRejected = true;
                refused = true;
                asio.stop();
                return;
            }
            // Other statuses let the transfer run on with its body discarded, so the caller still
            // gets the real status.
            asioRecord.code = status;
            asioRecord.message = "Error during ASIO data_handler";
            return;
        }
        const auto* data = static_cast<const char*> (buffer->data().data());
        const bool written = writeBlock (out, data, available);
        buffer->consume (available);
        if (! written)
        {
            refused = true;
            asio.stop();
        }
    };

    // asio.start clears its own stop flag, so a stop made just before it would be lost there.
    // stopFlag survives and is applied again once the engine has started.
    auto onStarted = [this]
    {
        if (stopFlag)
            asio.stop();
    };

    const auto outcome = asio.start (request, onData, onStarted);
    // These checks come before the outcome, which only says stopped when onData itself ended the
    // transfer.
    if (writeFailed)
        return writeFailure();
    if (rangeRejected || (outcome.isError() && outcome.errorCode() == Http::resumeMismatchCode))
        return resumeRejected (resumeAt);
    return judged (outcome);
}

// Catches refusals without a body, for which no data callback ran: at offset 1000 an empty 416
// arrives as completed and becomes resumeRejected, while a 404 passes unchanged. A missing status
// counts as 0, which refuses nothing.
Outcome SynchronousDownloader::judged (Outcome outcome) const
{
    if (outcome.isCompleted() && offset > 0 && refusesRange (outcome.status().value_or (0)))
        return resumeRejected (offset);
    return outcome;
}
} // namespace kwcore::Http
