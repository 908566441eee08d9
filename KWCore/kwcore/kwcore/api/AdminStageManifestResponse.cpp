#include <kwcore/api/AdminStageManifestResponse.h>

namespace kwcore
{
AdminStageManifestResponse::AdminStageManifestResponse (const Api::Response& reply) : Api::Response (reply)
{
    if (! isSuccess())
        return;
    const auto& json = body();
    const auto& diffJson = json.at ("diff");
    changes.added = diffJson.at ("added").get<std::vector<std::string>>();
    changes.deleted = diffJson.at ("deleted").get<std::vector<std::string>>();
    changes.edited = diffJson.at ("edited").get<std::vector<std::string>>();
    versionId = json.at ("library_version_id").get<int64_t>();
    stage = json.at ("stage_id").get<int64_t>();
    location = json.at ("s3_location").get<std::string>();
}
} // namespace kwcore
