/*
 * Converts the transport choice between its number and the name kept in the settings file.
 */
#include <kwcore/settings/Downloader.h>

namespace kwcore
{
std::string downloaderName (int32_t downloader)
{
    // The enum has a fixed underlying type, so casting an unknown number such as 9 is well
    // defined; it matches no case and ends as "default".
    switch (static_cast<Downloader> (downloader))
    {
        case Downloader::curl: return "curl";
        case Downloader::juce: return "juce";
        case Downloader::asio: return "asio";
        case Downloader::defaultChoice: break;
    }
    return "default";
}

int32_t downloaderFromName (const std::string& name)
{
    if (name == "curl")
        return static_cast<int32_t> (Downloader::curl);
    if (name == "juce")
        return static_cast<int32_t> (Downloader::juce);
    if (name == "asio")
        return static_cast<int32_t> (Downloader::asio);
    return static_cast<int32_t> (Downloader::defaultChoice);
}
} // namespace kwcore
