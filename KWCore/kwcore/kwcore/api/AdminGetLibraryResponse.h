#pragma once

#include <kwcore/api/Response.h>

#include <cstdint>
#include <string>

namespace kwcore::Api
{
/** The reply of "adminGetLibrary". A successful reply needs "library" with "next_internal_version_number",
    "title" and "sampler" (else the JSON library's error); an unsuccessful one raises std::logic_error
    "AdminGetLibraryResponse: " + its error message. */
class AdminGetLibraryResponse : public Response
{
public:
    explicit AdminGetLibraryResponse (const Response& reply);

    uint64_t nextInternalVersionNumber() const { return nextVersion; }
    const std::string& title() const { return libraryTitle; }
    int32_t sampler() const { return samplerValue; }

private:
    uint64_t nextVersion = 0;
    std::string libraryTitle;
    int32_t samplerValue = 0;
};
} // namespace kwcore::Api
