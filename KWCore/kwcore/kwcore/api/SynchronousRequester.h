#pragma once

#include <kwcore/http/Endpoint.h>
#include <kwcore/http/FrameworkStream.h>
#include <kwcore/http/HttpInterface.h>
#include <kwcore/http/SynchronousHttp.h>
#include <kwcore/http/URLConnector.h>
#include <kwcore/http/Outcome.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <sstream>
#include <string>

namespace kwcore::Api
{
/** Sends one named web-API request as a form POST to "/api/" of the endpoint and waits for the reply.
    The endpoint's downloader choice decides the transports: 0 curl, framework streams, asio; 1 curl, asio;
    2 framework streams, asio; anything else asio alone. A transport that does not complete hands the
    request to the next one; the outcome of the last one tried is returned. A stopped request hands nothing
    on: it ends as stopped at once. request and responseBody belong to one thread at a time; stop may come
    from any thread. */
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

    /** Ends the request under way at once as stopped (curl and the asio client at once, the framework's
        stream within its own wait of about a second), and every later request of this requester before it
        is sent. */
    void stop();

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

    /** Makes the transport the one that stop reaches; false (and nothing registered) once stopped. */
    template <typename Transport>
    bool becomeActive (Transport* transport);
    void becomeIdle();

    std::stringstream responseStream;
    std::atomic<bool> stopped { false };
    std::mutex activeLock; // guards the three pointers to the transport under way and the test of stopped
    Http::CURLConnector<SynchronousRequester>* activeConnector = nullptr;
    Http::FrameworkStream* activeStream = nullptr;
    Http::SynchronousHttp* activeTransfer = nullptr;
    Http::HttpInterface* engine = nullptr;
    Http::Endpoint endpoint;
    uint64_t timeoutMs = 5000;
};
} // namespace kwcore::Api
