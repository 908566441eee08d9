#pragma once

#include <juce_graphics/juce_graphics.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class ImageDownloadQueue;
struct ImageDownloadTask;

/** Product pictures (pack shots, banners) by address: from the framework's in-memory image cache, from the
    cache folder on disk, or downloaded into it.

    A picture is keyed by its address and the library's internal version number (the 64-bit text hash of the
    address followed by the decimal version), so a new version gets fresh pictures; the cache file is named by
    the key in signed decimal. A download never blocks the caller: requestImage records it and returns 5, and
    two worker threads of the service's own fetch it into ".<key>-<n>.download", giving up when nothing
    arrives for 30 s. Only when the address cannot be opened at all (no connection or no reply) is the same path
    fetched from the fallback base. Only a transfer with status 200 that decodes as a picture becomes the cache
    file; anything else is deleted and the callbacks get an invalid image, with one error line
    ("Image download failed for <address>: <text>"). A request for a key already downloading joins that
    download.

    Threads: message thread only; the workers post their results to it, and nothing arrives once the service
    is destroyed (destruction stops the workers and their transfers first).

    @see ImageDownloadQueue */
class ImageService
{
public:
    using Callback = std::function<void (const juce::String& url, const juce::File& file, const juce::Image& image)>;

    ImageService();
    ~ImageService();

    ImageService (const ImageService&) = delete;
    ImageService& operator= (const ImageService&) = delete;

    /** The cache folder (an absolute path). Leftover downloads of an earlier run in it are deleted. */
    void setCacheDirectory (const juce::String& path);
    /** The base address of the static-asset server, ending in "/". */
    void setFallbackBaseUrl (std::string base);
    /** How long a download may go without receiving anything. */
    void setStallLimit (std::chrono::milliseconds limit) { stallLimit = limit; }

    /** 0 empty address, 1 not a web address, 2 no ".jpg", ".jpeg" or ".png" in it: nothing happens. Otherwise
        5: the callback has run inside this call (the picture was in memory or on disk), or runs later on the
        message thread when the download ends (with an invalid image when it failed). Without a cache folder
        nothing can be downloaded: 3, logged.

        With keepDecoded false the picture is checked and delivered but not kept in JUCE's image cache (a
        picture already there is still used): a grid of thousands of tiles shows each picture from its file
        and would otherwise hold every decoded picture in memory. A download that another request joins is
        kept when any of them asks for it. */
    int requestImage (const juce::String& url, std::uint64_t version, Callback callback, bool keepDecoded = true);

    /** The cache file's full path for that address and version; "" for an empty address or no cache folder. */
    juce::String getCacheFile (const juce::String& url, std::uint64_t version) const;
    /** The cache file's full path for a key of cacheKeyOf; "" without a cache folder. */
    juce::String getCacheFile (std::int64_t key) const;
    /** The key a picture is cached under: the 64-bit text hash of the address followed by the version. */
    static std::int64_t cacheKeyOf (const juce::String& url, std::uint64_t version);
    /** The keys of the cache files in the cache folder that hold bytes, sorted, from one listing of the folder
        (no file is opened, so a damaged file is listed too). For a caller that looks up many pictures at once;
        a file written, renamed or deleted afterwards is seen by the next listing. Empty without a folder.

        The folder is read again only when it may have changed: the previous listing is given again while the
        folder is the same one with the modification time it had then (every file added, renamed or removed
        sets it), and that time lay at least `settledFolderAge` before that listing (a change within the same
        tick of the file system's clock then cannot leave it unchanged). A file emptied in place, which does
        not touch the folder, may then still be listed, like any damaged file. */
    std::vector<std::int64_t> listCacheKeys() const;
    /** How long the folder must have gone unchanged before a listing of it is given again. */
    static constexpr std::chrono::seconds settledFolderAge { 2 };
    /** The full path of a child of the cache folder. */
    juce::String getCacheChild (const juce::String& name) const;
    /** The text of a status code 0 to 6; std::out_of_range for any other code. */
    static juce::String getStatusText (int code);

    /** Ends the pending downloads (their callbacks get an invalid image), then removes the cache folder with
        everything in it and creates it again. Refuses (false, removing nothing) when no folder is set or the
        folder is not named ".ImageCache". */
    bool clearCache();

    int getNumPendingDownloads() const { return static_cast<int> (pendingDownloads.size()); }
    /** True while the picture of that key (cacheKeyOf) is downloading. */
    bool isDownloading (std::int64_t key) const { return pendingDownloads.count (key) != 0; }

    static constexpr const char* cacheFolderName = ".ImageCache";

private:
    struct PendingDownload
    {
        juce::String url;
        juce::File file;
        std::shared_ptr<ImageDownloadTask> task;
        std::vector<Callback> callbacks;
        bool keepDecoded = true;
    };

    std::string fallbackAddressOf (const juce::String& url) const;
    /** On a worker: hands the finished task to the message thread, unless the service is gone by then. */
    void finished (const std::shared_ptr<ImageDownloadTask>& task);
    void onDownloadFinished (const std::shared_ptr<ImageDownloadTask>& task);

    /** The last listing of the cache folder, with the folder as it was then. */
    struct Listing
    {
        std::vector<std::int64_t> keys;
        std::uint64_t device = 0, inode = 0;
        std::int64_t modified = 0; // nanoseconds since the epoch
        bool reusable = false;
    };

    juce::File cacheDirectory;
    mutable Listing lastListing;
    /** By cache key: a request for a picture already downloading joins it at the cost of one look-up. */
    std::unordered_map<std::int64_t, PendingDownload> pendingDownloads;
    std::string fallbackBaseUrl;
    std::chrono::milliseconds stallLimit { 30000 };
    std::uint64_t downloadsStarted = 0;
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);
    std::unique_ptr<ImageDownloadQueue> downloads;
};
