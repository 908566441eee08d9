#pragma once

#include <kwcore/api/Response.h>
#include <kwcore/http/Outcome.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <exception>
#include <stdexcept>
#include <string>

namespace kwcore::Api
{
/** The error message of a reply that could not be decoded. */
extern const std::string invalidJsonMessage;   ///< "The JSON response was invalid"
extern const std::string notConnectedMessage;  ///< "Are you connected to the internet?"
extern const std::string stoppedMessage;       ///< "The request was stopped"

/** The common reply: a completed transfer's text parsed as one JSON document, with "status" (false unless
    the reply says true) and "error_message". Text that is not JSON, or a "status" or "error_message" of
    another type, gives status false with "The JSON response was invalid" (the reason and the HTTP status are
    logged). A stopped transfer gives "The request was stopped"; another transfer that did not complete gives
    "Are you connected to the internet?". Text nested deeper than Tandrel::maxJsonDepth counts as not JSON. The
    HTTP status does not change the decoding. */
Response makeResponse (const Http::Outcome& outcome, const std::string& text);

/** The same reply with its body dropped, status false and "The JSON response was invalid". */
Response invalidResponse (const Response& reply);

/** Logs why a reply of the named request could not be decoded, with the reply's HTTP status when the
    transfer completed; never logs the reply's text. */
void logDecodeFailure (const std::string& requestName, const Http::Outcome& outcome, const std::exception& reason);

/** A number member: integers, unsigned integers and floating-point values (truncated) as unsigned 64-bit;
    the default when `object` is no object, the key is missing or null. Another type raises the JSON
    library's type_error; a negative number, or one too large for 64 bits, raises std::out_of_range. */
uint64_t numberOr (const nlohmann::json& object, const char* key, uint64_t defaultValue);

/** Decodes a reply into its typed record. A reply whose keys do not decode (the JSON library's errors, or a
    value out of range) becomes the typed record of `invalidResponse`, with the reason logged. The readers'
    own std::logic_errors (a failed getPrivileges or adminGetLibrary) pass to the caller. */
template <typename Reply>
Reply decodeReply (const Response& reply, const std::string& requestName)
{
    try
    {
        return Reply (reply);
    }
    catch (const nlohmann::json::exception& e)
    {
        logDecodeFailure (requestName, reply.outcome(), e);
    }
    catch (const std::out_of_range& e)
    {
        logDecodeFailure (requestName, reply.outcome(), e);
    }
    catch (const std::invalid_argument& e)
    {
        logDecodeFailure (requestName, reply.outcome(), e);
    }
    return Reply (invalidResponse (reply));
}
} // namespace kwcore::Api
