#include <kwcore/api/AdminGetLibraryResponse.h>

#include <stdexcept>

namespace kwcore::Api
{
AdminGetLibraryResponse::AdminGetLibraryResponse (const Response& reply) : Response (reply)
{
    if (! isSuccess())
        throw std::logic_error ("AdminGetLibraryResponse: " + errorMessage());
    const auto& library = body().at ("library");
    nextVersion = library.at ("next_internal_version_number").get<uint64_t>();
    libraryTitle = library.at ("title").get<std::string>();
    samplerValue = library.at ("sampler").get<int32_t>();
}
} // namespace kwcore::Api
