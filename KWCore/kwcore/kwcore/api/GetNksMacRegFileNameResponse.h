#pragma once

#include <kwcore/api/Response.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kwcore::Api
{
/** One NKS registration file of a library. */
struct NksMacRegFile
{
    std::string filename;
    uint64_t partId = 0;
    int installationTarget = 0;
};

/** The reply of "getNksMacRegFileName", read whatever the status: the first entry of each part id and of
    each installation target; later entries repeating either are skipped. */
class GetNksMacRegFileNameResponse : public Response
{
public:
    explicit GetNksMacRegFileNameResponse (const Response& reply);

    const std::vector<NksMacRegFile>& files() const { return entries; }

private:
    std::vector<NksMacRegFile> entries;
};
} // namespace kwcore::Api
