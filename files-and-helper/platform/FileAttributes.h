#pragma once

#include <filesystem>
#include <system_error>

namespace plat
{
/** The attributes a file has in the sense of the program: read-only, hidden and system. */
struct Attributes
{
    bool readOnly = false;
    bool hidden = false;
    bool system = false;
};

/** File attributes. On Linux read-only is the owner's write bit, hidden is a name that starts with ".",
    and the system attribute does not exist (it is accepted and changes nothing). */
class FileAttributes
{
public:
    virtual ~FileAttributes() = default;

    /** The attributes of path (a symbolic link itself, not its target); error set when it cannot be read. */
    virtual Attributes get (const std::filesystem::path& path, std::error_code& error) const = 0;

    /** Sets or clears read-only. */
    virtual std::error_code setReadOnly (const std::filesystem::path& path, bool readOnly) = 0;

    /** Adds the system attribute: succeeds for an existing path. */
    virtual std::error_code addSystem (const std::filesystem::path& path) = 0;

    /** Normal attributes: not read-only (the owner may read and write). */
    virtual std::error_code setNormal (const std::filesystem::path& path) = 0;
};
} // namespace plat
