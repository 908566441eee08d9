#pragma once

#include <kwcore/folders/SystemFolders.h>

namespace plat
{
class PluginFolders;
}

namespace kwcore::Tandrel
{
/** The candidate folders of a plug-in type from the platform layer. Writes "Retrieving possible installation
    paths for plugin type N" to the framework's logger first; types other than 1, 3 and 4 give no folders. */
FolderList listPluginFolders (const plat::PluginFolders& platform, int32_t pluginType, bool is32Bit);
FolderList listAaxFolders (const plat::PluginFolders& platform, bool is32Bit);
FolderList listVst2Folders (const plat::PluginFolders& platform, bool is32Bit);
FolderList listVst3Folders (const plat::PluginFolders& platform, bool is32Bit);

/** True for VST2 (3) and VST3 (4). */
bool isVstPluginType (int32_t pluginType);
} // namespace kwcore::Tandrel
