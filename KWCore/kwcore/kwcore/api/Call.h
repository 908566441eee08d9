#pragma once

#include <kwcore/api/ApiRequest.h>
#include <kwcore/api/Response.h>
#include <kwcore/api/SynchronousRequester.h>
#include <kwcore/http/Cancellation.h>
#include <kwcore/http/Endpoint.h>
#include <kwcore/http/HttpInterface.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

namespace kwcore::Api
{
/** One exchange with the web API over a requester: a first attempt that times out is repeated once. A call
    that is stopped (by stop or by a cancellation it was given) ends at once with a stopped outcome and is
    not repeated; a call that reaches its bound ends as timed out and is not repeated either.

    send runs on one thread; stop may come from any thread. */
class Call
{
public:
    static constexpr uint64_t defaultTimeoutMs = 30000;

    Call (Http::HttpInterface* engine, const Http::Endpoint& endpoint);

    void setTimeout (uint64_t milliseconds) { timeoutMs = milliseconds; }

    /** A cancellation that cuts this call short; it must outlive send. */
    void stopWith (Http::Cancellation& cancellation) { cancellations.push_back (&cancellation); }

    /** The most the whole call may take, repeat included. */
    void setBound (std::chrono::milliseconds bound) { callBound = bound; }

    /** Sends the request (its data as compact JSON) and decodes the common reply. */
    Response send (const Request& request);

    /** Ends the call under way, and any later send, as stopped. */
    void stop() { requester.stop(); }

private:
    SynchronousRequester requester;
    uint64_t timeoutMs = defaultTimeoutMs;
    std::vector<Http::Cancellation*> cancellations;
    std::optional<std::chrono::milliseconds> callBound;
};
} // namespace kwcore::Api
