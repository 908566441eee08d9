#pragma once

#include <platform/FileAttributes.h>

namespace plat
{
/** File attributes from the file mode: read-only is the owner's write bit being off. Symbolic links have
    no mode of their own: they are never read-only and changing them changes nothing. */
class LinuxFileAttributes : public FileAttributes
{
public:
    Attributes get (const std::filesystem::path& path, std::error_code& error) const override;
    std::error_code setReadOnly (const std::filesystem::path& path, bool readOnly) override;
    std::error_code addSystem (const std::filesystem::path& path) override;
    std::error_code setNormal (const std::filesystem::path& path) override;

    /** The one process-wide instance. */
    static LinuxFileAttributes& instance();
};
} // namespace plat
