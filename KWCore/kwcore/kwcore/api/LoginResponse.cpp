/*
 * Reads the login token and person id, giving empty and 0 for decodeReply's null-bodied fallback
 * reply.
 */
#include <kwcore/api/LoginResponse.h>

#include <kwcore/api/JsonValueOr.h>
#include <kwcore/api/ResponseDecoding.h>

namespace kwcore::Api
{
LoginResponse::LoginResponse (const Response& reply)
    : Response (reply), token (jsonValueOr<std::string> (body(), "login_token", {})), person (numberOr (body(), "person_id", 0))
{
}
} // namespace kwcore::Api
