/*
 * Serves pictures by address and version from memory, from a cache folder or by download, on the
 * message thread. requestImage answers at once when it has the picture; otherwise it records a
 * pending entry and queues a task. The worker's result passes through finished, which posts it
 * back to the message thread, and onDownloadFinished then removes the entry and calls everyone who
 * asked. The 64-bit key made from address and version links it all: it is the file name, the
 * memory cache code and the key of the pending map. Nothing is stored until setCacheDirectory has
 * been given an absolute path.
 */
#include <context/ImageService.h>

#include <context/ImageDownloadQueue.h>

#include <SvgViews/media/ImageLoading.h>
#include <VECore/Filesystem/Filesystem.h>

#include <juce_events/juce_events.h>
#include <spdlog/spdlog.h>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <ctime>
#include <stdexcept>

namespace
{
// Ends the temporary names made in requestImage and is what setCacheDirectory looks for when it
// removes leftovers.
constexpr const char* downloadSuffix = ".download";

// Empty callbacks are stored as well, so they are skipped here. Callers pass a list already taken
// out of pendingDownloads, so a callback that requests a picture cannot change the list during the
// loop.
void callEach (const std::vector<ImageService::Callback>& callbacks, const juce::String& url, const juce::File& file,
               const juce::Image& image)
{
    for (const auto& callback : callbacks)
        if (callback)
            callback (url, file, image);
}
} // namespace

ImageService::ImageService()
    : downloads (std::make_unique<ImageDownloadQueue> ([this] (const std::shared_ptr<ImageDownloadTask>& task) { finished (task); }))
{
}

ImageService::~ImageService()
{
    // The workers and their transfers stop before anything else goes; a result already posted finds the
    // alive flag false.
    *alive = false;
    // Waits for the workers while the other members still exist, because a worker inside finished
    // reads the alive pointer.
    downloads.reset();
}

void ImageService::setCacheDirectory (const juce::String& path)
{
    // A relative or empty path becomes an empty File, which the other methods treat as having no
    // cache.
    JUCE_ASSERT_MESSAGE_THREAD
    cacheDirectory = juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
    lastListing = {};
    if (! cacheDirectory.isDirectory())
        return;

    // Downloads cut off by the end of an earlier run; the names of ours that are still running are kept.
    for (const auto& entry : juce::RangedDirectoryIterator (cacheDirectory, false, "*", juce::File::findFiles))
    {
        const auto file = entry.getFile();
        const auto name = file.getFileName();
        const bool ours = std::any_of (pendingDownloads.begin(), pendingDownloads.end(),
                                       [&file] (const auto& d) { return d.second.task->temporaryFile == file; });
        if (name.startsWithChar ('.') && name.endsWith (downloadSuffix) && ! ours)
            VECore::Filesystem::remove (file.getFullPathName());
    }
}

void ImageService::setFallbackBaseUrl (std::string base) { fallbackBaseUrl = std::move (base); }

// For the address "a" and version 12 the hash goes 97, then 101 * 97 + 49 = 9846, then 101 * 9846
// + 50 = 994496. Unsigned arithmetic wraps on overflow, and the result may be negative once cast,
// so file names can begin with a minus. Changing this formula orphans every file already cached.
std::int64_t ImageService::cacheKeyOf (const juce::String& url, std::uint64_t version)
{
    // juce::String::hashCode64 of the address followed by the decimal version (each character in turn:
    // hash × 101 + its code point), without making that text: a grid keys every product's picture at each
    // filter run.
    std::uint64_t hash = 0;
    for (auto text = url.getCharPointer(); ! text.isEmpty();)
        hash = 101 * hash + static_cast<std::uint64_t> (text.getAndAdvance());
    // The largest 64-bit version has 20 digits. to_chars adds no terminator, hence the loop up to
    // its end pointer.
    char digits[24];
    const auto end = std::to_chars (digits, digits + sizeof (digits), version).ptr;
    for (const auto* digit = digits; digit != end; ++digit)
        hash = 101 * hash + static_cast<std::uint64_t> (*digit);
    return static_cast<std::int64_t> (hash);
}

