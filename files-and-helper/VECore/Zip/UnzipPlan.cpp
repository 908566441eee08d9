#include <VECore/Zip/UnzipPlan.h>

#include <VECore/Zip/ReadArchive.h>
#include <VECore/Zip/Task.h>

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace VECore::Zip
{
namespace
{
struct Resolved
{
    fs::path folder;    ///< empty when it cannot be told
    fs::path firstMade; ///< empty when the folder exists
};

/** The path with the links of its existing part resolved; what is missing of it is kept as written. */
Resolved resolve (const fs::path& lexical)
{
    auto existing = lexical.lexically_normal();
    if (existing.has_relative_path() && existing.filename().empty())
        existing = existing.parent_path();

    std::vector<fs::path> missing;
    for (;;)
    {
        struct stat st {};
        if (::stat (existing.c_str(), &st) == 0)
        {
            if (! missing.empty() && ! S_ISDIR (st.st_mode))
                return {}; // a file in the way: the unzip fails there
            break;
        }
        if (errno != ENOENT && errno != ENOTDIR)
            return {};
        if (::lstat (existing.c_str(), &st) == 0)
            return {}; // a dangling link: where it leads may appear while others unzip
        if (! existing.has_relative_path())
            return {};
        missing.push_back (existing.filename());
        existing = existing.parent_path();
    }

    std::error_code error;
    Resolved resolved { fs::canonical (existing, error), {} };
    if (error)
        return {};
    for (auto name = missing.rbegin(); name != missing.rend(); ++name)
    {
        resolved.folder /= *name;
        if (resolved.firstMade.empty())
            resolved.firstMade = resolved.folder;
    }
    return resolved;
}

bool isInside (const fs::path& inner, const fs::path& outer)
{
    return std::mismatch (outer.begin(), outer.end(), inner.begin(), inner.end()).first == outer.end();
}

bool overlap (const fs::path& a, const fs::path& b)
{
    return isInside (a, b) || isInside (b, a);
}

/** Gives the owner full rights on every folder of the tree (links are not followed): an archive may have
    made read-only folders, whose entries could not be removed otherwise. */
void allowRemoval (const fs::path& path)
{
    struct stat st {};
    if (::lstat (path.c_str(), &st) != 0 || ! S_ISDIR (st.st_mode))
        return;
    if ((st.st_mode & S_IRWXU) != S_IRWXU)
        ::chmod (path.c_str(), (st.st_mode & 07777) | S_IRWXU);
    std::error_code error;
    for (fs::directory_iterator entry (path, error), end; ! error && entry != end; entry.increment (error))
        allowRemoval (entry->path());
}
} // namespace

UnzipPlan::UnzipPlan (const std::vector<Item>& items)
{
    std::vector<bool> placed;
    for (const auto& [archive, destination] : items)
    {
        Placement placement;
        bool hardLinks = false;
        ReadArchive reader (archive);
        placement.root = reader.getUnzipRoot (&hardLinks);
        const auto target = unzipTargetInside (destination, placement.root).value_or (destination);
        const auto resolved = resolve (fs::path (target.getFullPathName().toStdString()));
        // A hard link may join a file of another archive's folder, which must then exist already.
        placed.push_back (! resolved.folder.empty() && ! hardLinks);
        placement.folder = resolved.folder;
        placement.firstMade = resolved.firstMade;
        placements.push_back (std::move (placement));
    }

    for (size_t i = 0; i < placements.size(); ++i)
    {
        auto& placement = placements[i];
        placement.mayRunAhead = placed[i] && ! placement.firstMade.empty();
        for (size_t j = 0; j < i && placement.mayRunAhead; ++j)
            placement.mayRunAhead = placed[j] && ! overlap (placement.folder, placements[j].folder);
    }
}

bool UnzipPlan::allowsRunningAhead() const
{
    return std::any_of (placements.begin() + (placements.empty() ? 0 : 1), placements.end(),
                        [] (const Placement& p) { return p.mayRunAhead; });
}

bool UnzipPlan::undo (size_t index) const
{
    const auto& placement = placements[index];
    if (! placement.mayRunAhead)
        return false;

    allowRemoval (placement.folder);
    std::error_code error;
    fs::remove_all (placement.folder, error);
    if (error)
        return false;
    // The folders made on the way go when nothing else was put in them.
    for (auto folder = placement.folder; folder != placement.firstMade && folder.has_relative_path();)
    {
        folder = folder.parent_path();
        if (::rmdir (folder.c_str()) != 0)
            break;
    }
    return true;
}
} // namespace VECore::Zip
