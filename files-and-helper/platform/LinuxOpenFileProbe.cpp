/*
 * Lists the processes that have a file open by walking the numbered folders of the proc file
 * system and the descriptors in each. Files are matched by identity rather than path, so another
 * hard link to the same file counts too. What cannot be read is skipped, so an empty result does
 * not prove that nobody holds the file.
 */
#include <platform/LinuxOpenFileProbe.h>

#include <algorithm>
#include <cctype>
#include <dirent.h>
#include <memory>
#include <sys/stat.h>

namespace plat
{
namespace
{
struct DirCloser
{
    void operator() (DIR* dir) const { ::closedir (dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

// Picks process and descriptor entries out of the folder listings, where names such as "self", "."
// and ".." also occur.
bool isNumber (const char* name)
{
    if (*name == 0)
        return false;
    for (; *name != 0; ++name)
        if (! std::isdigit (static_cast<unsigned char> (*name)))
            return false;
    return true;
}
} // namespace

LinuxOpenFileProbe::LinuxOpenFileProbe (std::string root) : procRoot (std::move (root)) {}

std::vector<int> LinuxOpenFileProbe::processesHolding (const std::filesystem::path& file) const
{
    std::vector<int> result;
    struct stat target {};
    if (::stat (file.c_str(), &target) != 0)
        return result;

    DirHandle processes (::opendir (procRoot.c_str()));
    if (processes == nullptr)
        return result;

    while (const dirent* process = ::readdir (processes.get()))
    {
        if (! isNumber (process->d_name))
            continue;
        const std::string fdFolder = procRoot + "/" + process->d_name + "/fd";
        DirHandle descriptors (::opendir (fdFolder.c_str()));
        if (descriptors == nullptr)
            continue; // gone meanwhile, or not ours to look at

        while (const dirent* descriptor = ::readdir (descriptors.get()))
        {
            if (! isNumber (descriptor->d_name))
                continue;
            struct stat opened {};
            const std::string link = fdFolder + "/" + descriptor->d_name;
            // stat follows the descriptor link to the opened file itself. An inode number is
            // unique only within one device, so both must match.
            if (::stat (link.c_str(), &opened) == 0 && opened.st_dev == target.st_dev
                && opened.st_ino == target.st_ino)
            {
                result.push_back (std::stoi (process->d_name));
                // One match settles this process; its other descriptors need no look.
                break;
            }
        }
    }

    // unique drops only neighbouring duplicates, so the sort must come first.
    std::sort (result.begin(), result.end());
    result.erase (std::unique (result.begin(), result.end()), result.end());
    return result;
}

LinuxOpenFileProbe& LinuxOpenFileProbe::instance()
{
    static LinuxOpenFileProbe probe;
    return probe;
}
} // namespace plat
