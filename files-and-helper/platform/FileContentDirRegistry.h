#pragma once

#include <platform/ContentDirRegistry.h>

#include <filesystem>

namespace plat
{
/** The content-folder values in a small JSON file (in the settings folder):
    { "32": { "<key>": { "<value name>": "<text>" } }, "64": { ... } }.
    Every change is a read-change-write cycle under one process-wide lock and replaces the file through a
    temporary file beside it. A file that is not valid JSON, or nests deeper than 1024 levels, is kept as
    "<file>.bad" (or the first free "<file>.bad.<n>" when that holds other bytes) before it is written anew;
    a file that cannot be read is never overwritten. */
class FileContentDirRegistry : public ContentDirRegistry
{
public:
    explicit FileContentDirRegistry (std::filesystem::path file);

    bool setValue (View view, const std::string& key, const std::string& valueName, const std::string& value) override;
    std::optional<std::string> getValue (View view, const std::string& key, const std::string& valueName) const override;

    const std::filesystem::path& file() const { return storeFile; }

    /** The file's name in the settings folder. */
    static constexpr const char* fileName = "nks-content-dirs.json";

private:
    std::filesystem::path storeFile;
};
} // namespace plat
