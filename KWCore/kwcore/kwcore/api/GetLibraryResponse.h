#pragma once

#include <kwcore/api/Response.h>
#include <kwcore/library/OwnedLibrary.h>

namespace kwcore::Api
{
/** The reply of "getLibrary": one library record, read from "library" when the status is true (a missing
    or malformed record raises the JSON library's error). */
class GetLibraryResponse : public Response
{
public:
    explicit GetLibraryResponse (const Response& reply);

    OwnedLibrary& library() { return record; }
    const OwnedLibrary& library() const { return record; }

private:
    OwnedLibrary record;
};
} // namespace kwcore::Api
