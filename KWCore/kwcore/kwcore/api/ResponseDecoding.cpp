#include <kwcore/api/ResponseDecoding.h>

#include <kwcore/api/JsonValueOr.h>
#include <kwcore/http/Log.h>

namespace kwcore::Api
{
const std::string invalidJsonMessage = "The JSON response was invalid";
const std::string notConnectedMessage = "Are you connected to the internet?";
const std::string stoppedMessage = "The request was stopped";

namespace
{
/** The reason without any of the reply's text: a parse error names only its position. */
std::string reasonOf (const std::exception& e)
{
    if (const auto* parse = dynamic_cast<const nlohmann::json::parse_error*> (&e))
        return "not JSON (parse error " + std::to_string (parse->id) + " at byte " + std::to_string (parse->byte) + ")";
    return e.what();
}
} // namespace

void logDecodeFailure (const std::string& requestName, const Http::Outcome& outcome, const std::exception& reason)
{
    const auto status = outcome.status() ? " (HTTP status " + std::to_string (*outcome.status()) + ")" : std::string();
    Http::httpLog()->error ("{}: {}{}: {}", requestName.empty() ? std::string ("reply") : requestName, invalidJsonMessage, status,
                            reasonOf (reason));
}

Response invalidResponse (const Response& reply) { return Response (nullptr, invalidJsonMessage, reply.outcome(), false); }

Response makeResponse (const Http::Outcome& outcome, const std::string& text)
{
    if (outcome.isStopped())
        return Response (nullptr, stoppedMessage, outcome, false);
    if (! outcome.isCompleted())
        return Response (nullptr, notConnectedMessage, outcome, false);

    nlohmann::json body;
    try
    {
        body = nlohmann::json::parse (text);
        const auto status = jsonValueOr (body, "status", false);
        auto message = jsonValueOr<std::string> (body, "error_message", {});
        return Response (std::move (body), std::move (message), outcome, status);
    }
    catch (const nlohmann::json::exception& e)
    {
        logDecodeFailure ({}, outcome, e);
    }
    return Response (nullptr, invalidJsonMessage, outcome, false);
}

uint64_t numberOr (const nlohmann::json& object, const char* key, uint64_t defaultValue)
{
    if (! object.is_object())
        return defaultValue;
    const auto found = object.find (key);
    if (found == object.end() || found->is_null())
        return defaultValue;
    if (found->is_number_float())
        return static_cast<uint64_t> (found->get<double>());
    return found->get<uint64_t>(); // another type raises "type must be number, but is ..."
}
} // namespace kwcore::Api
