#pragma once

#include <kwcore/library/LibraryFile.h>

#include <juce_core/juce_core.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kwcore::Tasks
{
/** One part of a library file and how far it got. */
struct Part
{
    uint64_t downloadedBytes = 0;
    uint64_t checkedBytes = 0;
    std::string checksum;
    uint64_t bytes = 0;
    bool done = false;    ///< the part has been verified
    bool present = false; ///< the part file is present with its full size
    uint64_t partId = 0; ///< library part `part_id`: 64 bits, like every id of the web API
    juce::String path; ///< the part file: install folder / the part's temporary name
    std::string objectKey;
};

/** One library file of a run and how far it got. */
struct File
{
    File() = default;

    /** The record of a library file to be downloaded into installFolder. The file's and its parts'
        temporary names must each be one plain name (not empty, not "." or "..", no separator);
        otherwise std::invalid_argument names the offending value. Looks at the disk: a destination of the
        expected size makes the file downloaded and checked, part files already there count as
        downloaded (and as present when whole). */
    File (const LibraryFile& file, const juce::File& installFolder);

    uint64_t checkedBytes = 0;
    uint64_t downloadedBytes = 0;
    uint64_t mergedBytes = 0;
    std::string checksum;
    uint64_t totalBytes = 0;
    int32_t fileId = 0;
    bool checked = false;
    bool downloaded = false;
    bool merged = false;
    std::vector<Part> parts;
    juce::String destination; ///< the merged file: install folder / the file's temporary name
};

/** base's child called name, where name comes from the web API: one plain name, never empty, "." or
    "..", without "/" or "\". Throws std::invalid_argument naming `what` otherwise. */
juce::File plainChild (const juce::File& base, const std::string& name, const juce::String& what);

/** A snapshot of a run's download progress. */
struct DownloadProgress
{
    uint64_t downloadedBytes = 0;
    uint64_t checkedBytes = 0;
    uint64_t mergedBytes = 0;
    uint64_t totalBytes = 0;
    double speedMbps = 0.0;
    uint64_t fileCount = 0;
    uint64_t filesDownloaded = 0;
    uint64_t filesMerged = 0;
};

/** The files of one run, ordered by file id (as an unsigned number), with their byte counters and flags,
    the download speed and whether the active part transfer waits after a failure. Every operation holds
    the table's one mutex; operations on an unknown file id change nothing. */
class DownloadFileTable
{
public:
    void addFile (const File& file);

    void setCheckedBytes (int32_t fileId, uint64_t bytes);
    void setDownloadedBytes (int32_t fileId, uint64_t bytes);
    void setMergedBytes (int32_t fileId, uint64_t bytes);

    /** Sets checked and every part's done; true also makes checkedBytes the total. */
    void setChecked (int32_t fileId, bool value);
    /** Sets downloaded and tests every part file on disk again; true also makes downloadedBytes the total. */
    void setDownloaded (int32_t fileId, bool value);
    /** Sets merged; true also makes mergedBytes the total. */
    void setMerged (int32_t fileId, bool value);

    void setSpeed (double mbps);
    void setWaiting (bool value);
    bool isWaiting() const;

    std::optional<File> nextFileToDownload() const;
    std::optional<File> nextFileToMerge() const;
    bool allMerged() const;
    /** The sum of downloadedBytes over all files. */
    uint64_t downloadedBytes() const;
    /** The sum of totalBytes over all files. */
    uint64_t totalBytes() const;
    std::vector<File> files() const;

    DownloadProgress snapshot() const;

private:
    File* find (int32_t fileId);

    mutable std::mutex lock;
    double speedMbps = 0.0;
    bool waiting = false;
    std::map<uint32_t, File> entries;
};
} // namespace kwcore::Tasks
