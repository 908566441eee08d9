/*
 * Keeps the record of how far each file of a run has been downloaded, checked and merged. A File
 * starts from what is on disk, so work done earlier counts; the table then holds it by id while
 * setters update it and the next... queries hand out copies of files still to be downloaded or
 * merged. One mutex guards the whole table and is not recursive, so a method that holds it must
 * not call another public one. A file is offered for merging only after it has been marked
 * downloaded.
 */
#include <kwcore/tasks/DownloadFileTable.h>

#include <kwcore/library/ServerPaths.h>

#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace kwcore::Tasks
{
namespace
{
// A file that is missing or cannot be examined counts as 0 bytes; the error code form keeps such a
// failure from throwing.
uint64_t sizeOnDisk (const juce::String& path)
{
    std::error_code error;
    const auto size = std::filesystem::file_size (std::filesystem::path (path.toStdString()), error);
    return error ? 0 : static_cast<uint64_t> (size);
}

bool isRegularFile (const juce::String& path)
{
    std::error_code error;
    return std::filesystem::is_regular_file (std::filesystem::path (path.toStdString()), error);
}
} // namespace

// Rejects the empty name itself, so the message says so plainly, and leaves the other checks to
// childFromServerName.
juce::File plainChild (const juce::File& base, const std::string& name, const juce::String& what)
{
    if (name.empty())
        throw std::invalid_argument ((what + " is empty").toStdString());
    return childFromServerName (base, name, what);
}

// The expected size is the sum of the parts: parts of 100 and 50 bytes give 150. A destination of
// 150 bytes makes the file whole; one of 120 sets downloadedBytes to 120 but leaves the flags
// false, and the part files are then looked at one by one.
File::File (const LibraryFile& file, const juce::File& installFolder)
{
    fileId = static_cast<int32_t> (file.file_id);
    checksum = file.checksum;
    for (const auto& part : file.parts)
        totalBytes += part.bytes;
    destination = plainChild (installFolder, file.temporary_filename, "file " + juce::String (file.file_id) + " temporary_filename").getFullPathName();

    bool whole = false;
    if (isRegularFile (destination))
    {
        downloadedBytes = sizeOnDisk (destination);
        whole = downloadedBytes == totalBytes;
        if (whole)
        {
            // Size alone decides here; no checksum is computed. merged stays false, so
            // nextFileToMerge still offers the file.
            checked = true;
            downloaded = true;
            checkedBytes = totalBytes;
        }
    }

    for (const auto& source : file.parts)
    {
        Part part;
        part.partId = source.part_id;
        part.checksum = source.checksum;
        part.bytes = source.bytes;
        part.path = plainChild (installFolder, source.temporary_filename,
                                "part " + juce::String (source.part_id) + " temporary_filename")
                        .getFullPathName();
        part.objectKey = source.amazon_key;
        // A whole file settles its parts without looking for them on disk, so they count as done
        // even when the part files are gone.
        if (whole)
        {
            part.downloadedBytes = part.bytes;
            part.checkedBytes = part.bytes;
            part.done = true;
            part.present = true;
        }
        else if (isRegularFile (part.path))
        {
            // A part of 100 bytes with 40 on disk gets downloadedBytes 40 and is not present. done
            // stays false even at full size, since nothing has verified the part yet.
            part.downloadedBytes = sizeOnDisk (part.path);
            part.present = part.downloadedBytes == part.bytes;
        }
        parts.push_back (std::move (part));
    }
}

// The caller must hold lock, and must not use the pointer after releasing it. The cast restores
// the unsigned id: 4294967295 is stored in fileId as -1 and becomes 4294967295 again here.
File* DownloadFileTable::find (int32_t fileId)
{
    const auto found = entries.find (static_cast<uint32_t> (fileId));
    return found == entries.end() ? nullptr : &found->second;
}

// A second file with the same id replaces the first, counters and flags included.
void DownloadFileTable::addFile (const File& file)
{
    std::lock_guard guard (lock);
    entries.insert_or_assign (static_cast<uint32_t> (file.fileId), file);
}

void DownloadFileTable::setCheckedBytes (int32_t fileId, uint64_t bytes)
{
    std::lock_guard guard (lock);
    if (auto* file = find (fileId))
        file->checkedBytes = bytes;
}

void DownloadFileTable::setDownloadedBytes (int32_t fileId, uint64_t bytes)
{
    std::lock_guard guard (lock);
    if (auto* file = find (fileId))
        file->downloadedBytes = bytes;
}

void DownloadFileTable::setMergedBytes (int32_t fileId, uint64_t bytes)
{
    std::lock_guard guard (lock);
    if (auto* file = find (fileId))
        file->mergedBytes = bytes;
}

// With false the byte counter keeps its value; a caller that wants it back at 0 must call
// setCheckedBytes too.
void DownloadFileTable::setChecked (int32_t fileId, bool value)
{
    std::lock_guard guard (lock);
    if (auto* file = find (fileId))
    {
        file->checked = value;
        for (auto& part : file->parts)
            part.done = value;
        if (value)
            file->checkedBytes = file->totalBytes;
    }
}

// The parts' present flags come from the disk, not from value, so marking a file downloaded does
// not hide a part that is missing or short. The disk is read with the lock held, and other calls
// wait meanwhile.
void DownloadFileTable::setDownloaded (int32_t fileId, bool value)
{
    std::lock_guard guard (lock);
    if (auto* file = find (fileId))
    {
        file->downloaded = value;
        for (auto& part : file->parts)
            part.present = isRegularFile (part.path) && sizeOnDisk (part.path) == part.bytes;
        if (value)
            file->downloadedBytes = file->totalBytes;
    }
}

// Only the file's own flag and counter change. With false, mergedBytes stays as it was.
void DownloadFileTable::setMerged (int32_t fileId, bool value)
{
    std::lock_guard guard (lock);
    if (auto* file = find (fileId))
    {
        file->merged = value;
        if (value)
            file->mergedBytes = file->totalBytes;
    }
}

void DownloadFileTable::setSpeed (double mbps)
{
    std::lock_guard guard (lock);
    speedMbps = mbps;
}

void DownloadFileTable::setWaiting (bool value)
{
    std::lock_guard guard (lock);
    waiting = value;
}

bool DownloadFileTable::isWaiting() const
{
    std::lock_guard guard (lock);
    return waiting;
}

// The map is ordered by unsigned id, so the lowest unfinished id comes first. The result is a
// copy: later changes in the table do not show in it, and it stays usable after the lock is
// released. Asking again without setDownloaded returns the same file.
std::optional<File> DownloadFileTable::nextFileToDownload() const
{
    std::lock_guard guard (lock);
    for (const auto& [id, file] : entries)
        if (! file.downloaded)
            return file;
    return std::nullopt;
}

std::optional<File> DownloadFileTable::nextFileToMerge() const
{
    std::lock_guard guard (lock);
    for (const auto& [id, file] : entries)
        if (file.downloaded && ! file.merged)
            return file;
    return std::nullopt;
}

// True for an empty table, since no file is left unmerged.
bool DownloadFileTable::allMerged() const
{
    std::lock_guard guard (lock);
    for (const auto& [id, file] : entries)
        if (! file.merged)
            return false;
    return true;
}

uint64_t DownloadFileTable::downloadedBytes() const
{
    std::lock_guard guard (lock);
    uint64_t sum = 0;
    for (const auto& [id, file] : entries)
        sum += file.downloadedBytes;
    return sum;
}

uint64_t DownloadFileTable::totalBytes() const
{
    std::lock_guard guard (lock);
    uint64_t sum = 0;
    for (const auto& [id, file] : entries)
        sum += file.totalBytes;
    return sum;
}

// Copies every record, parts included, in id order.
std::vector<File> DownloadFileTable::files() const
{
    std::lock_guard guard (lock);
    std::vector<File> all;
    for (const auto& [id, file] : entries)
        all.push_back (file);
    return all;
}

// Sums everything under one lock, so counters and totals belong to the same moment, which separate
// calls to downloadedBytes and totalBytes cannot promise. Two files of 100 bytes, one downloaded
// and one at 30, give 130 of 200 bytes and filesDownloaded 1. The waiting flag is not part of it.
DownloadProgress DownloadFileTable::snapshot() const
{
    DownloadProgress progress;
    std::lock_guard guard (lock);
    for (const auto& [id, file] : entries)
    {
        progress.downloadedBytes += file.downloadedBytes;
        progress.checkedBytes += file.checkedBytes;
        progress.mergedBytes += file.mergedBytes;
        progress.totalBytes += file.totalBytes;
        progress.filesDownloaded += file.downloaded ? 1 : 0;
        progress.filesMerged += file.merged ? 1 : 0;
    }
    progress.speedMbps = speedMbps;
    progress.fileCount = entries.size();
    return progress;
}
} // namespace kwcore::Tasks
