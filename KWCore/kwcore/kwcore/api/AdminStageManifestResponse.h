#pragma once

#include <kwcore/api/Response.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace kwcore
{
/** One file of a staging diff, as the web API names it. */
struct StageDiffEntry
{
    std::string path;  ///< relative to the payload folder, as the manifest sent it
    uint64_t size = 0; ///< read as an unsigned 32-bit number
    std::string checksum;
};

/** The reply of "adminStageManifest": how the staged payload differs from the published version (when
    there is one) and where its files go.

    An unsuccessful reply is kept as it is (the caller reads isSuccess and errorMessage). A successful one
    needs "library_version_id", "stage_id" and "s3_location", and every diff entry "checksum", "size" and
    "path"; a missing key or a value of the wrong type raises the JSON library's error. A "diff" that is
    null counts as present, with three empty lists. */
class AdminStageManifestResponse : public Api::Response
{
public:
    explicit AdminStageManifestResponse (const Api::Response& reply);

    bool hasDiff() const { return diffPresent; }
    const std::vector<StageDiffEntry>& getAdded() const { return added; }
    const std::vector<StageDiffEntry>& getEdited() const { return edited; }
    const std::vector<StageDiffEntry>& getDeleted() const { return deleted; }
    /** Bucket and key prefix, without a scheme. */
    const std::string& getS3Location() const { return s3Location; }
    int getStageId() const { return stageId; }
    int getLibraryVersionId() const { return libraryVersionId; }

    /** Appends one entry per element of the list (none for null; the values of an object). */
    static void readEntries (const nlohmann::json& list, std::vector<StageDiffEntry>& target);

private:
    bool diffPresent = false;
    std::vector<StageDiffEntry> added;
    std::vector<StageDiffEntry> edited;
    std::vector<StageDiffEntry> deleted;
    std::string s3Location;
    int stageId = 0;
    int libraryVersionId = 0;
};
} // namespace kwcore
