#pragma once

#include <platform/AppFolders.h>

#include <atomic>
#include <stdexcept>

namespace plat
{
/** Folders below one fixed root, for tests: home is the root, the others are its ".config", ".local/share",
    ".cache" and "tmp" children (temporary folders are made, numbered, below "tmp"). */
class FakeAppFolders final : public AppFolders
{
public:
    explicit FakeAppFolders (std::filesystem::path rootFolder) : root (std::move (rootFolder)) {}

    std::filesystem::path homeFolder() const override { return root; }
    std::filesystem::path roamingDataFolder() const override { return root / ".config"; }
    std::filesystem::path localDataFolder() const override { return root / ".local/share"; }
    std::filesystem::path cacheFolder() const override { return root / ".cache"; }

    std::filesystem::path makePrivateTempFolder (const std::string& prefix) const override
    {
        const auto folder = root / "tmp" / (prefix + "-" + std::to_string (++counter));
        std::filesystem::create_directories (folder);
        std::filesystem::permissions (folder, std::filesystem::perms::owner_all);
        return folder;
    }

private:
    std::filesystem::path root;
    mutable std::atomic<int> counter { 0 };
};
} // namespace plat
