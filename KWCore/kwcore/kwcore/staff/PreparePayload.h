#pragma once

#include <kwcore/api/AdminStageManifestResponse.h>
#include <kwcore/api/ManifestFile.h>
#include <kwcore/staff/FileCount.h>

#include <VECore/Filesystem/Path.h>

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kwcore
{
namespace Api
{
    class ClientInterface;
}

/** Stages a new version of a library: builds the payload folder's manifest, registers it with the web API
    ("adminStageManifest"), and writes what the upload needs: for a library with published versions a delta
    folder beside the payload folder (the added and edited files, "delta.log", "deleted-files.txt"), and in
    every case "upload.command" and "upload.bat", which sync the output folder into the S3 location the web
    API named. An upload callback may then upload the manifest's files itself.

    What the web API sends is not trusted: added and edited paths must be plain relative paths, and the S3
    location, like the output folder, must be safe between the scripts' double quotes; otherwise nothing is
    written and stage returns false. A file that cannot be copied, created or written is reported, and the
    staging then ends false without calling the upload callback.

    Call order: set onMessage, start, and stage only after start returned true. Both block their caller
    (the stage request may take an hour). onMessage is called on the caller's thread and, while the
    manifest is built, on the builder's threads, possibly at once. One run at a time per object. */
class PreparePayload
{
public:
    using UploadCallback = std::function<bool (const juce::String& s3Location, const std::vector<ManifestFile>& files)>;

    /** ignoreDeleted is replaced by start (later versions ask the web API to ignore deletions). */
    PreparePayload (Api::ClientInterface& client, uint64_t libraryId, const juce::String& versionNumber,
                    const VECore::Filesystem::Path& folder, bool ignoreDeleted);

    /** Receives every progress and error line, also the manifest builder's. */
    std::function<void (const juce::String&)> onMessage;

    /** Checks the payload folder and asks the web API about the library. True when staging may go on.
        Throws what the web-API client or the reply's decoding throws ("AdminGetLibraryResponse: ..."). */
    bool start();

    /** Meaningful after a successful start. */
    juce::String getTitle() const { return juce::String::fromUTF8 (title.c_str()); }
    int getNextInternalVersionNumber() const { return nextInternalVersionNumber; }

    /** Runs the staging; upload (may be empty) is called last with the S3 location and the manifest (paths
        relative to the payload folder) and gives the result. Without it, true after a complete run. */
    bool stage (UploadCallback upload);

    /** Passes a line to onMessage when it is set. */
    void sendMessage (const juce::String& text) const;

private:
    bool prepareManifest (const VECore::Filesystem::Path& payload, std::vector<ManifestFile>& manifest);
    bool acceptsReply (const AdminStageManifestResponse& reply);
    bool createDeltaFolder (const VECore::Filesystem::Path& deltaFolder);
    /** Copies the entries' files; returns the number that failed and clears `written` when "delta.log"
        could not be written whole. */
    int copyToDelta (const VECore::Filesystem::Path& payload, const VECore::Filesystem::Path& deltaFolder,
                     const std::vector<StageDiffEntry>& entries, bool& written);
    bool writeDeletedList (const VECore::Filesystem::Path& list, const std::vector<StageDiffEntry>& entries);
    void reportSummary (uint64_t added, uint64_t edited, uint64_t deleted, const VECore::Filesystem::Path& deletedList,
                        const VECore::Filesystem::Path& outputFolder);
    bool writeUploadCommand (const VECore::Filesystem::Path& outputFolder, const juce::String& name, const juce::String& location,
                             const juce::String& excludes);
    bool writeUploadBat (const VECore::Filesystem::Path& outputFolder, const juce::String& name, const juce::String& location,
                         const juce::String& excludes);
    bool writeFile (const VECore::Filesystem::Path& file, const std::string& bytes, bool executable);
    static VECore::Filesystem::Path deltaLogFile (const VECore::Filesystem::Path& deltaFolder);

    Api::ClientInterface& client;
    const uint64_t libraryId;
    const juce::String versionNumber;
    const VECore::Filesystem::Path folder;
    bool ignoreDeleted;
    bool createDelta = false;
    int nextInternalVersionNumber = 0;
    std::string title;
};
} // namespace kwcore
