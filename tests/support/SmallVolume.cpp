/*
 * Runs the system's mount and umount commands for a tmpfs; a failed mount does not throw but
 * leaves its output for failure().
 */
#include "SmallVolume.h"

#include "Processes.h"

namespace kwtest
{
SmallVolume::SmallVolume (const std::filesystem::path& mountPoint, const std::string& size) : folder (mountPoint)
{
    std::error_code error;
    std::filesystem::create_directories (folder, error);
    const auto result = runCommand ({ "mount", "-t", "tmpfs", "-o", "size=" + size + ",mode=0755", "tmpfs", folder.string() });
    mounted = result.exitCode == 0;
    why = result.output;
}

SmallVolume::~SmallVolume()
{
    // The lazy unmount works even while files on the volume are still open.
    if (mounted)
        runCommand ({ "umount", "-l", folder.string() });
}
} // namespace kwtest
