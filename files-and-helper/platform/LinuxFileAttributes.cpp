/*
 * Translates file attributes to and from mode bits and file names. Queries and changes both begin
 * with lstat, and the changes share one helper that calls chmod only when the mode would differ.
 */
#include <platform/LinuxFileAttributes.h>

#include <cerrno>
#include <sys/stat.h>

namespace plat
{
namespace
{
std::error_code lastError() { return { errno, std::generic_category() }; }

bool lstatPath (const std::filesystem::path& path, struct stat& info, std::error_code& error)
{
    if (::lstat (path.c_str(), &info) != 0)
    {
        error = lastError();
        return false;
    }
    error.clear();
    return true;
}

std::error_code changeMode (const std::filesystem::path& path, mode_t add, mode_t remove)
{
    struct stat info {};
    std::error_code error;
    if (! lstatPath (path, info, error))
        return error;
    // chmod follows symbolic links, so without this check the target's mode would change.
    if (S_ISLNK (info.st_mode))
        return {};
    const mode_t current = info.st_mode & 07777;
    // Adding 0200 to 0444 gives 0644, and removing it leads back to 0444. The mask 07777 above
    // keeps setuid, setgid and sticky bits as they were.
    const mode_t wanted = (current | add) & ~remove;
    if (wanted != current && ::chmod (path.c_str(), wanted) != 0)
        return lastError();
    return {};
}
} // namespace

Attributes LinuxFileAttributes::get (const std::filesystem::path& path, std::error_code& error) const
{
    Attributes result;
    struct stat info {};
    if (! lstatPath (path, info, error))
        return result;
    result.readOnly = ! S_ISLNK (info.st_mode) && (info.st_mode & S_IWUSR) == 0;
    const auto name = path.filename().native();
    // Hidden is judged by the name alone; the entries "." and ".." do not count.
    result.hidden = ! name.empty() && name[0] == '.' && name != "." && name != "..";
    result.system = false;
    return result;
}

std::error_code LinuxFileAttributes::setReadOnly (const std::filesystem::path& path, bool readOnly)
{
    return readOnly ? changeMode (path, 0, S_IWUSR) : changeMode (path, S_IWUSR, 0);
}

// The mode has no system bit, so nothing is changed; lstat only reports a path that cannot be
// examined.
std::error_code LinuxFileAttributes::addSystem (const std::filesystem::path& path)
{
    struct stat info {};
    std::error_code error;
    lstatPath (path, info, error);
    return error;
}

std::error_code LinuxFileAttributes::setNormal (const std::filesystem::path& path)
{
    return changeMode (path, S_IRUSR | S_IWUSR, 0);
}

LinuxFileAttributes& LinuxFileAttributes::instance()
{
    static LinuxFileAttributes attributes;
    return attributes;
}
} // namespace plat
