#pragma once

#include <kwcore/api/ManifestFile.h>

#include <VECore/Filesystem/Path.h>

#include <juce_core/juce_core.h>

#include <asio/io_context.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace kwcore
{
/** Walks a payload folder, refuses what must not be published, and hashes every file that belongs to the
    payload: files below "Content", "TandrelEncryptable", "TandrelPlugins" and "TandrelNks" (tested as the
    start of the path text, so "ContentOld" counts too), leaving out hidden names. The result is sorted by
    path in code-point order.

    A build fails (an "Exception: " line through onMessage, and false) for a file whose name holds one of
    < > : " / \ | ? *, a file over 2 GiB or a plug-in build ("nonencrypted"/"unsigned" below
    TandrelPlugins), also where the file would have been ignored; for a link that leads out of the payload
    or into a folder the walk is inside; for a folder that cannot be listed or a file that cannot be read;
    and, for accepted files and their folders, for names Windows or macOS refuse or merge: control
    characters, a trailing dot or space, device names (CON, NUL, COM1, ...) and two paths that differ only
    in letter case.

    One build per object. build blocks; the walk runs as an asynchronous task and the hashing on its own
    threads, which all end before build returns. onMessage is called from all of them, possibly at once, and
    from build's caller; set it before build. */
class ManifestBuilder
{
public:
    /** The verdict on one folder entry. */
    struct EntryInfo
    {
        bool isDirectory = false;
        bool ignored = false;
    };

    explicit ManifestBuilder (const VECore::Filesystem::Path& root);

    ManifestBuilder (const ManifestBuilder&) = delete;
    ManifestBuilder& operator= (const ManifestBuilder&) = delete;

    /** Receives progress and error lines. */
    std::function<void (const juce::String&)> onMessage;

    /** Walks and hashes the payload on max(threads, 1) hashing threads. True when every accepted file was
        hashed; false after an error, which was reported through onMessage. */
    bool build (unsigned threads);

    /** The sorted records (full paths) after a build that returned true. */
    const std::vector<ManifestFile>& getFiles() const { return files; }

    static constexpr std::uint64_t maximumFileSize = 2147483648ull;
    static constexpr std::size_t readBlockSize = 131072;

private:
    void scanFolder (const VECore::Filesystem::Path& folder, asio::io_context& queue);
    EntryInfo classifyEntry (const VECore::Filesystem::Path& entry);
    static bool hasInvalidCharacters (const juce::String& name);
    void addFile (const VECore::Filesystem::Path& file);
    static std::string md5OfFile (const VECore::Filesystem::Path& file);
    void judgeLink (const VECore::Filesystem::Path& entry);
    void checkPortableNames (const VECore::Filesystem::Path& file) const;
    bool checkLetterCase();
    void sendMessage (const juce::String& text) const;

    std::vector<ManifestFile> files;
    std::mutex filesMutex; // guards files
    VECore::Filesystem::Path root;
    VECore::Filesystem::Path contentFolder;
    VECore::Filesystem::Path encryptableFolder;
    VECore::Filesystem::Path pluginsFolder;
    VECore::Filesystem::Path nksFolder;
    std::atomic<bool> cancelled { false };

    // Used by the walk's thread alone: the payload as the links are judged against it, and the (device,
    // inode) of every folder the walk is inside.
    juce::String resolvedRoot;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> walkStack;
};
} // namespace kwcore
