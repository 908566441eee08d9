#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace kwtest
{
/** One entry of a test archive: a file with its content, a folder (name ending in "/"), or a symbolic link
    (link true, content the link's target). */
struct ZipEntry
{
    std::string name;
    std::string content;
    bool link = false;
    unsigned mode = 0; ///< permission bits of a file or folder entry; 0: 0644 for a file, 0755 for a folder
};

/** Writes a real zip archive with Python's zipfile module, entries in the given order. Throws
    std::runtime_error when Python fails. */
void makeZip (const std::filesystem::path& archive, const std::vector<ZipEntry>& entries);

/** The MD5 of a file as 32 lower-case hexadecimal digits. */
std::string md5OfFile (const std::filesystem::path& file);
} // namespace kwtest