// Only builds the path; the file need not exist. An empty string means there is no address or no
// cache folder.
juce::String ImageService::getCacheFile (const juce::String& url, std::uint64_t version) const
{
    if (url.isEmpty() || cacheDirectory == juce::File())
        return {};
    return getCacheFile (cacheKeyOf (url, version));
}

juce::String ImageService::getCacheFile (std::int64_t key) const
{
    if (cacheDirectory == juce::File())
        return {};
    return cacheDirectory.getFullPathName() + juce::File::getSeparatorString() + juce::String (key);
}

// Returns the keys of the complete pictures on disk in ascending order. The last listing is kept
// and returned again while the folder is unchanged; a finished download is renamed within the
// folder, which alters the folder's time and so causes a new reading.
std::vector<std::int64_t> ImageService::listCacheKeys() const
{
    std::vector<std::int64_t> keys;
    if (cacheDirectory == juce::File())
        return keys;
    // Each name is examined relative to the open folder (no walk of the folder's path per file); a file
    // without bytes counts as missing, as it does for a single picture.
    DIR* folder = ::opendir (cacheDirectory.getFullPathName().toRawUTF8());
    if (folder == nullptr)
    {
        lastListing = {};
        return keys;
    }
    // The folder's time before its names are read: a change while they are read shows at the next call.
    struct stat folderInfo {};
    const bool known = ::fstat (::dirfd (folder), &folderInfo) == 0;
    const auto nanoseconds = [] (const timespec& t) { return static_cast<std::int64_t> (t.tv_sec) * 1000000000 + t.tv_nsec; };
    Listing now;
    now.device = static_cast<std::uint64_t> (folderInfo.st_dev);
    now.inode = static_cast<std::uint64_t> (folderInfo.st_ino);
    now.modified = nanoseconds (folderInfo.st_mtim);
    // Device and inode are compared too, since a folder removed and made again under the same path
    // is a different one even if the times agree.
    if (known && lastListing.reusable && lastListing.device == now.device && lastListing.inode == now.inode
        && lastListing.modified == now.modified)
    {
        ::closedir (folder);
        return lastListing.keys;
    }
    timespec listedAt {};
    ::clock_gettime (CLOCK_REALTIME, &listedAt);
    // A folder changed very recently could change again without its time stamp moving, so such a
    // listing is not reused. If the age were 2 s, a listing made at 100 s would be reusable for a
    // folder modified at 97 s, but not at 99 s.
    const auto settled = nanoseconds (listedAt) - std::chrono::nanoseconds (settledFolderAge).count();
    now.reusable = known && now.modified <= settled;

    while (const auto* entry = ::readdir (folder))
    {
        // Some file systems report no type, and a link may lead to a regular file, so both go on
        // to the fstatat check, which follows links.
        if (entry->d_type != DT_REG && entry->d_type != DT_UNKNOWN && entry->d_type != DT_LNK)
            continue;
        const auto* name = entry->d_name;
        const auto length = std::strlen (name);
        std::int64_t key = 0;
        // The number must fill the whole name: "12.png" stops at the dot, a temporary name fails
        // at its leading dot, and a number beyond 64 bits gives an error.
        const auto [last, error] = std::from_chars (name, name + length, key);
        if (error != std::errc() || last != name + length)
            continue;
        // Exactly the decimal the cache writes ("-05" names no key's file).
        char written[24];
        const auto end = std::to_chars (written, written + sizeof (written), key).ptr;
        if (static_cast<std::size_t> (end - written) != length || std::memcmp (written, name, length) != 0)
            continue;
        struct stat info {};
        if (::fstatat (::dirfd (folder), name, &info, 0) == 0 && S_ISREG (info.st_mode) && info.st_size > 0)
            keys.push_back (key);
    }
    ::closedir (folder);
    std::sort (keys.begin(), keys.end());
    now.keys = keys;
    lastListing = std::move (now);
    return keys;
}

