#pragma once

#include <platform/AppFolders.h>

namespace plat
{
/** The folders of the XDG base-directory rules: $XDG_CONFIG_HOME (default ~/.config), $XDG_DATA_HOME
    (default ~/.local/share), $XDG_CACHE_HOME (default ~/.cache); a variable that is empty or holds a
    relative path is ignored. Temporary folders are made with mkdtemp under $TMPDIR (default /tmp).
    The environment is read at every call. */
class LinuxAppFolders final : public AppFolders
{
public:
    std::filesystem::path homeFolder() const override;
    std::filesystem::path roamingDataFolder() const override;
    std::filesystem::path localDataFolder() const override;
    std::filesystem::path cacheFolder() const override;
    std::filesystem::path makePrivateTempFolder (const std::string& prefix) const override;
};
} // namespace plat
