#pragma once

#include <context/ImageService.h>
#include <facade/OwnedProduct.h>

/** Where a product tile's picture comes from: the first library's square picture in the image cache, keyed by
    its address and the first library's internal version number.

    A tile shows the cache file when it holds something, else the cache folder's "default-library-pack-shot"
    (never written by the program, so the tile shows its name on the dark square). Only a picture whose file
    is missing or empty is asked of the image service, and it is not kept decoded in memory: the tile's image
    view reads the file itself, and thousands of decoded pictures would otherwise stay in JUCE's image cache.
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
    };

    static Picture locate (const ImageService& service, const OwnedProduct& product);

    /** Requests the picture unless it is present; returns the service's code (5 also for a present picture). */
    static int requestIfMissing (ImageService& service, const OwnedProduct& product, const Picture& picture,
                                 ImageService::Callback callback);
};
