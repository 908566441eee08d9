#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace plat
{
/** The mount table of a process, as /proc/<pid>/mountinfo lists it. */
class MountTable
{
public:
    struct Entry
    {
        std::filesystem::path mountPoint;
        std::string fileSystemType; ///< as listed ("ext4", "vfat", "fuse.sshfs", ...)
        std::string source;         ///< the mount source ("/dev/sda1", "tmpfs", ...)
        std::string deviceNumber;   ///< "major:minor" of the mounted device
    };

    /** Reads a mountinfo text. Lines that do not have the mountinfo layout are skipped; the octal escapes
        of the mount point and source ("\040" for a space) are decoded. */
    static MountTable parse (const std::string& mountInfoText);

    /** Reads a mountinfo file; an empty table when it cannot be read. */
    static MountTable read (const std::filesystem::path& mountInfoFile);

    /** The entry whose mount point is the longest leading part (by path component) of an absolute,
        normalised path; of several entries on the same mount point the one mounted last. */
    std::optional<Entry> find (const std::filesystem::path& path) const;

    const std::vector<Entry>& entries() const { return list; }

    /** The file-system name the program uses: lower case, with "vfat" and "msdos" read as "fat32". A FUSE
        type with a subtype ("fuseblk.exfat", "fuse.sshfs") gives the subtype. */
    static std::string fileSystemName (const std::string& type);

private:
    std::vector<Entry> list;
};
} // namespace plat
