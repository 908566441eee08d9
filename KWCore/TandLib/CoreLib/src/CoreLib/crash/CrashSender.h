#pragma once

#include <memory>
#include <optional>
#include <string>

namespace Tandrel
{
/** Where reports of a project go, read from its DSN "scheme://publickey@host[:port][/path]/project". */
struct CrashReportEndpoint
{
    std::string envelopeUrl; ///< scheme://host[:port][/path]/api/<project>/envelope/
    std::string publicKey;

    /** The endpoint of a DSN, or nothing when the text is not a usable http(s) DSN. */
    static std::optional<CrashReportEndpoint> fromDsn (const std::string& dsn);

    /** The authentication header line of a report upload. */
    std::string authHeader() const;
};

/** Delivers one stored report. The network sender is the normal one; tests inject a recording sender. */
class CrashSender
{
public:
    struct Request
    {
        std::string url;
        std::string authHeader; ///< a whole header line, "X-Sentry-Auth: ..."
        std::string proxy;      ///< "host[:port]", empty for a direct connection
        std::string body;       ///< the envelope
    };

    virtual ~CrashSender() = default;

    /** True when the service took the report (a 2xx answer); the report is then removed from disk. */
    virtual bool send (const Request& request) = 0;
};

/** Sends over libcurl (HTTPS verified against the system's certificates, bounded time-outs, no redirects). */
std::shared_ptr<CrashSender> makeNetworkCrashSender();
} // namespace Tandrel
