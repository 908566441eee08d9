#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace kwfuzz
{
/** A new private folder (mkdtemp) below the system's temporary folder; the process ends when none can be made. */
inline std::filesystem::path makePrivateFolder (const std::string& prefix)
{
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (::mkdtemp (pattern.data()) == nullptr)
        std::abort();
    return pattern;
}
} // namespace kwfuzz
