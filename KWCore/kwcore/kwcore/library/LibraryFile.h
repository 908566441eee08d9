#pragma once

#include <kwcore/library/LibraryPart.h>

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kwcore
{
/** One file of a library (content archive or plug-in), made of parts. */
struct LibraryFile
{
    std::string title;
    std::string version_number;
    std::uint64_t download_library_map_id = 0; ///< copied from the library after decoding
    std::uint32_t file_id = 0;
    std::string filename;
    std::string temporary_filename;
    std::string cloudfront_hostname;
    std::string amazon_bucket;
    bool is_compressed = false;
    std::uint64_t bytes_uncompressed = 0;
    std::int32_t operating_system_target = 0;
    std::int32_t installation_target = 0;
    juce::String installation_path;
    std::string tandrel_registration_key;
    std::string tandrel_registration_path; ///< relative to the library's install folder
    std::uint32_t installation_order = 0;
    std::string checksum;
    std::vector<LibraryPart> parts;
};
} // namespace kwcore
