/*
 * Turns the text of a finished transfer into the common Response and supplies the helpers that
 * typed replies and decodeReply build on. makeResponse settles transport failures first, so only a
 * completed transfer's text reaches the parser. Decoding errors are logged and end in a fixed
 * message with status false.
 */
#include <kwcore/api/ResponseDecoding.h>

#include <kwcore/api/JsonValueOr.h>
#include <kwcore/http/Log.h>

#include <CoreLib/json/ParseJson.h>

#include <cmath>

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
    // The library's own parse_error text quotes the input it last read, so only the id and byte
    // position are used.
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

// With a null body jsonValueOr and numberOr return their defaults, so decodeReply's second
// construction does not meet the same bad member again.
Response invalidResponse (const Response& reply) { return Response (nullptr, invalidJsonMessage, reply.outcome(), false); }

Response makeResponse (const Http::Outcome& outcome, const std::string& text)
{
    // Tested before the general check, which would report a stopped transfer as a missing
    // connection.
    if (outcome.isStopped())
        return Response (nullptr, stoppedMessage, outcome, false);
    if (! outcome.isCompleted())
        return Response (nullptr, notConnectedMessage, outcome, false);

    nlohmann::json body;
    try
    {
        // Nesting is bounded before anything recurses through the reply.
        if (::Tandrel::isNestedTooDeeply (text.data(), text.size()))
            throw std::out_of_range ("nested deeper than " + std::to_string (::Tandrel::maxJsonDepth) + " levels");
        body = nlohmann::json::parse (text);
        // Both members are read before the body is moved away; a wrong type in either ends in the
        // handler below.
        const auto status = jsonValueOr (body, "status", false);
        auto message = jsonValueOr<std::string> (body, "error_message", {});
        return Response (std::move (body), std::move (message), outcome, status);
    }
    catch (const nlohmann::json::exception& e)
    {
        logDecodeFailure ({}, outcome, e);
    }
    catch (const std::out_of_range& e)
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
    // Out of range is a decoding error, never a wrapped value (nor, for a float, undefined behaviour).
    const auto outOfRange = [&] { return std::out_of_range (std::string ("key '") + key + "' holds a number out of range: " + found->dump()); };
    if (found->is_number_float())
    {
        const auto number = std::trunc (found->get<double>());
        // The bound is 2^64, since the largest uint64_t has no exact double. 12.9 gives 12, -0.5
        // truncates to zero and passes, and NaN fails the comparison.
        if (! (number >= 0.0 && number < 18446744073709551616.0))
            throw outOfRange();
        return static_cast<uint64_t> (number);
    }
    // The parser stores non-negative integers as unsigned. A signed -1 must be caught here, as get
    // would convert it to 18446744073709551615.
    if (found->is_number_integer() && ! found->is_number_unsigned() && found->get<int64_t>() < 0)
        throw outOfRange();
    return found->get<uint64_t>(); // another type raises "type must be number, but is ..."
}
} // namespace kwcore::Api
