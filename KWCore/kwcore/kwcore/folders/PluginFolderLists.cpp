/*
 * Maps a plug-in type number to the platform layer's candidate folders and converts them to the
 * framework's file type, keeping their order.
 */
#include <kwcore/folders/PluginFolderLists.h>

#include <platform/PluginFolders.h>

namespace kwcore::Tandrel
{
namespace
{
FolderList toFiles (const std::vector<std::filesystem::path>& folders)
{
    FolderList files;
    // Empty paths are dropped, so three candidates with an empty second one give two files in the
    // order first, third.
    for (const auto& folder : folders)
        if (! folder.empty())
            files.emplace_back (juce::String::fromUTF8 (folder.c_str()));
    return files;
}
} // namespace

FolderList listAaxFolders (const plat::PluginFolders& platform, bool is32Bit)
{
    return toFiles (platform.candidates (1, is32Bit));
}

FolderList listVst2Folders (const plat::PluginFolders& platform, bool is32Bit)
{
    return toFiles (platform.candidates (3, is32Bit));
}

FolderList listVst3Folders (const plat::PluginFolders& platform, bool is32Bit)
{
    return toFiles (platform.candidates (4, is32Bit));
}

FolderList listPluginFolders (const plat::PluginFolders& platform, int32_t pluginType, bool is32Bit)
{
    juce::Logger::writeToLog ("Retrieving possible installation paths for plugin type " + juce::String (pluginType));

    switch (pluginType)
    {
        case 1: return listAaxFolders (platform, is32Bit);
        case 3: return listVst2Folders (platform, is32Bit);
        case 4: return listVst3Folders (platform, is32Bit);
        // Type 2 ends up here too: callers may ask for it, but it has no folders in this lookup.
        default: return {};
    }
}

bool isVstPluginType (int32_t pluginType)
{
    return pluginType == 3 || pluginType == 4;
}
} // namespace kwcore::Tandrel
