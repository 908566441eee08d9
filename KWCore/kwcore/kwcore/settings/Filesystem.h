#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <fstream>
#include <ios>
#include <memory>
#include <optional>
#include <string>

namespace kwcore
{
/** The file operations the settings file works through, so that tests can put a fake underneath. */
class Filesystem
{
public:
    virtual ~Filesystem() = default;

    /** Creates the folder with its parents; true when it exists afterwards. */
    virtual bool createDirectory (const juce::File& path) = 0;
    virtual bool exists (const juce::File& path) = 0;
    /** The whole file; empty when it is missing or cannot be opened. */
    virtual std::string readFile (const juce::File& path, std::ios::openmode mode) = 0;
    /** The whole file; an empty text when nothing stands at the path; no value when something stands there
        that cannot be read (a folder, no permission, a read error). */
    virtual std::optional<std::string> tryReadFile (const juce::File& path, std::ios::openmode mode) = 0;
    virtual std::shared_ptr<std::ifstream> openInputStream (const juce::File& path, std::ios::openmode mode) = 0;
    /** Removes a file or a folder tree; true when the path was absent or was removed. */
    virtual bool removeAll (const juce::File& path) = 0;
    /** The size in bytes; 0 when it cannot be read. */
    virtual int64_t fileSize (const juce::File& path) = 0;
    /** Replaces the file with the text (UTF-8, line breaks as CR LF), making its folder when missing; throws
        std::runtime_error "Could not write to <path>" when that fails. */
    virtual void writeFile (const juce::File& path, const std::string& text, std::ios::openmode mode) = 0;
    virtual std::shared_ptr<std::ofstream> openOutputStream (const juce::File& path, std::ios::openmode mode) = 0;
};
} // namespace kwcore
