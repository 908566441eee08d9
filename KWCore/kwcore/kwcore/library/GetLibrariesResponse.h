#pragma once

#include <kwcore/api/Response.h>
#include <kwcore/library/OwnedLibrary.h>

#include <vector>

namespace kwcore::Api
{
/** The reply of "getLibraries" (and of the reset request): the user's library records in reply order. An
    element that does not decode is logged ("Error: {}") and skipped; it never fails the whole reply. */
class GetLibrariesResponse : public Response
{
public:
    explicit GetLibrariesResponse (const Response& reply);

    std::vector<OwnedLibrary>& libraries() { return records; }
    const std::vector<OwnedLibrary>& libraries() const { return records; }

private:
    std::vector<OwnedLibrary> records;
};
} // namespace kwcore::Api
