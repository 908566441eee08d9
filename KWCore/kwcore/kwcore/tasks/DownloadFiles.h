#pragma once

#include <kwcore/api/ClientInterface.h>
#include <kwcore/http/HttpMaker.h>
#include <kwcore/tasks/Checksum.h>
#include <kwcore/tasks/DownloadFileTable.h>
#include <kwcore/tasks/DownloadParts.h>
#include <kwcore/tasks/Merge.h>
#include <kwcore/tasks/PercentageReporter.h>
#include <kwcore/tasks/Stopwatch.h>
#include <kwcore/tasks/TaskOutcome.h>

#include <VECore/Filesystem/Path.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <unordered_set>
#include <vector>

namespace kwcore::Tasks
{
/** The download stage of a library run: brings every file of the table onto the disk. A download worker
    fetches the parts of one file after another (DownloadParts), a merge worker joins the parts of each
    finished file and checks the result's MD5 (so the next file downloads while the previous one merges),
    and a progress worker keeps the table's counters current. While a file's last part arrives, the URL of
    the next file's first part is asked for (the part loops share what they ask ahead). A file whose checksum does not match goes
    back to the download worker, at most three times; then the download ends with an error.

    A marker "checksum.config" (or ".checksum.config") in the install folder makes the part files lying
    there at start trusted: they are neither downloaded nor verified on their own, but every file is still
    checked against its MD5 before it counts as complete. */
class DownloadFiles
{
public:
    /** contentSource: 1 object storage, 2 content-delivery network (the settings' "data.user.cdn").
        secondLength shortens the waits between retries (tests). */
    DownloadFiles (Api::ClientInterface& client, HttpMaker& maker, int32_t contentSource,
                   std::chrono::milliseconds secondLength = std::chrono::seconds (1));
    ~DownloadFiles();

    DownloadFiles (const DownloadFiles&) = delete;
    DownloadFiles& operator= (const DownloadFiles&) = delete;

    /** Parts-only mode (staff setting "download_parts_only"): files are named after their first part, are
        complete once their parts check out against the file's checksum, and keep their part files. */
    void setPartsOnly (bool value) { partsOnly = value; }
    void addFile (const File& file) { table.addFile (file); }

    /** Runs the three workers until every file is complete, a stop, or a failure. Completed or none when
        done, stopped, or error (errorMessage says why). */
    TaskOutcome start (uint64_t mapId, const VECore::Filesystem::Path& installFolder);

    /** Holds the active part download, merge and check, and every one that begins before resume (also
        when the task is paused before start or between files). */
    void pause();
    void resume();
    void stop();

    DownloadProgress progress() const { return table.snapshot(); }
    bool isWaiting() const { return table.isWaiting(); }
    bool usesCdn() const;
    std::string errorMessage() const;

private:
    TaskOutcome downloadWorker();
    TaskOutcome downloadNextFile();
    bool createPartDownloader (const File& file);
    /** The first part that needs a URL in the file the download worker takes after this one, if any. */
    std::optional<uint64_t> firstPartAfter (int32_t fileId) const;
    void mergeWorker();
    void mergeNextFile();
    void mergeParts (const File& file);
    /** 1 matches, -1 does not, 0 stopped. */
    int checkWholeFile (const File& file);
    void progressWorker();
    void updateProgress();
    void loadTrustedParts (const juce::File& folder);
    bool isTrusted (const juce::String& path) const;
    void distrust (const File& file);
    void markDownloaded (const File& file);
    void markMerged (const File& file);
    void requeue (const File& file);
    /** Counts one checksum failure of the file; false (and the task failed) once too many. */
    bool allowAnotherTry (const File& file);
    void fail (const std::string& message);
    void log (int64_t id, const std::string& text) const;

    Api::ClientInterface& apiClient;
    HttpMaker& httpMaker;
    const int32_t contentSource;
    const std::chrono::milliseconds secondLength;
    DownloadFileTable table;
    PercentageReporter reporter;
    std::atomic<bool> reporterReset { false };
    PartUrlAhead partUrlAhead { apiClient };
    std::unique_ptr<DownloadParts> partDownloader;
    mutable std::mutex downloaderLock;
    std::unique_ptr<Merge> merge;
    std::mutex mergeLock;
    std::unique_ptr<Checksum> checksum;
    std::mutex checksumLock;
    uint64_t mapId = 0;
    std::atomic<bool> endFlag { false };
    /** Set by pause, cleared by resume: a part downloader, merge or check made meanwhile begins paused. */
    std::atomic<bool> paused { false };
    std::atomic<bool> failed { false };
    std::atomic<int32_t> downloadingFileId { 0 };
    std::atomic<int32_t> mergingFileId { 0 };
    std::atomic<int32_t> checkingFileId { 0 };
    std::atomic<uint64_t> speedBytes { 0 };
    Stopwatch stopwatch;
    mutable std::shared_mutex trustedPartsLock;
    std::unordered_set<std::string> trustedParts;
    bool partsOnly = false;
    std::map<int32_t, int> checksumFailures;
    mutable std::mutex errorLock;
    std::string error;
};
} // namespace kwcore::Tasks
