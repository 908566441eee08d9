#pragma once

#include <filesystem>
#include <string>

namespace plat
{
/** What a block device or an image file holds, for mounts whose type does not say it: a FUSE block
    mount ("fuseblk", the exfat-fuse and ntfs-3g drivers) names only FUSE. Pure functions; any thread. */

/** The file-system type that libblkid finds on the device or image ("exfat", "vfat", "ntfs"); empty when
    it cannot be opened (an unprivileged user may not read a disk) or holds no file system it knows. */
std::string probeFileSystemType (const std::filesystem::path& deviceOrImage);

/** The file-system type that udev recorded for the block device "major:minor" ("ID_FS_TYPE" in
    <udevData>/b<major>:<minor>), which every user may read; empty when there is none. */
std::string udevFileSystemType (const std::string& majorMinor, const std::filesystem::path& udevData = "/run/udev/data");
} // namespace plat
