#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace kwfuzz
{
/** A new private folder (mkdtemp) below the system's temporary folder, removed with its content at
    destruction; the process ends when none can be made. */
class PrivateFolder
{
public:
    explicit PrivateFolder (const std::string& prefix)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        if (::mkdtemp (pattern.data()) == nullptr)
            std::abort();
        folder = pattern;
    }
    ~PrivateFolder()
    {
        std::error_code error;
        std::filesystem::remove_all (folder, error);
    }
    PrivateFolder (const PrivateFolder&) = delete;
    PrivateFolder& operator= (const PrivateFolder&) = delete;

    const std::filesystem::path& path() const { return folder; }

private:
    std::filesystem::path folder;
};
} // namespace kwfuzz
