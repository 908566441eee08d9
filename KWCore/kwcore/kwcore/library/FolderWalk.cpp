/*
 * Walks a tree depth first without recursion: enter queues a folder at its first sighting, and the
 * loop takes the folder queued last, lists it, queues its subfolders and hands everything else to
 * onFile.
 */
#include <kwcore/library/FolderWalk.h>

#include <CoreLib/text/Utf8Text.h>

#include <set>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace kwcore
{
void walkFiles (const juce::File& folder,
                const std::function<bool (const std::filesystem::path& path, const juce::String& name)>& onFile)
{
    std::set<std::pair<dev_t, ino_t>> visited;
    std::vector<std::filesystem::path> pending;
    const auto enter = [&] (const std::filesystem::path& path, const struct stat& info)
    {
        // Device and inode together identify a folder, since inode numbers repeat across file
        // systems. stat follows links, so a link and its target give the same pair and the second
        // one is not queued.
        if (visited.insert ({ info.st_dev, info.st_ino }).second)
            pending.push_back (path);
    };

    const std::filesystem::path root (folder.getFullPathName().toStdString());
    struct stat rootInfo {};
    if (::stat (root.c_str(), &rootInfo) != 0 || ! S_ISDIR (rootInfo.st_mode))
        return;
    enter (root, rootInfo);

    while (! pending.empty())
    {
        const auto current = pending.back();
        pending.pop_back();

        std::error_code error;
        // A folder that fails to open, or breaks off while being listed, ends just its own loop;
        // the walk goes on with the next pending one.
        std::filesystem::directory_iterator it (current, std::filesystem::directory_options::skip_permission_denied, error);
        for (; ! error && it != std::filesystem::directory_iterator(); it.increment (error))
        {
            const auto& path = it->path();
            const auto name = path.filename().string();

            struct stat info {};
            if (::stat (path.c_str(), &info) != 0)
                continue; // a dangling link or a vanished entry
            if (S_ISDIR (info.st_mode))
            {
                if (name.empty() || name[0] != '.')
                    enter (path, info);
            }
            else if (! onFile (path, ::Tandrel::stringFromUtf8 (name)))
                return;
        }
    }
}
} // namespace kwcore
