#pragma once

#include <kwcore/http/FrameworkStream.h>
#include <kwcore/http/HttpInterface.h>
#include <kwcore/http/SynchronousHttp.h>
#include <kwcore/http/URLConnector.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>

namespace kwcore::Http
{
/** The last failure of one transport, for diagnostics. */
struct TransportError
{
    int32_t code = 0;
    std::optional<std::string> message;
};

/** Fetches one resource into a caller's stream, from the request's resume offset on. */
class SynchronousDownloaderInterface
{
public:
    using Progress = std::function<void (uint64_t)>;

    virtual uint64_t bytesTransferred() const = 0;
    virtual void setTimeout (uint32_t milliseconds) = 0;
    virtual Outcome start (const Request& request, std::ostream& out, Progress progress) = 0;
    virtual void stop() = 0;
    virtual const TransportError& curlError() const = 0;
    virtual const TransportError& asioError() const = 0;
    virtual const TransportError& streamError() const = 0;

protected:
    ~SynchronousDownloaderInterface() = default;
};

/** True for the errors of a write that found no room: the drive is full or the user's quota is used up. */
bool isNoSpaceError (int error);

/** True when the outcome is a transfer that ended because the drive had no room left. */
bool isNoSpace (const Outcome& outcome);

/** The resumable synchronous downloader. The first transport follows the connection settings: curl
    (default, "curl", or any proxy), the framework's URL stream ("juce") or the asio client ("asio" and
    anything unknown); curl and a stream that cannot be opened fall back to the asio client.

    Every transport reaches the endpoint's own port. Only body bytes of a 200 or 206 reply are written;
    a resumed request (offset above 0) writes only a 206 reply and ends any other reply with the error
    resumeRejectedCode, having written nothing. A failed write to the stream ends the transfer with
    writeFailedCode, or with noSpaceCode when the drive had no room left (ENOSPC, EDQUOT). The progress
    function receives the byte count of every block written. */
class SynchronousDownloader final : public SynchronousDownloaderInterface
{
public:
    static constexpr int32_t lengthMismatchCode = 2;
    static constexpr int32_t resumeRejectedCode = 5;
    static constexpr int32_t writeFailedCode = 6;
    static constexpr int32_t noSpaceCode = 7;
    static constexpr int streamBlockSize = 32768;

    explicit SynchronousDownloader (HttpInterface& engine);
    ~SynchronousDownloader();

    uint64_t bytesTransferred() const override { return asio.bytesTransferred(); }
    void setTimeout (uint32_t milliseconds) override;

    /** Blocks until the transfer ends. The progress function may run on the asio engine's thread. */
    Outcome start (const Request& request, std::ostream& out, Progress progress) override;

    /** Ends a running transfer as stopped; callable from any thread. */
    void stop() override;

    /** Consulted when a transfer begins: when it answers true the transfer ends at once as stopped. So
        an owner's stop that arrives just before start is not lost. */
    void setStopCondition (std::function<bool()> condition);

    const TransportError& curlError() const override { return curlRecord; }
    const TransportError& asioError() const override { return asioRecord; }
    const TransportError& streamError() const override { return streamRecord; }

    /** The URL text for the curl and stream transports: scheme, host, the port when it is not the
        scheme's default, then the request's path with its query. */
    static std::string urlOf (const Request& request);

private:
    using Connector = CURLConnector<SynchronousDownloader>;

    Outcome downloadWithCurl (const Request& request, std::ostream& out);
    Outcome downloadWithStream (const Request& request, std::ostream& out);
    Outcome downloadWithAsio (const Request& request, std::ostream& out);
    Outcome judged (Outcome outcome) const;
    bool writeBlock (std::ostream& out, const char* data, uint64_t count);
    Outcome writeFailure() const;

    static size_t writeCurlData (SynchronousDownloader* owner, const char* data, size_t count);
    static size_t refuseData (SynchronousDownloader* owner, const char* data, size_t count);

    std::atomic<bool> stopFlag { false };
    Progress progress;
    SynchronousHttp asio;
    ConnectionSettings connection;
    uint32_t timeoutMs = 5000;

    std::mutex connectorLock; // guards connector, stream and the stop condition
    std::unique_ptr<Connector> connector;
    FrameworkStream* stream = nullptr; ///< the framework's stream under way, if any
    std::function<bool()> stopCondition;

    std::atomic<bool> writeFailed { false };
    std::atomic<int> writeError { 0 }; ///< errno of the failed write
    std::atomic<bool> rangeRejected { false };
    uint64_t offset = 0;

    TransportError curlRecord;
    TransportError asioRecord;
    TransportError streamRecord;
};
} // namespace kwcore::Http
