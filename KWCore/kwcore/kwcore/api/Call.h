#pragma once

#include <kwcore/api/ApiRequest.h>
#include <kwcore/api/Response.h>
#include <kwcore/http/Endpoint.h>
#include <kwcore/http/HttpInterface.h>

#include <cstdint>

namespace kwcore::Api
{
/** One exchange with the web API over a requester: a first attempt that times out is repeated once. */
class Call
{
public:
    static constexpr uint64_t defaultTimeoutMs = 30000;

    Call (Http::HttpInterface* engine, const Http::Endpoint& endpoint);

    void setTimeout (uint64_t milliseconds) { timeoutMs = milliseconds; }

    /** Sends the request (its data as compact JSON) and decodes the common reply. */
    Response send (const Request& request);

private:
    Http::HttpInterface* engine = nullptr;
    Http::Endpoint endpoint;
    uint64_t timeoutMs = defaultTimeoutMs;
};
} // namespace kwcore::Api
