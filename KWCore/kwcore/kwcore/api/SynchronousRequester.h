#pragma once

#include <kwcore/http/Endpoint.h>
#include <kwcore/http/HttpInterface.h>
#include <kwcore/http/Outcome.h>

#include <cstdint>
#include <sstream>
#include <string>

namespace kwcore::Api
{
/** Sends one named web-API request as a form POST to "/api/" of the endpoint and waits for the reply.
    The endpoint's downloader choice decides the transports: 0 curl, framework streams, asio; 1 curl, asio;
    2 framework streams, asio; anything else asio alone. A transport that does not complete hands the
    request to the next one; the outcome of the last one tried is returned. Used by one thread at a time. */
class SynchronousRequester
{
public:
    SynchronousRequester (Http::HttpInterface* engine, const Http::Endpoint& endpoint);

    /** The request's timeout in milliseconds (5000 at construction): the asio transport's inactivity
        timeout, and the lower bound of the other transports' connection timeout and stall window. */
    void setTimeout (uint64_t milliseconds) { timeoutMs = milliseconds; }
    uint64_t timeout() const { return timeoutMs; }

    /** Blocks until a transport has finished. The reply text of that transport is then `responseBody`.
        Throws std::logic_error when the asio transport cannot start (a malformed proxy address). */
    Http::Outcome request (const std::string& name, const std::string& data);

    std::string responseBody() const { return responseStream.str(); }

    /** "https://" + host + (":" + port when there is one) + "/api/". */
    static std::string apiUrl (const Http::Endpoint& endpoint);

    /** The seconds that the curl and framework transports allow for connecting and for a stall: never
        less than 30, never less than the request's own timeout. */
    static long transportTimeoutSeconds (uint64_t timeoutMs);

private:
    Http::Outcome requestViaCurl (const std::string& url, const std::string& form, const Http::ConnectionSettings& settings);
    Http::Outcome requestViaJuce (const std::string& url, const std::string& form);
    /** Logs at error level when the server of the URL presents a certificate that is not accepted. */
    void checkCertificateOf (const std::string& url);
    Http::Outcome requestViaAsio (const std::string& form);

    std::stringstream responseStream;
    Http::HttpInterface* engine = nullptr;
    Http::Endpoint endpoint;
    uint64_t timeoutMs = 5000;
};
} // namespace kwcore::Api
