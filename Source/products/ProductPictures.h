#pragma once

#include <context/ImageService.h>
#include <facade/OwnedProduct.h>

#include <cstdint>
#include <vector>

/** Where a product tile's picture comes from: the first library's square picture in the image cache, keyed by
    its address and the first library's internal version number.

    A tile shows the cache file when it holds bytes, else the cache folder's "default-library-pack-shot" (never
    written by the program, so the tile shows its name on the dark square). Only a picture whose cache file is
    missing or empty is asked of the image service, and it is not kept decoded in memory: the tile's image
    view reads the file itself, and thousands of decoded pictures would otherwise stay in JUCE's image cache.
    A cache file the image view cannot decode (damaged outside the program; the service writes a cache file
    only by renaming a complete picture into place) is found when its tile is made, and the grid asks for it
    again.
    A request that fails at once is logged as "Image Failed to load for <name>. <status text>".

    Threading: message thread only (the image service's rule).
    @see ImageService, ProductTileData */
class ProductPictures
{
public:
    static constexpr auto defaultPictureName = "default-library-pack-shot";

    struct Picture
    {
        juce::String url;
        juce::String path; ///< the file the tile shows
        bool present = false; ///< the cache file exists and is not empty
        std::int64_t key = 0; ///< the image service's cache key (0 without an address)
    };

    /** The picture of one product, from a look at its cache file. */
    static Picture locate (const ImageService& service, const OwnedProduct& product);

    /** The pictures of many products against one listing of the cache folder (ImageService::listCacheKeys),
        so that a filter run over thousands of products costs no look at each file. A file written or deleted
        after the finder was made is seen by the next finder. */
    class Finder
    {
    public:
        explicit Finder (const ImageService& service);
        Picture locate (const OwnedProduct& product) const;

    private:
        const ImageService& service;
        std::vector<std::int64_t> cachedKeys;
        juce::String defaultPath;
    };

    /** Requests the picture unless it is present; returns the service's code (5 also for a present picture). */
    static int requestIfMissing (ImageService& service, const OwnedProduct& product, const Picture& picture,
                                 ImageService::Callback callback);
};
