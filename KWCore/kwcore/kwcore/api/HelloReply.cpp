/*
 * Keeps the update offer of a successful reply, if there is one.
 */
#include <kwcore/api/HelloReply.h>

#include <kwcore/http/Log.h>

namespace kwcore::Api
{
HelloReply::HelloReply (const Response& reply) : Response (reply)
{
    if (! isSuccess() || ! body().is_object())
        return;
    const auto found = body().find ("required_update");
    if (found == body().end() || found->is_null())
        return;
    // Caught here because decodeReply would otherwise turn the whole successful reply into an
    // invalid one.
    try
    {
        update = AppUpdate::fromJson (*found);
    }
    catch (const nlohmann::json::exception& e)
    {
        Http::httpLog()->error ("hello: the offered update is invalid and was ignored: {}", e.what());
    }
}
} // namespace kwcore::Api
