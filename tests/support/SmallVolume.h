#pragma once

#include <filesystem>
#include <string>

namespace kwtest
{
/** A tmpfs of the given size ("1m", "256k") mounted on the folder (made when missing), so that writes
    really run out of room; unmounted at destruction. Mounting needs root: check isMounted() and skip
    without it. */
class SmallVolume
{
public:
    SmallVolume (const std::filesystem::path& folder, const std::string& size);
    ~SmallVolume();

    SmallVolume (const SmallVolume&) = delete;
    SmallVolume& operator= (const SmallVolume&) = delete;

    bool isMounted() const { return mounted; }
    /** Why mounting failed (the mount command's output). */
    const std::string& failure() const { return why; }
    const std::filesystem::path& path() const { return folder; }
    std::filesystem::path operator/ (const std::string& name) const { return folder / name; }

private:
    std::filesystem::path folder;
    bool mounted = false;
    std::string why;
};
} // namespace kwtest
