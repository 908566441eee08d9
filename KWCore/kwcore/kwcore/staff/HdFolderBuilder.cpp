#include <kwcore/services/HdFolderBuilder.h>

namespace kwcore
{
HdFolderBuilder::HdFolderBuilder (uint64_t id, VECore::Filesystem::Path from, VECore::Filesystem::Path to, CopyOrRename how)
    : mapId (id), source (std::move (from)), destination (std::move (to)), mode (how)
{
}

void HdFolderBuilder::sendMessage (const juce::String& text) const
{
    if (onMessage)
        onMessage (text);
}
} // namespace kwcore
