#pragma once

#include <filesystem>
#include <string>

namespace plat
{
/** The per-user folders of the program: the home folder, the folders for roaming settings, local data and
    caches, and private temporary folders. */
class AppFolders
{
public:
    virtual ~AppFolders() = default;

    /** The user's home folder; empty when it cannot be found. */
    virtual std::filesystem::path homeFolder() const = 0;
    /** Settings that follow the user (XDG config home); empty when there is no home folder. */
    virtual std::filesystem::path roamingDataFolder() const = 0;
    /** Data of this machine (XDG data home); empty when there is no home folder. */
    virtual std::filesystem::path localDataFolder() const = 0;
    /** Caches (XDG cache home); empty when there is no home folder. */
    virtual std::filesystem::path cacheFolder() const = 0;
    /** Makes a new private folder (mode 0700) for temporary files, named after the prefix plus a random
        part; throws std::runtime_error when it cannot be made. The caller removes it. */
    virtual std::filesystem::path makePrivateTempFolder (const std::string& prefix) const = 0;
};
} // namespace plat
