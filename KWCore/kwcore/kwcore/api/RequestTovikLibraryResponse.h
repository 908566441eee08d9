#pragma once

#include <kwcore/api/Response.h>

#include <cstdint>

namespace kwcore::Api
{
/** The reply of "requestTovikLibrary": the download map id of the free library now owned (0 when absent). */
class RequestTovikLibraryResponse : public Response
{
public:
    explicit RequestTovikLibraryResponse (const Response& reply);

    uint64_t downloadMapId() const { return mapId; }

private:
    uint64_t mapId = 0;
};
} // namespace kwcore::Api
