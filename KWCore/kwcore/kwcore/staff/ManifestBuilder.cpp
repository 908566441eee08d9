/*
 * Turns a payload folder into a sorted list of file records with checksums and sizes. build starts
 * one walk task and the hashing threads: scanFolder recurses, lets classifyEntry judge each entry
 * and posts the accepted files to an io_context, from which the hashing threads run addFile.
 * Records are collected under filesMutex, and the atomic cancelled flag carries a failure from one
 * thread to the others, which stop at their next test of it. Once all threads have ended, the
 * records are sorted and checkLetterCase compares their paths, which needs the whole list.
 */
#include <kwcore/staff/ManifestBuilder.h>

#include <kwcore/staff/PortableNames.h>
#include <kwcore/tasks/Unzipper.h>

#include <CoreLib/hash/MD5Hasher.h>
#include <VECore/Filesystem/FileListing.h>
#include <VECore/Filesystem/Filesystem.h>

#include <asio/executor_work_guard.hpp>
#include <asio/post.hpp>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <future>
#include <map>
#include <stdexcept>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace kwcore
{
namespace
{
std::runtime_error failure (const juce::String& text) { return std::runtime_error (text.toStdString()); }

/** True when path is base or lies below it (both resolved, compared by component). */
bool isWithin (const fs::path& path, const fs::path& base)
{
    // Comparing components keeps /data/payload out of /data/pay, which a comparison of text would
    // let in. For /data/pay/x the whole base is matched, mismatch stops at its end and the result
    // is true.
    return std::mismatch (base.begin(), base.end(), path.begin(), path.end()).first == base.end();
}

/** Closes a file descriptor on every way out. */
struct FileDescriptor
{
    int fd;
    ~FileDescriptor()
    {
        // A failed open leaves -1 here, which is not a descriptor to close.
        if (fd >= 0)
            ::close (fd);
    }
};
} // namespace

ManifestBuilder::ManifestBuilder (const VECore::Filesystem::Path& payload)
    : root (payload),
      contentFolder (payload.getChildFile ("Content")),
      encryptableFolder (payload.getChildFile ("TandrelEncryptable")),
      pluginsFolder (payload.getChildFile ("TandrelPlugins")),
      nksFolder (payload.getChildFile ("TandrelNks"))
{
}

void ManifestBuilder::sendMessage (const juce::String& text) const
{
    if (onMessage)
        onMessage (text);
}

bool ManifestBuilder::build (unsigned threads)
{
    asio::io_context queue;
    // Keeps queue.run() from returning while the queue is empty, as it may be before the walk has
    // posted its first file.
    auto guard = asio::make_work_guard (queue);
    std::vector<std::thread> hashers;
    std::future<void> walk;
    const auto joinHashers = [&hashers]
    {
        for (auto& hasher : hashers)
            if (hasher.joinable())
                hasher.join();
    };

    std::error_code resolveError;
    // Done before the walk starts, because the walk's thread reads resolvedRoot without a lock. If
    // resolving fails it stays empty, and judgeLink then refuses every link it can resolve.
    const auto resolved = fs::canonical (VECore::Filesystem::toLibraryPath (root.getFullPathName()), resolveError);
    resolvedRoot = resolveError ? juce::String() : juce::String (juce::CharPointer_UTF8 (resolved.c_str()));

    try
    {
        walk = std::async (std::launch::async, [this, &queue] { scanFolder (root, queue); });
        // At least one thread is needed even for 0, or nothing would run the posted files.
        for (unsigned i = 0; i < std::max (threads, 1u); ++i)
            hashers.emplace_back (
                [this, &queue]
                {
                    // An exception from addFile comes out of queue.run() and would end the process
                    // if it left the thread. This thread stops; the others go through the
                    // remaining files quickly, since addFile returns at once when cancelled is
                    // set.
                    try
                    {
                        queue.run();
                    }
                    catch (const std::exception& e)
                    {
                        sendMessage ("Exception: " + juce::String (juce::CharPointer_UTF8 (e.what())));
                        cancelled = true;
                    }
                });
        // get waits for the walk and rethrows its exception. Only then may the guard go, since the
        // walk posts files until its end; the threads then finish the queue and return.
        walk.get();
        guard.reset();
        joinHashers();
    }
    catch (const std::exception& e)
    {
        sendMessage ("Exception: " + juce::String (juce::CharPointer_UTF8 (e.what())));
        cancelled = true; // also ends a walk that is still going (when starting a thread failed)
        // Drops the files not yet started, so the threads can be joined although the guard still
        // stands.
        queue.stop();
        joinHashers();
        guard.reset();
        // The future is still valid when starting a thread threw before get was reached. The walk
        // uses queue, so it has to end before queue is destroyed.
        if (walk.valid())
            walk.wait();
        return false;
    }

    {
        std::lock_guard lock (filesMutex);
        // juce::String compares code point by code point, case-sensitively.
        std::sort (files.begin(), files.end(), [] (const ManifestFile& a, const ManifestFile& b) { return a.path.compare (b.path) < 0; });
    }
    // A failure on a hashing thread shows up only through this flag; its message has been sent
    // already.
    if (cancelled)
        return false;
    return checkLetterCase();
}

void ManifestBuilder::scanFolder (const VECore::Filesystem::Path& folder, asio::io_context& queue)
{
    if (cancelled)
        return;
    sendMessage ("Scanning " + folder.getFullPathName());

    struct stat status {};
    // stat follows links, so a linked folder is remembered by the identity of the folder it leads
    // to.
    const bool known = ::stat (folder.getFullPathName().toRawUTF8(), &status) == 0;
    if (known)
        walkStack.emplace_back (static_cast<std::uint64_t> (status.st_dev), static_cast<std::uint64_t> (status.st_ino));

    juce::Array<VECore::Filesystem::Path> entries;
    VECore::Filesystem::findChildFiles (folder, entries, juce::File::findFilesAndDirectories, false, "*");
    for (const auto& entry : entries)
    {
        if (cancelled)
            break;
        const auto info = classifyEntry (entry);
        if (info.ignored)
            sendMessage ("--> Ignoring  " + entry.getFullPathName());
        else if (info.isDirectory)
            scanFolder (entry, queue);
        else
            asio::post (queue, [this, entry] { addFile (entry); });
    }
    if (known)
        walkStack.pop_back();
}

void ManifestBuilder::judgeLink (const VECore::Filesystem::Path& entry)
{
    const auto& full = entry.getFullPathName();
    const auto path = VECore::Filesystem::toLibraryPath (full);
    std::error_code error;
    if (! fs::is_symlink (fs::symlink_status (path, error)) || error)
        return;
    const auto target = fs::canonical (path, error);
    if (error)
        return; // a dangling link is judged as a file, which cannot be read
    // Both sides are resolved, since the payload may itself be reached through a link: with /tmp
    // leading to /private/tmp, a target /private/tmp/pay/a still counts as inside /tmp/pay.
    if (resolvedRoot.isEmpty() || ! isWithin (target, VECore::Filesystem::toLibraryPath (resolvedRoot)))
        throw failure ("This path links outside the payload: " + full);

    struct stat status {};
    if (::stat (target.c_str(), &status) != 0 || ! S_ISDIR (status.st_mode))
        return;
    const std::pair<std::uint64_t, std::uint64_t> folder (status.st_dev, status.st_ino);
    // Only folders the walk is inside are compared. A link in Content/a back to Content is
    // refused, as the recursion would not end by itself; a link to a sibling folder passes and is
    // walked under the link's path.
    if (std::find (walkStack.begin(), walkStack.end(), folder) != walkStack.end())
        throw failure ("This path links into a loop: " + full);
}

ManifestBuilder::EntryInfo ManifestBuilder::classifyEntry (const VECore::Filesystem::Path& entry)
{
    judgeLink (entry);
    const auto name = entry.getFileName();
    const auto& full = entry.getFullPathName();

    EntryInfo info;
    info.isDirectory = VECore::Filesystem::isDirectory (full);
    if (info.isDirectory)
    {
        // A hidden folder is skipped with all it holds, .previews excepted. Folders outside the
        // payload folders are still walked, so the refusals below reach their files.
        info.ignored = name.startsWithChar ('.') && name != ".previews";
        return info;
    }

    if (hasInvalidCharacters (name))
        throw failure ("This path contains invalid characters: " + full);
    // The limit itself is allowed: a file of exactly 2147483648 bytes passes.
    if (VECore::Filesystem::fileSize (entry) > maximumFileSize)
        throw failure (full + " is greater than 2 GiB.");
    if (full.startsWith (pluginsFolder.getFullPathName()) && (name.contains ("nonencrypted") || name.contains ("unsigned")))
        throw failure ("Trying to upload a dev plugin - " + full);

    const bool inPayload = full.startsWith (contentFolder.getFullPathName()) || full.startsWith (encryptableFolder.getFullPathName())
                           || full.startsWith (pluginsFolder.getFullPathName()) || full.startsWith (nksFolder.getFullPathName());
    info.ignored = name.startsWithChar ('.') || ! inPayload;
    if (! info.ignored)
        checkPortableNames (entry);
    return info;
}

bool ManifestBuilder::hasInvalidCharacters (const juce::String& name) { return name.containsAnyOf ("<>:\"/\\|?*"); }

void ManifestBuilder::checkPortableNames (const VECore::Filesystem::Path& file) const
{
    const auto& full = file.getFullPathName();
    // The extra 1 drops the separator: root /pay and file /pay/Content/a.wav leave Content/a.wav.
    // The folders above the payload are therefore not judged.
    const auto relative = full.substring (root.getFullPathName().length() + 1);
    for (const auto& component : juce::StringArray::fromTokens (relative, "/", ""))
        if (const auto problem = PortableNames::problemWith (component))
            throw failure (*problem + full);
}

bool ManifestBuilder::checkLetterCase()
{
    // Every accepted path and every folder above it: on the customers' systems a file and a folder, or two
    // folders, whose names differ only in letter case are one entry.
    const auto rootLength = root.getFullPathName().length() + 1;
    std::map<juce::String, juce::String> seen;
    std::lock_guard lock (filesMutex);
    for (const auto& file : files)
    {
        const auto relative = file.path.substring (rootLength);
        // Takes each leading part in turn: Content/Kick/a.wav yields Content, Content/Kick and the
        // whole path, where end is -1 and the loop stops.
        for (int end = relative.indexOfChar ('/'); ; end = relative.indexOfChar (end + 1, '/'))
        {
            const auto part = end < 0 ? relative : relative.substring (0, end);
            const auto [existing, added] = seen.emplace (PortableNames::caseKey (part), part);
            // Meeting a key again with the same spelling is normal, since files share folders.
            // After Content/Kick, a part Content/kick has the same key but another spelling and
            // fails the build.
            if (! added && existing->second != part)
            {
                const auto base = root.getFullPathName() + "/";
                sendMessage ("Exception: This path differs only in letter case from " + base + existing->second + ": " + base + part);
                return false;
            }
            if (end < 0)
                break;
        }
    }
    return true;
}

void ManifestBuilder::addFile (const VECore::Filesystem::Path& file)
{
    if (cancelled)
        return;
    ManifestFile record;
    // For a zip this is the checksum of the archive itself, not of its contents.
    record.checksum = md5OfFile (file);
    record.isCompressed = file.getFileName().endsWithIgnoreCase (".zip");
    if (record.isCompressed)
    {
        const auto sizes = readZipSizes (file);
        record.sizeCompressed = sizes.compressed;
        record.sizeUncompressed = sizes.uncompressed;
    }
    else
    {
        record.sizeCompressed = record.sizeUncompressed = VECore::Filesystem::fileSize (file);
    }
    record.path = file.getFullPathName();
    // Locked only for the insertion, so files are hashed in parallel. They arrive in no fixed
    // order, which is why build sorts them.
    std::lock_guard lock (filesMutex);
    files.push_back (std::move (record));
}

std::string ManifestBuilder::md5OfFile (const VECore::Filesystem::Path& file)
{
    const auto& full = file.getFullPathName();
    FileDescriptor in { ::open (full.toRawUTF8(), O_RDONLY | O_CLOEXEC) };
    if (in.fd < 0)
        throw failure ("Cannot read " + full);
    // Each hashing thread keeps one block and reuses it for all its files.
    thread_local std::vector<char> block (readBlockSize);
    VECore::MD5Hasher hasher;
    for (;;)
    {
        const auto got = ::read (in.fd, block.data(), block.size());
        if (got == 0)
            break;
        if (got < 0)
        {
            // A signal interrupted the read before any data came, so it is simply repeated.
            if (errno == EINTR)
                continue;
            throw failure ("Cannot read " + full);
        }
        hasher.update (block.data(), static_cast<std::size_t> (got));
    }
    const auto& digest = hasher.hexDigest().getDigest();
    // An empty digest is refused as well, so no record is stored without a checksum.
    if (hasher.hasFailed() || digest.empty())
        throw failure ("Cannot read " + full);
    return digest;
}
} // namespace kwcore
