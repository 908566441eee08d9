#pragma once

#include <VECore/Zip/Archive.h>

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

namespace VECore::Zip
{
/** Collects files and folders and writes them as one zip file. The zip file is complete once the object
    is destroyed (closing the handle writes the central directory). Folders are walked to any depth; only
    regular files become entries, so empty folders do not appear. */
class WriteArchive : public Archive
{
public:
    explicit WriteArchive (const juce::File& zipFile);
    /** Writes the entries when write() has not run since the last addFile. */
    ~WriteArchive() override;

    /** Adds a file or folder. Its entries are named nameInArchive + "/" + the source's file name + the
        path below it, or begin with the source's file name when nameInArchive is empty. */
    void addFile (const juce::File& source, const juce::String& nameInArchive);

    juce::Result write();
    juce::Result getStatus() const { return status; }

private:
    juce::Result failure (const std::string& text);

    std::vector<std::pair<juce::File, juce::String>> entries;
    juce::File file;
    juce::Result status = juce::Result::ok();
    bool written = false;
};
} // namespace VECore::Zip
