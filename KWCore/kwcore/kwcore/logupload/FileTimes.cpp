/*
 * Reads modification times through stat and returns them in whole milliseconds, or no value when
 * the path is empty or the query fails; the folder variant also demands a directory.
 */
#include <kwcore/logupload/FileTimes.h>

#include <sys/stat.h>

namespace kwcore
{
namespace
{
std::optional<int64_t> millisecondsOf (const struct stat& info)
{
    // For example, 12 s and 345678901 ns give 12000 + 345 = 12345.
    return static_cast<int64_t> (info.st_mtim.tv_sec) * 1000 + static_cast<int64_t> (info.st_mtim.tv_nsec / 1000000);
}
} // namespace

std::optional<int64_t> modificationTimeMs (const juce::File& path)
{
    struct stat info {};
    if (path.getFullPathName().isEmpty() || ::stat (path.getFullPathName().toRawUTF8(), &info) != 0)
        return std::nullopt;
    return millisecondsOf (info);
}

std::optional<int64_t> folderModificationTimeMs (const juce::File& folder)
{
    struct stat info {};
    if (folder.getFullPathName().isEmpty() || ::stat (folder.getFullPathName().toRawUTF8(), &info) != 0
        || ! S_ISDIR (info.st_mode))
        return std::nullopt;
    return millisecondsOf (info);
}
} // namespace kwcore
