/*
 * Finds the log files of one folder that are newer than a given time and hands them to a
 * completion on the job's thread. listLogFiles collects matching regular files with their times;
 * runJob then drops the old ones and works out the newest time among the rest.
 */
#include <kwcore/logupload/FileListJob.h>

#include <kwcore/logupload/FileTimes.h>

#include <VECore/Filesystem/Filesystem.h>

#include <algorithm>
#include <filesystem>
#include <vector>

namespace kwcore
{
namespace
{
// The time is kept with the path so that the filter and the newest-time search use the same
// reading.
struct ListedFile
{
    VECore::Filesystem::Path path;
    int64_t modified = 0;
};

/** The matching files in the order the file system lists them; a listing error keeps what was found. */
std::vector<ListedFile> listLogFiles (const VECore::Filesystem::Path& folder)
{
    std::vector<ListedFile> found;
    std::error_code error;
    // The error-code forms are used so that a missing or unreadable folder ends the loop instead
    // of throwing on the pool thread.
    std::filesystem::directory_iterator entries (VECore::Filesystem::toLibraryPath (folder.getFullPathName()), error);
    for (const std::filesystem::directory_iterator end; ! error && entries != end; entries.increment (error))
    {
        const auto name = juce::String::fromUTF8 (entries->path().filename().c_str());
        // Matched here rather than by the framework's listing, which is case-sensitive on Linux.
        if (! name.matchesWildcard (FileListJob::logFilePattern, true))
            continue;
        // A separate error code: one entry that cannot be queried is skipped without ending the
        // whole listing.
        std::error_code statusError;
        if (! entries->is_regular_file (statusError))
            continue;
        const auto path = folder.getChildFile (name);
        // A file that disappears between the listing and this query has no time and is left out.
        if (const auto modified = modificationTimeMs (path))
            found.push_back ({ path, *modified });
    }
    return found;
}
} // namespace

FileListJob::FileListJob (VECore::Filesystem::Path folderToList, int64_t newerThanTime, Completion onDone)
    : juce::ThreadPoolJob ("FileListJob"), folder (std::move (folderToList)), newerThan (newerThanTime), completion (std::move (onDone))
{
}

juce::ThreadPoolJob::JobStatus FileListJob::runJob()
{
    auto listed = listLogFiles (folder);
    // Equal times are dropped as well: with newerThan 5000, a file at 5000 goes and one at 5001
    // stays.
    listed.erase (std::remove_if (listed.begin(), listed.end(), [this] (const ListedFile& f) { return f.modified <= newerThan; }),
                  listed.end());

    juce::Array<VECore::Filesystem::Path> files;
    long long newest = -1;
    for (const auto& file : listed)
    {
        files.add (file.path);
        newest = std::max<long long> (newest, file.modified);
    }
    if (completion)
        completion (this, files, newest);
    return jobHasFinished;
}
} // namespace kwcore