juce::String ImageService::getCacheChild (const juce::String& name) const
{
    if (cacheDirectory == juce::File())
        return {};
    return cacheDirectory.getChildFile (name).getFullPathName();
}

// The code is the index into the table, so the order is fixed by the numbers requestImage returns
// and the failure codes 3 and 4 of a download task. Seven texts allow 0 to 6; others throw.
juce::String ImageService::getStatusText (int code)
{
    static const char* const texts[] = { "Empty URL.",
                                         "Incorrect Image URL.",
                                         "Invalid URL.",
                                         "Bad Download Command.",
                                         "Error During Download Process.",
                                         "Image Found.",
                                         "Image Found on S3" };
    if (code < 0 || code >= static_cast<int> (std::size (texts)))
        throw std::out_of_range ("No image status text for code " + std::to_string (code));
    return texts[code];
}

// For "host/a/b.png?w=2" the path is "a/b.png". It is appended to the base as it is, so the base
// must bring its own trailing slash. Without a slash in the address the result is the base alone.
std::string ImageService::fallbackAddressOf (const juce::String& url) const
{
    if (fallbackBaseUrl.empty())
        return {};
    // The path after the host's "/", without the query (or fragment).
    auto rest = url.fromFirstOccurrenceOf ("://", false, false);
    if (rest.isEmpty())
        rest = url;
    auto path = rest.fromFirstOccurrenceOf ("/", false, false);
    path = path.upToFirstOccurrenceOf ("?", false, false).upToFirstOccurrenceOf ("#", false, false);
    return fallbackBaseUrl + path.toStdString();
}

// Returns a code for getStatusText. With 0 to 3 the callback is never called; 5 covers a picture
// found as well as a download started or joined. A found picture reaches the callback before this
// method returns, a downloaded one later from the message loop.
int ImageService::requestImage (const juce::String& url, std::uint64_t version, Callback callback, bool keepDecoded)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (url.isEmpty())
        return 0;
    const auto key = cacheKeyOf (url, version);
    // A picture already downloading (its address was checked then) is neither in memory nor complete on
    // disk: join it before anything else, since a grid asks again for each missing picture at every run.
    if (const auto pending = pendingDownloads.find (key); pending != pendingDownloads.end())
    {
        if (callback)
            pending->second.callbacks.push_back (std::move (callback));
        // One caller asking for the decoded picture to be kept is enough, whatever the others
        // passed.
        pending->second.keepDecoded = pending->second.keepDecoded || keepDecoded;
        return 5;
    }
    if (! juce::URL::isProbablyAWebsiteURL (url))
        return 1;
    // Looks anywhere in the address, not just at its end, so that a query may follow the
    // extension.
    if (! url.contains (".jpg") && ! url.contains (".jpeg") && ! url.contains (".png"))
        return 2;
    if (cacheDirectory == juce::File())
    {
        spdlog::error ("Image download failed for {}: {} (no cache folder)", url.toStdString(), getStatusText (3).toStdString());
        return 3;
    }

    const juce::File file (getCacheFile (key));
    // Memory is tried before the disk, which saves decoding the file again.
    auto image = juce::ImageCache::getFromHashCode (key);
    if (! image.isValid() && file.existsAsFile())
    {
        image = Tandrel::ImageLoading::loadFrom (file);
        if (! image.isValid())
            VECore::Filesystem::remove (file.getFullPathName()); // fetched again below
        else if (keepDecoded)
            juce::ImageCache::addImageToCache (image, key);
    }
    if (image.isValid())
    {
        if (callback)
            callback (url, file, image);
        return 5;
    }

    auto task = std::make_shared<ImageDownloadTask>();
    task->url = url.toStdString();
    task->fallbackUrl = fallbackAddressOf (url);
    task->cacheFile = file;
    task->cacheKey = key;
    // A name of its own per download: one still winding down after clearCache never shares a file with the next.
    task->temporaryFile = cacheDirectory.getChildFile ("." + juce::String (key) + "-" + juce::String (++downloadsStarted) + downloadSuffix);
    task->stallLimit = stallLimit;

    PendingDownload pending;
    pending.url = url;
    pending.file = file;
    pending.task = task;
    pending.callbacks.push_back (std::move (callback));
    pending.keepDecoded = keepDecoded;
    // From here on, requests for the same key join this download. The map and the queue share the
    // task, which lets clearCache cancel it through the entry.
    pendingDownloads.emplace (key, std::move (pending));
    downloads->add (std::move (task));
    return 5;
}

