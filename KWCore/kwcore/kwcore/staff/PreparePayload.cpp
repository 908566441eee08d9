#include <kwcore/services/PreparePayload.h>

namespace kwcore
{
PreparePayload::PreparePayload (Api::ClientInterface& api, uint64_t id, const juce::String& version, VECore::Filesystem::Path payloadFolder,
                                bool uploadFiles)
    : client (api), libraryId (id), versionNumber (version), folder (std::move (payloadFolder)), upload (uploadFiles)
{
}

void PreparePayload::sendMessage (const juce::String& text) const
{
    if (onMessage)
        onMessage (text);
}
} // namespace kwcore
