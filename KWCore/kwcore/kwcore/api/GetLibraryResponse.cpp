/*
 * Decodes the library record in place on success; otherwise it stays as default-constructed.
 */
#include <kwcore/api/GetLibraryResponse.h>

#include <kwcore/library/LibraryJson.h>

namespace kwcore::Api
{
GetLibraryResponse::GetLibraryResponse (const Response& reply) : Response (reply)
{
    if (isSuccess())
        parseOwnedLibrary (body().at ("library"), record);
}
} // namespace kwcore::Api
