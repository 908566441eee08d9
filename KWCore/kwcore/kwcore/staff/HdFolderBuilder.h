#pragma once

#include <VECore/Filesystem/Path.h>

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

namespace kwcore
{
/** Builds an install drive for one customer: puts a library's part files ("*.part", not hidden, not in
    sub-folders) into a destination folder under the names of the customer's download map id
    ("<map id>-<name>"), by copying them from a master folder or by renaming them in place, and appends the
    marker "checksum.config", whose presence makes the customer's download run trust the parts it finds.

    A copy or move that fails, or leaves a target whose size differs from its source, is reported and the
    build goes on; it then ends false with "Copying failed for <n> files" (the marker is still written: the
    run fetches every part that is missing or sized otherwise). Part files whose targets differ only in
    letter case (one file on FAT and on the customers' systems) are refused before any file is touched.

    run works on its caller's thread and calls onMessage and onProgress there; cancel may come from any
    thread and takes effect before the next file. The owner keeps the builder alive until run returns. */
class HdFolderBuilder
{
public:
    enum class CopyOrRename : int32_t
    {
        Copy = 1,   ///< copy the source folder's part files into the destination
        Rename = 2, ///< rename the destination folder's own part files
    };

    /** Touches no file. */
    HdFolderBuilder (uint64_t mapId, const VECore::Filesystem::Path& source, const VECore::Filesystem::Path& destination, CopyOrRename mode);

    HdFolderBuilder (const HdFolderBuilder&) = delete;
    HdFolderBuilder& operator= (const HdFolderBuilder&) = delete;

    /** Receives every message text. */
    std::function<void (const juce::String&)> onMessage;

    /** Receives (files handled so far, counting from 1; number of part files) after each file. */
    std::function<void (unsigned int filesDone, uint64_t filesTotal)> onProgress;

    /** One build. True only when it completed without a failed file and without cancellation.
        @throws std::filesystem::filesystem_error when a part folder cannot be listed. */
    bool run();

    /** Stops the build before its next file. */
    void cancel() { cancelled = true; }

    CopyOrRename getMode() const { return mode; }

    static constexpr const char* markerName = "checksum.config";
    static constexpr const char* markerText = "Remove this file if you want to force a checksum on hard-drive";

private:
    static VECore::Filesystem::Path targetPrefix (uint64_t mapId, const VECore::Filesystem::Path& destination);
    // The three return the number of files that failed, or -1 when the part files were refused.
    int copyAll();
    int renameAll();
    int handleAll (const VECore::Filesystem::Path& folder, bool copying);
    bool namesCollide (const std::vector<VECore::Filesystem::Path>& parts);
    bool copyFile (const VECore::Filesystem::Path& file, const VECore::Filesystem::Path& target);
    bool renameFile (const VECore::Filesystem::Path& file, const VECore::Filesystem::Path& target);
    void createDestination();
    static std::vector<VECore::Filesystem::Path> findPartFiles (const VECore::Filesystem::Path& folder);
    void sendMessage (const juce::String& text) const;
    void sendProgress (unsigned int filesDone, uint64_t filesTotal) const;

    const VECore::Filesystem::Path source;
    const VECore::Filesystem::Path destination;
    const VECore::Filesystem::Path prefix;
    const CopyOrRename mode;
    std::atomic<bool> cancelled { false };
};
} // namespace kwcore
