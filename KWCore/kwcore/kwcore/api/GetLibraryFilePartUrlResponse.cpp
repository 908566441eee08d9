/*
 * Fills the part fields from the reply body once the base Response is copied, and just on success,
 * so a failed reply leaves them at their empty or zero defaults.
 */
#include <kwcore/api/GetLibraryFilePartUrlResponse.h>

#include <kwcore/api/JsonValueOr.h>
#include <kwcore/api/ResponseDecoding.h>

namespace kwcore::Api
{
GetLibraryFilePartUrlResponse::GetLibraryFilePartUrlResponse (const Response& reply) : Response (reply)
{
    if (isSuccess())
        partUrl = jsonValueOr<std::string> (body(), "url", {});
}

AdminGetLibraryFilePartUrlResponse::AdminGetLibraryFilePartUrlResponse (const Response& reply) : Response (reply)
{
    if (! isSuccess())
        return;
    partChecksum = jsonValueOr<std::string> (body(), "checksum", {});
    partSize = numberOr (body(), "size", 0);
    partUrl = jsonValueOr<std::string> (body(), "url", {});
}
} // namespace kwcore::Api
