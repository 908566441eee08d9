/*
 * Takes the download map id from a successful reply, leaving 0 when there is none.
 */
#include <kwcore/api/RequestTovikLibraryResponse.h>

#include <kwcore/api/ResponseDecoding.h>
#include <kwcore/http/Log.h>

namespace kwcore::Api
{
RequestTovikLibraryResponse::RequestTovikLibraryResponse (const Response& reply) : Response (reply)
{
    if (! isSuccess())
        return;
    const auto& json = body();
    // numberOr raises type_error for a string and silently defaults on null; checking first logs
    // both instead.
    if (json.is_object() && json.contains ("download_map_id") && json.at ("download_map_id").is_number())
        mapId = numberOr (json, "download_map_id", 0);
    else
        Http::httpLog()->error ("Unable to get download map id from RequestLibrary response");
}
} // namespace kwcore::Api
