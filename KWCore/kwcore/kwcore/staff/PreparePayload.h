#pragma once

#include <VECore/Filesystem/Path.h>

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>

namespace kwcore
{
namespace Api
{
    class ClientInterface;
}

/** The staff tool that stages a new library version. This build holds what the core hands it; staging is
    not part of it yet. */
class PreparePayload
{
public:
    PreparePayload (Api::ClientInterface& client, uint64_t libraryId, const juce::String& versionNumber,
                    VECore::Filesystem::Path folder, bool upload);

    /** Receives every line the stager reports. */
    std::function<void (const juce::String&)> onMessage;

    uint64_t getLibraryId() const { return libraryId; }
    const juce::String& getVersionNumber() const { return versionNumber; }
    const VECore::Filesystem::Path& getFolder() const { return folder; }
    bool isUploading() const { return upload; }
    Api::ClientInterface& getClient() const { return client; }

    /** Passes a line to onMessage when it is set. */
    void sendMessage (const juce::String& text) const;

private:
    Api::ClientInterface& client;
    const uint64_t libraryId;
    const juce::String versionNumber;
    const VECore::Filesystem::Path folder;
    const bool upload;
};
} // namespace kwcore
