/*
 * Finds a file-system type either from the superblock through libblkid, which needs read access to
 * the device, or from the text record udev keeps, and reports failure in both as an empty string.
 */
#include <platform/FileSystemProbe.h>

#include <blkid/blkid.h>

#include <fstream>
#include <memory>

namespace plat
{
std::string probeFileSystemType (const std::filesystem::path& deviceOrImage)
{
    if (deviceOrImage.empty() || ! deviceOrImage.is_absolute())
        return {};
    const std::unique_ptr<blkid_struct_probe, decltype (&blkid_free_probe)> probe (
        blkid_new_probe_from_filename (deviceOrImage.c_str()), &blkid_free_probe);
    if (probe == nullptr)
        return {};
    blkid_probe_enable_superblocks (probe.get(), 1);
    blkid_probe_set_superblocks_flags (probe.get(), BLKID_SUBLKS_TYPE);
    if (blkid_do_safeprobe (probe.get()) != 0)
        return {}; // nothing found, or more than one file system claims the device
    const char* type = nullptr;
    if (blkid_probe_lookup_value (probe.get(), "TYPE", &type, nullptr) != 0 || type == nullptr)
        return {};
    // The text belongs to the probe, so it is copied into the returned string before the probe is
    // freed.
    return type;
}

std::string udevFileSystemType (const std::string& majorMinor, const std::filesystem::path& udevData)
{
    // Digits and colons cannot add a slash or ".." to the path; "8:1" opens "b8:1".
    if (majorMinor.empty() || majorMinor.find_first_not_of ("0123456789:") != std::string::npos)
        return {};
    std::ifstream record (udevData / ("b" + majorMinor));
    const std::string prefix = "E:ID_FS_TYPE=";
    for (std::string line; std::getline (record, line);)
        if (line.rfind (prefix, 0) == 0)
            return line.substr (prefix.size());
    return {};
}
} // namespace plat
