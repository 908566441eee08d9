#pragma once

#include <cstdint>
#include <string>

namespace kwcore
{
/** The transport that transfers use; 0 leaves the choice to the web-API layer. */
enum class Downloader : int32_t
{
    defaultChoice = 0,
    curl = 1,
    juce = 2,
    asio = 3,
};

/** "curl", "juce" or "asio"; any other value is "default". */
std::string downloaderName (int32_t downloader);
/** 1, 2 or 3 for exactly "curl", "juce" or "asio"; any other text (also "Curl") gives 0. */
int32_t downloaderFromName (const std::string& name);
} // namespace kwcore
