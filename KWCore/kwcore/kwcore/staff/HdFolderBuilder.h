#pragma once

#include <VECore/Filesystem/Path.h>

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>

namespace kwcore
{
/** The staff tool that builds an install drive from a library's part files. This build holds what the core
    hands it; building a drive is not part of it yet. */
class HdFolderBuilder
{
public:
    enum class CopyOrRename
    {
        copy,
        rename
    };

    HdFolderBuilder (uint64_t mapId, VECore::Filesystem::Path source, VECore::Filesystem::Path destination, CopyOrRename mode);

    /** Receives every line the builder reports. */
    std::function<void (const juce::String&)> onMessage;

    uint64_t getMapId() const { return mapId; }
    const VECore::Filesystem::Path& getSource() const { return source; }
    const VECore::Filesystem::Path& getDestination() const { return destination; }
    CopyOrRename getMode() const { return mode; }

    /** Passes a line to onMessage when it is set. */
    void sendMessage (const juce::String& text) const;

private:
    const uint64_t mapId;
    const VECore::Filesystem::Path source;
    const VECore::Filesystem::Path destination;
    const CopyOrRename mode;
};
} // namespace kwcore
