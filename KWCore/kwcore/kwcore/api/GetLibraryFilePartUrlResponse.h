#pragma once

#include <kwcore/api/Response.h>

#include <cstdint>
#include <string>

namespace kwcore::Api
{
/** The reply of "getLibraryFilePartUrl": where one part is fetched from (empty unless the status is true). */
class GetLibraryFilePartUrlResponse : public Response
{
public:
    explicit GetLibraryFilePartUrlResponse (const Response& reply);

    const std::string& url() const { return partUrl; }

private:
    std::string partUrl;
};

/** The reply of "adminGetLibraryFilePartUrl": the part's checksum, size and URL (when the status is true). */
class AdminGetLibraryFilePartUrlResponse : public Response
{
public:
    explicit AdminGetLibraryFilePartUrlResponse (const Response& reply);

    const std::string& checksum() const { return partChecksum; }
    uint64_t size() const { return partSize; }
    const std::string& url() const { return partUrl; }

private:
    std::string partChecksum;
    uint64_t partSize = 0;
    std::string partUrl;
};
} // namespace kwcore::Api
