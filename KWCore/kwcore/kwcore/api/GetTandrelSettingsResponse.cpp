/*
 * Copies the reply's settings into a list in their reply order; an unsuccessful reply or one
 * without settings leaves the list empty.
 */
#include <kwcore/api/GetTandrelSettingsResponse.h>

namespace kwcore::Api
{
GetTandrelSettingsResponse::GetTandrelSettingsResponse (const Response& reply) : Response (reply)
{
    if (! isSuccess() || ! body().is_object() || ! body().contains ("settings") || body().at ("settings").is_null())
        return;
    for (const auto& element : body().at ("settings"))
        entries.push_back ({ element.at ("key").get<std::string>(), element.at ("path").get<std::string>() });
}
} // namespace kwcore::Api
