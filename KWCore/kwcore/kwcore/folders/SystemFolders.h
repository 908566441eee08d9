#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

namespace kwcore::Tandrel
{
/** An ordered list of candidate folders, best first. */
using FolderList = std::vector<juce::File>;

/** The folder lookups of this machine that the settings store and the library runs use.
    Plug-in types: 1 AAX, 2 AU, 3 VST2, 4 VST3. */
class SystemFolders
{
public:
    virtual ~SystemFolders() = default;

    /** The candidate install folders of a plug-in type; throws std::out_of_range for a type outside 1 to 4. */
    virtual FolderList getPluginInstallPaths (int32_t pluginType, bool is32Bit) const = 0;

    /** The application's settings folder; an empty file when it cannot be determined. */
    virtual juce::File getSettingsFolder() const = 0;
};
} // namespace kwcore::Tandrel
