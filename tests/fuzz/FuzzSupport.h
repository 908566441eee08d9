#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace kwfuzz
{
/** A private folder of this process below $TMPDIR (made at the first call, removed with everything in it
    when the process ends), for the targets whose parser reads files. */
const std::filesystem::path& scratch();

/** Writes the bytes to the file (made or replaced). */
void writeFile (const std::filesystem::path& file, const uint8_t* data, size_t size);

/** Removes everything inside the folder, keeping the folder. */
void empty (const std::filesystem::path& folder);
} // namespace kwfuzz
