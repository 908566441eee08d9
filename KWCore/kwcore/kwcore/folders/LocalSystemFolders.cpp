/*
 * Checks the plug-in type and hands the lookup to listPluginFolders with the platform object
 * chosen at construction, which is never null.
 */
#include <kwcore/folders/LocalSystemFolders.h>

#include <kwcore/folders/PluginFolderLists.h>
#include <kwcore/folders/UserPaths.h>
#include <platform/LinuxPluginFolders.h>

#include <stdexcept>

namespace kwcore::Tandrel
{
LocalSystemFolders::LocalSystemFolders (std::shared_ptr<const plat::PluginFolders> pluginFolders)
    : platform (pluginFolders != nullptr ? std::move (pluginFolders) : std::make_shared<plat::LinuxPluginFolders>())
{
}

FolderList LocalSystemFolders::getPluginInstallPaths (int32_t pluginType, bool is32Bit) const
{
    // Type 2 passes this check and yields an empty list further down, while 0 or 5 throws.
    if (pluginType < 1 || pluginType > 4)
        throw std::out_of_range ("invalid map<K, T> key");

    return listPluginFolders (*platform, pluginType, is32Bit);
}

juce::File LocalSystemFolders::getSettingsFolder() const
{
    return getSettingsFolderPath();
}
} // namespace kwcore::Tandrel
