#pragma once

#include <platform/VolumeInfo.h>

namespace plat
{
/** Volumes from the mount table: the volume of a path is the mount entry of its nearest existing folder
    (found after resolving symbolic links), its space comes from statvfs on the mount point, and its label
    from the links in the label folder that point at the mount source. The file system of a FUSE block
    mount without a subtype ("fuseblk") is probed on its device with libblkid, else taken from udev's
    record of the device. */
class LinuxVolumeInfo : public VolumeInfo
{
public:
    explicit LinuxVolumeInfo (std::filesystem::path mountInfoFile = "/proc/self/mountinfo",
                              std::filesystem::path labelFolder = "/dev/disk/by-label",
                              std::filesystem::path udevDataFolder = "/run/udev/data");

    std::optional<VolumeDetails> describe (const std::filesystem::path& path) const override;

    /** The label whose link in the label folder leads to the device; empty when none does. The kernel's
        "\x20" escapes in link names are decoded. */
    std::string labelOf (const std::string& device) const;

    /** The one process-wide instance over /proc and /dev. */
    static LinuxVolumeInfo& instance();

private:
    std::filesystem::path mountInfoFile;
    std::filesystem::path labelFolder;
    std::filesystem::path udevDataFolder;
};
} // namespace plat
