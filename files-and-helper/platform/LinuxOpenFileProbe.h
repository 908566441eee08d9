#pragma once

#include <platform/OpenFileProbe.h>

#include <string>

namespace plat
{
/** Scans /proc/<pid>/fd of every process and compares each descriptor's device and inode with the file. */
class LinuxOpenFileProbe : public OpenFileProbe
{
public:
    /** procRoot is the proc file system's mount point. */
    explicit LinuxOpenFileProbe (std::string procRoot = "/proc");

    std::vector<int> processesHolding (const std::filesystem::path& file) const override;

    /** The one process-wide instance over /proc. */
    static LinuxOpenFileProbe& instance();

private:
    std::string procRoot;
};
} // namespace plat
