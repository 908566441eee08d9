/*
 * Describes the volume that holds a path, even one that does not exist yet. describe finds the
 * nearest existing folder, looks up its mount entry, and then adds the file system, the label and
 * the space. Without a folder or a mount entry there is no result, while a missing label or
 * missing space figures still leave a usable one. The mount table is read anew for each call, so
 * later mounts are seen.
 */
#include <platform/LinuxVolumeInfo.h>

#include <platform/FileSystemProbe.h>
#include <platform/MountTable.h>

#include <cctype>
#include <sys/statvfs.h>

namespace plat
{
namespace
{
/** The path itself when it exists, else its nearest existing parent folder; symbolic links resolved. */
std::optional<std::filesystem::path> nearestExisting (const std::filesystem::path& path)
{
    std::error_code error;
    auto candidate = std::filesystem::absolute (path, error);
    if (error)
        return std::nullopt;
    // Takes out "." and ".." first, so that each parent_path below really goes up one folder. For
    // "/mnt/usb/new/a.txt" with only "/mnt/usb" present, two steps lead there.
    candidate = candidate.lexically_normal();
    while (true)
    {
        if (std::filesystem::exists (candidate, error))
        {
            auto resolved = std::filesystem::canonical (candidate, error);
            if (! error)
                return resolved;
        }
        // The parent of "/" is "/" again, so without this test the loop would not end.
        if (! candidate.has_relative_path())
            return std::nullopt; // the root itself is missing: nothing to describe
        candidate = candidate.parent_path();
    }
}

/** Decodes the "\xNN" escapes of udev's link names. */
std::string decodeLabel (const std::string& name)
{
    std::string label;
    for (size_t i = 0; i < name.size(); ++i)
    {
        // "MY\x20DISK" becomes "MY DISK". An incomplete escape or one with other digits stays as
        // it is.
        if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x' && std::isxdigit (static_cast<unsigned char> (name[i + 2]))
            && std::isxdigit (static_cast<unsigned char> (name[i + 3])))
        {
            label += static_cast<char> (std::stoi (name.substr (i + 2, 2), nullptr, 16));
            i += 3;
            continue;
        }
        label += name[i];
    }
    return label;
}
} // namespace

LinuxVolumeInfo::LinuxVolumeInfo (std::filesystem::path mountInfo, std::filesystem::path labels, std::filesystem::path udevData)
    : mountInfoFile (std::move (mountInfo)), labelFolder (std::move (labels)), udevDataFolder (std::move (udevData))
{
}

std::optional<VolumeDetails> LinuxVolumeInfo::describe (const std::filesystem::path& path) const
{
    if (path.empty())
        return std::nullopt;
    const auto folder = nearestExisting (path);
    if (! folder)
        return std::nullopt;
    // The lookup compares path components as text, so it needs the resolved path: a symbolic link
    // would otherwise be matched to the volume it lies on, not the one it leads to.
    const auto entry = MountTable::read (mountInfoFile).find (*folder);
    if (! entry)
        return std::nullopt;

    VolumeDetails details;
    details.mountPoint = entry->mountPoint;
    details.fileSystem = MountTable::fileSystemName (entry->fileSystemType);
    // A type with a subtype, such as "fuseblk.exfat", has already lost its prefix here, so only
    // the bare form gets this far.
    if (details.fileSystem == "fuseblk")
    {
        // A FUSE driver (exfat-fuse, ntfs-3g) says only that it is one: ask the device, or udev.
        auto found = probeFileSystemType (entry->source);
        if (found.empty())
            found = udevFileSystemType (entry->deviceNumber, udevDataFolder);
        if (! found.empty())
            details.fileSystem = MountTable::fileSystemName (found);
    }
    details.device = entry->source;
    details.label = labelOf (entry->source);

    struct statvfs space {};
    // The mount point may be out of reach while the folder below it is not, so the folder is the
    // second try.
    if (::statvfs (entry->mountPoint.c_str(), &space) != 0 && ::statvfs (folder->c_str(), &space) != 0)
        return details; // a mount point we may not look at: no space figures
    // Block counts are in units of f_frsize: 1000 blocks of 4096 give 4096000 bytes. Widening
    // before the multiplication avoids an overflow where the counts are 32 bits wide.
    details.totalBytes = static_cast<std::uint64_t> (space.f_blocks) * space.f_frsize;
    // f_bavail leaves out the blocks reserved for privileged users, which f_bfree would include.
    details.availableBytes = static_cast<std::uint64_t> (space.f_bavail) * space.f_frsize;
    return details;
}

std::string LinuxVolumeInfo::labelOf (const std::string& device) const
{
    // Sources such as "tmpfs" are no device paths and have no label.
    if (device.empty() || device.front() != '/')
        return {};
    std::error_code error;
    // Both sides are resolved before the comparison, since the mount source may itself be a link,
    // as names under /dev/mapper often are.
    const auto target = std::filesystem::canonical (device, error);
    if (error)
        return {};
    for (std::filesystem::directory_iterator links (labelFolder, error), end; ! error && links != end; links.increment (error))
    {
        // Has its own error code so that one broken link is passed over; the shared one would end
        // the loop. A missing label folder sets the shared code, and the loop does not start.
        std::error_code linkError;
        if (std::filesystem::canonical (links->path(), linkError) == target && ! linkError)
            return decodeLabel (links->path().filename().string());
    }
    return {};
}

LinuxVolumeInfo& LinuxVolumeInfo::instance()
{
    static LinuxVolumeInfo volumes;
    return volumes;
}
} // namespace plat
