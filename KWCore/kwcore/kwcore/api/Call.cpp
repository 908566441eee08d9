/*
 * Runs one request to its end on the calling thread: the cancellations and the optional bound are
 * wired to the requester's stop, up to two attempts are made, and the last outcome and text become
 * the Response.
 */
#include <kwcore/api/Call.h>

#include <kwcore/api/ResponseDecoding.h>

namespace kwcore::Api
{
Call::Call (Http::HttpInterface* engineToUse, const Http::Endpoint& endpointToUse) : requester (engineToUse, endpointToUse) {}

Response Call::send (const Request& request)
{
    requester.setTimeout (timeoutMs);

    std::vector<Http::Cancellation::Registration> registrations;
    for (auto* cancellation : cancellations)
        registrations.push_back (cancellation->onCancel ([this] { requester.stop(); }));
    Http::Cancellation boundReached;
    std::optional<Http::CancelAfter> bound;
    if (callBound)
    {
        registrations.push_back (boundReached.onCancel ([this] { requester.stop(); }));
        bound.emplace (boundReached, *callBound);
    }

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

    // Read before the reset, which destroys the timer that knows it.
    const bool boundExpired = bound && bound->expired();
    bound.reset(); // before the registrations: its thread may still be cancelling
    registrations.clear();
    // The bound cuts the call through the same stop as a cancellation, so the expired flag tells
    // them apart; a reply that came in time keeps its outcome.
    if (boundExpired && outcome.isStopped())
        outcome = Http::Outcome::timedOut();
    return makeResponse (outcome, text);
}
} // namespace kwcore::Api
