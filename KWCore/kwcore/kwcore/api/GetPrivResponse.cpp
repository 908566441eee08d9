/*
 * Reads the admin flag of a successful reply; decodeReply's fallback reply has status false, so it
 * throws here too.
 */
#include <kwcore/api/GetPrivResponse.h>
#include <kwcore/api/JsonValueOr.h>

#include <stdexcept>

namespace kwcore::Api
{
GetPrivResponse::GetPrivResponse (const Response& reply) : Response (reply)
{
    if (! isSuccess())
        throw std::logic_error ("GetPrivResponse: " + errorMessage());

    admin = jsonValueOr (body(), "is_admin", false);
}
} // namespace kwcore::Api
