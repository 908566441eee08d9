#include <kwcore/api/Call.h>

#include <kwcore/api/ResponseDecoding.h>
#include <kwcore/api/SynchronousRequester.h>

namespace kwcore::Api
{
Call::Call (Http::HttpInterface* engineToUse, const Http::Endpoint& endpointToUse) : engine (engineToUse), endpoint (endpointToUse) {}

Response Call::send (const Request& request)
{
    SynchronousRequester requester (engine, endpoint);
    requester.setTimeout (timeoutMs);

    constexpr int maxAttempts = 2;
    Http::Outcome outcome;
    std::string text;
    for (int attempt = 1; attempt <= maxAttempts; ++attempt)
    {
        outcome = requester.request (request.name, request.data.dump());
        text = requester.responseBody();
        if (! outcome.isTimeout())
            break;
    }
    return makeResponse (outcome, text);
}
} // namespace kwcore::Api
