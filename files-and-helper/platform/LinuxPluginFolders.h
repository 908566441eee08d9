#pragma once

#include <platform/PluginFolders.h>

namespace plat
{
/** Per-user plug-in folders (the program never writes system folders): 64-bit VST3 gets ~/.vst3; 64-bit
    VST2 gets the first entry of $VST_PATH that the user can write, else ~/.vst. 32-bit plug-ins, AAX and
    AU get no folder. HOME and VST_PATH are read at every call. */
class LinuxPluginFolders final : public PluginFolders
{
public:
    std::vector<std::filesystem::path> candidates (int32_t pluginType, bool is32Bit) const override;
};
} // namespace plat
