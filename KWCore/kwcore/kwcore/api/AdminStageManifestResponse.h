#pragma once

#include <kwcore/api/Response.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kwcore
{
/** The reply of "adminStageManifest": how the staged payload differs from the published one, and where it
    goes. Read when the status is true; every key is required. */
class AdminStageManifestResponse : public Api::Response
{
public:
    struct Diff
    {
        std::vector<std::string> added;
        std::vector<std::string> deleted;
        std::vector<std::string> edited;
    };

    explicit AdminStageManifestResponse (const Api::Response& reply);

    const Diff& diff() const { return changes; }
    int64_t libraryVersionId() const { return versionId; }
    int64_t stageId() const { return stage; }
    const std::string& s3Location() const { return location; }

private:
    Diff changes;
    int64_t versionId = 0;
    int64_t stage = 0;
    std::string location;
};
} // namespace kwcore
