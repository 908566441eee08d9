#pragma once

#include <kwcore/folders/SystemFolders.h>

#include <memory>

namespace plat
{
class PluginFolders;
}

namespace kwcore::Tandrel
{
/** The folder lookups of this machine: plug-in folders from the platform layer, the settings folder from
    `kwcore::getSettingsFolderPath`. Keeps no state besides the platform lookup; usable from any thread. */
class LocalSystemFolders final : public SystemFolders
{
public:
    /** Uses the Linux plug-in folders when none are given. */
    explicit LocalSystemFolders (std::shared_ptr<const plat::PluginFolders> pluginFolders = nullptr);

    FolderList getPluginInstallPaths (int32_t pluginType, bool is32Bit) const override;
    juce::File getSettingsFolder() const override;

private:
    std::shared_ptr<const plat::PluginFolders> platform;
};
} // namespace kwcore::Tandrel
