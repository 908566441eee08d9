#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>

namespace kwcore
{
/** A new file written beside a target and then renamed over it, so that readers see either the old or the
    new content, never a part. Its name starts with "." and contains "_temp" (".Strings_temp3fa9c1.vestrane"),
    which is how the container scan recognises leftovers of an interrupted rewrite. Removed at destruction
    unless committed. */
class SiblingTempFile
{
public:
    explicit SiblingTempFile (const juce::File& target);
    ~SiblingTempFile();

    SiblingTempFile (const SiblingTempFile&) = delete;
    SiblingTempFile& operator= (const SiblingTempFile&) = delete;

    /** Creates the file (exclusively, private until committed). False with the reason in error(). */
    bool open();
    /** Appends bytes. False with the reason in error(). */
    bool write (const void* data, std::size_t size);
    /** Copies `length` bytes of an open file descriptor from `offset` to the end of this file. */
    bool copyFrom (int sourceFd, std::int64_t offset, std::int64_t length);
    /** Flushes to disk, gives the file `mode` and renames it over the target. */
    bool commit (unsigned mode);

    std::int64_t bytesWritten() const { return written; }
    const juce::File& file() const { return temp; }
    const juce::String& error() const { return lastError; }

private:
    bool fail (const juce::String& what);

    juce::File target, temp;
    int fd = -1;
    bool committed = false;
    std::int64_t written = 0;
    juce::String lastError;
};

/** Replaces the target's content with the bytes through a SiblingTempFile. An existing target keeps its
    permissions; a new one gets 0644. False with the reason in `error` when anything failed; the old content
    then stays in place. */
bool replaceFileAtomically (const juce::File& target, const void* data, std::size_t size, juce::String& error);
} // namespace kwcore