// Runs on a worker, so it touches no pending entry and only posts. The captured pointer keeps the
// task and its picture alive until the message is handled.
void ImageService::finished (const std::shared_ptr<ImageDownloadTask>& task)
{
    juce::MessageManager::callAsync ([this, weakAlive = std::weak_ptr<bool> (alive), task]
    {
        // The flag is read on the message thread, so a service destroyed on that thread cannot
        // disappear between this test and the calls below.
        if (const auto living = weakAlive.lock(); living != nullptr && *living)
        {
            // Before the callbacks, which may end the service.
            downloads->delivered();
            onDownloadFinished (task);
        }
    });
}

void ImageService::onDownloadFinished (const std::shared_ptr<ImageDownloadTask>& task)
{
    // The key alone is not enough: after clearCache the same picture may be requested again, and
    // the late result of the old task must not complete the new entry.
    const auto found = pendingDownloads.find (task->cacheKey);
    if (found == pendingDownloads.end() || found->second.task != task)
        return; // dropped by clearCache
    // Taken out before the callbacks run, so that one asking for the same picture again does not
    // join a finished download.
    auto entry = std::move (found->second);
    pendingDownloads.erase (found);

    if (task->succeeded)
    {
        if (entry.keepDecoded)
            juce::ImageCache::addImageToCache (task->image, task->cacheKey);
    }
    else
    {
        spdlog::error ("Image download failed for {}: {}", entry.url.toStdString(),
                       getStatusText (task->failureCode).toStdString() + " (" + task->failureDetail + ")");
    }
    // Must stay the last step, since a callback may destroy the service; the lists used here are
    // local. An invalid image tells the callers of a failure.
    callEach (entry.callbacks, entry.url, entry.file, task->succeeded ? task->image : juce::Image());
}

// Deletes the whole folder tree, hence the check of the folder's name first. Callers still waiting
// are told with an invalid image, and the folder is then made again.
bool ImageService::clearCache()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (cacheDirectory == juce::File() || cacheDirectory.getFileName() != cacheFolderName)
    {
        spdlog::error ("Not clearing the image cache {}: it is not a folder named {}", cacheDirectory.getFullPathName().toStdString(),
                       cacheFolderName);
        return false;
    }

    auto dropped = std::move (pendingDownloads);
    // A moved-from map has no guaranteed content, so it is emptied explicitly before callbacks can
    // add to it.
    pendingDownloads.clear();
    // All tasks are cancelled before the first callback runs. A worker may still finish one later,
    // but onDownloadFinished then finds no entry holding that task.
    for (auto& entry : dropped)
        entry.second.task->cancelled = true;
    for (const auto& entry : dropped)
        callEach (entry.second.callbacks, entry.second.url, entry.second.file, juce::Image());

    lastListing = {};
    const bool removed = VECore::Filesystem::removeAll (cacheDirectory.getFullPathName());
    // Tried even when the removal failed, so the cache has a folder where possible; the result is
    // true only if both steps worked.
    const bool created = cacheDirectory.createDirectory().wasOk();
    return removed && created;
}
