#pragma once

#include <filesystem>
#include <string>

namespace kwtest
{
/** A private folder (mode 0700, made with mkdtemp) that is removed with everything in it at destruction. */
class TempDir
{
public:
    explicit TempDir (const std::string& prefix = "kwtest", const std::filesystem::path& parent = {});
    ~TempDir();

    TempDir (const TempDir&) = delete;
    TempDir& operator= (const TempDir&) = delete;

    const std::filesystem::path& path() const { return dir; }
    std::filesystem::path operator/ (const std::string& name) const { return dir / name; }

    /** Writes a file below the folder (parents are made) and returns its path. */
    std::filesystem::path write (const std::string& relative, const std::string& content) const;

private:
    std::filesystem::path dir;
};

/** Reads a whole file; throws std::runtime_error when it cannot be opened. */
std::string readFile (const std::filesystem::path& file);
} // namespace kwtest
