#pragma once

#include <kwcore/settings/Filesystem.h>

namespace kwcore
{
/** The file operations on the local disk. `writeFile` writes a private temporary file (mode 0600) beside the
    target, flushes it to disk and renames it into place, so a reader sees the old or the new file, never a
    part; the written file is readable by its owner only. The open mode of readFile and writeFile is
    ignored. */
class LocalFilesystem final : public Filesystem
{
public:
    bool createDirectory (const juce::File& path) override;
    bool exists (const juce::File& path) override;
    std::string readFile (const juce::File& path, std::ios::openmode mode) override;
    std::optional<std::string> tryReadFile (const juce::File& path, std::ios::openmode mode) override;
    std::shared_ptr<std::ifstream> openInputStream (const juce::File& path, std::ios::openmode mode) override;
    bool removeAll (const juce::File& path) override;
    int64_t fileSize (const juce::File& path) override;
    void writeFile (const juce::File& path, const std::string& text, std::ios::openmode mode) override;
    std::shared_ptr<std::ofstream> openOutputStream (const juce::File& path, std::ios::openmode mode) override;
};
} // namespace kwcore
