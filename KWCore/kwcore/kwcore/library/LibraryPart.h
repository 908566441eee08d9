#pragma once

#include <cstdint>
#include <string>

namespace kwcore
{
/** One downloadable part of a library file, as the web API describes it. */
struct LibraryPart
{
    std::uint64_t download_library_map_id = 0; ///< copied from the library after decoding
    std::uint64_t part_id = 0;
    std::string amazon_key;
    std::string checksum;
    std::uint32_t part_position = 0;
    std::uint64_t bytes = 0;
    std::string temporary_filename;
};
} // namespace kwcore
