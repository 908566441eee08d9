#pragma once

#include <VECore/Filesystem/Path.h>
#include <VECore/Zip/Archive.h>

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <functional>

struct archive_entry;

namespace VECore::Zip
{
/** Reads an archive of any format libarchive knows: its size, its unzip root, its entries, and unzips it
    into a folder. Every walk opens the archive afresh. Entries below "__MACOSX" are skipped. */
class ReadArchive : public Archive
{
public:
    /** A callback's answer: 0 goes on, stopWalk ends the walk with success, anything else ends it with
        that code. */
    using EntryCallback = std::function<int32_t (struct archive_entry*)>;
    static constexpr int32_t stopWalk = 100;

    explicit ReadArchive (const juce::File& archive);

    /** Re-creates the handle and opens the file; a non-zero code is kept in the status. */
    int32_t open();
    juce::Result getStatus() const { return status; }
    const juce::File& getFile() const noexcept { return file; }

    int32_t forEachEntry (const EntryCallback& callback);

    /** The sum of the stated uncompressed sizes; 0 when the archive cannot be opened. */
    int64_t getUncompressedSize();

    /** The path components that all entry names share, joined with "/", with a trailing "/" when they
        name a folder (one top folder "Top/..." gives "Top/"; a single file gives its name; entries that
        share no first component give ""). Backslashes count as separators. hardLinks, when given, is set
        to whether an entry the walk saw is a hard link (with a non-empty root the walk sees every entry). */
    juce::String getUnzipRoot (bool* hardLinks = nullptr);

    /** Extracts every entry below the destination. inPlace false unlinks existing files before each
        entry is made; true keeps them. The counter grows by each entry's bytes once the entry is
        complete. The unzip ends with a failure naming the entry when an entry would land outside the
        destination (absolute, "..", links leaving it, writing through a link), is a device, FIFO or
        socket, or is damaged. When stopRequested becomes true the unzip ends before the next entry
        with the failure "stopped".

        While it runs, the calling thread's working directory is the destination: the thread is given
        filesystem attributes of its own on its first unzip (unshare(CLONE_FS)), so the process's working
        directory and umask no longer follow changes made on other threads; its previous working directory
        is restored before the call returns. */
    juce::Result unzip (const VECore::Filesystem::Path& destination,
                        std::atomic<int64_t>* bytesWritten,
                        bool inPlace,
                        const std::atomic<bool>* stopRequested = nullptr);

    /** True when the last unzip ended at a damaged entry (its data fails the CRC check). The damage is in
        the archive itself: unzipping it again cannot mend it. */
    bool foundDamagedEntry() const noexcept { return damagedEntry; }

    static constexpr int extractionFlags = 0x20076; ///< PERM, TIME, UNLINK, ACL, FFLAGS, CLEAR_NOCHANGE_FFLAGS
    static constexpr int inPlaceExtractionFlags = 0x20066; ///< the same without UNLINK

private:
    class Extractor;

    juce::File file;
    juce::Result status = juce::Result::ok();
    bool damagedEntry = false;
};
} // namespace VECore::Zip
