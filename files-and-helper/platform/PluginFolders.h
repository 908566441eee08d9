#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace plat
{
/** The candidate install folders of a plug-in format on this machine, best first. Plug-in types:
    1 AAX, 2 AU, 3 VST2, 4 VST3; the flag asks for the folders of 32-bit plug-ins. */
class PluginFolders
{
public:
    virtual ~PluginFolders() = default;

    virtual std::vector<std::filesystem::path> candidates (int32_t pluginType, bool is32Bit) const = 0;
};
} // namespace plat
