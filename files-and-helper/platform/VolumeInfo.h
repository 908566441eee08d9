#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace plat
{
/** What the program knows about the volume that holds a path. */
struct VolumeDetails
{
    std::filesystem::path mountPoint; ///< the mount point of the volume
    std::string fileSystem;           ///< lower case; "fat32" for every FAT file system ("vfat", "msdos")
    std::string device;               ///< the mount source, e.g. "/dev/sdb1"
    std::string label;                ///< the volume label; empty when it has none
    std::uint64_t totalBytes = 0;     ///< the size of the volume
    std::uint64_t availableBytes = 0; ///< the bytes that an unprivileged user may still write
};

/** Volumes: which volume holds a path, its file system, label and space. */
class VolumeInfo
{
public:
    virtual ~VolumeInfo() = default;

    /** The volume of a path; a path that does not exist yet belongs to the volume of its nearest existing
        parent folder. Nothing when not even a parent can be found. */
    virtual std::optional<VolumeDetails> describe (const std::filesystem::path& path) const = 0;
};
} // namespace plat
