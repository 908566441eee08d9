/*
 * Decodes a staging reply completely during construction: the optional diff goes through
 * readEntries into three lists, then the required ids and location are read.
 */
#include <kwcore/api/AdminStageManifestResponse.h>

namespace kwcore
{
AdminStageManifestResponse::AdminStageManifestResponse (const Api::Response& reply) : Api::Response (reply)
{
    // Leaves the lists empty, the ids 0 and hasDiff false.
    if (! isSuccess())
        return;
    const auto& json = body();
    if (json.is_object() && json.contains ("diff"))
    {
        diffPresent = true;
        const auto& diff = json.at ("diff");
        for (auto [key, target] : { std::pair { "added", &added }, std::pair { "deleted", &deleted }, std::pair { "edited", &edited } })
        {
            if (diff.is_null())
                continue;
            if (! diff.is_object())
                diff.at (key); // raises the JSON library's type error for a diff that is no object
            // A list missing from the diff simply stays empty.
            if (diff.contains (key))
                readEntries (diff.at (key), *target);
        }
    }
    libraryVersionId = json.at ("library_version_id").get<int>();
    stageId = json.at ("stage_id").get<int>();
    s3Location = json.at ("s3_location").get<std::string>();
}

void AdminStageManifestResponse::readEntries (const nlohmann::json& list, std::vector<StageDiffEntry>& target)
{
    for (const auto& element : list)
    {
        // The entry is appended only once all three fields are read, so an element that throws
        // adds nothing, though earlier entries remain in target.
        StageDiffEntry entry;
        entry.checksum = element.at ("checksum").get<std::string>();
        entry.size = element.at ("size").get<uint32_t>(); // a fraction is cut, a boolean gives 0 or 1
        entry.path = element.at ("path").get<std::string>();
        target.push_back (std::move (entry));
    }
}
} // namespace kwcore
