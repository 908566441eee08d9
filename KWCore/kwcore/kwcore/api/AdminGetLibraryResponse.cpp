/*
 * Decodes three required fields from the reply that the base class has copied.
 */
#include <kwcore/api/AdminGetLibraryResponse.h>

#include <stdexcept>

namespace kwcore
{
AdminGetLibraryResponse::AdminGetLibraryResponse (const Api::Response& reply) : Api::Response (reply)
{
    // Tested first, so a failed reply reports its own message and not a missing key.
    if (! isSuccess())
        throw std::logic_error ("AdminGetLibraryResponse: " + errorMessage());
    const auto& library = body().at ("library");
    nextInternalVersionNumber = library.at ("next_internal_version_number").get<int>();
    title = library.at ("title").get<std::string>();
    sampler = library.at ("sampler").get<int>();
}
} // namespace kwcore
