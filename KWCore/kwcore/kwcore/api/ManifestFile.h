#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>

namespace kwcore
{
/** One payload file of a staged library version, as the "adminStageManifest" request sends it. */
struct ManifestFile
{
    juce::String path;
    std::uint64_t sizeCompressed = 0;
    std::uint64_t sizeUncompressed = 0;
    std::string checksum; ///< MD5, hexadecimal
    bool isCompressed = false;
};
} // namespace kwcore
