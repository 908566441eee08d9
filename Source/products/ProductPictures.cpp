/*
 * Decides which picture file a product tile shows and asks the image service for pictures the
 * cache lacks. Both ways of locating start from the same address and key; one looks at the single
 * cache file, the other searches a listing taken once for many products. The resulting Picture
 * then tells requestIfMissing whether a request is needed.
 */
#include <products/ProductPictures.h>

#include <products/ProductTileData.h>

#include <spdlog/spdlog.h>

#include <algorithm>

namespace
{
/** The picture's address and cache key, not yet located. */
ProductPictures::Picture addressOf (const OwnedProduct& product)
{
    ProductPictures::Picture picture;
    picture.url = ProductTileData::imageUrlOf (product);
    // Without an address the key stays 0, so both lookups test the address before they use the
    // key.
    if (picture.url.isNotEmpty())
        picture.key = ImageService::cacheKeyOf (picture.url, ProductTileData::firstLibraryOf (product).internal_version_number);
    return picture;
}
} // namespace

ProductPictures::Picture ProductPictures::locate (const ImageService& service, const OwnedProduct& product)
{
    auto picture = addressOf (product);
    const auto cacheFile = picture.url.isNotEmpty() ? service.getCacheFile (picture.key) : juce::String();
    picture.present = cacheFile.isNotEmpty() && juce::File (cacheFile).existsAsFile() && juce::File (cacheFile).getSize() > 0;
    picture.path = picture.present ? cacheFile : service.getCacheChild (defaultPictureName);
    return picture;
}

ProductPictures::Finder::Finder (const ImageService& s)
    : service (s), cachedKeys (s.listCacheKeys()), defaultPath (s.getCacheChild (defaultPictureName))
{
}

ProductPictures::Picture ProductPictures::Finder::locate (const OwnedProduct& product) const
{
    auto picture = addressOf (product);
    // The binary search relies on the listed keys being in ascending order.
    picture.present = picture.url.isNotEmpty() && std::binary_search (cachedKeys.begin(), cachedKeys.end(), picture.key);
    picture.path = picture.present ? service.getCacheFile (picture.key) : defaultPath;
    return picture;
}

int ProductPictures::requestIfMissing (ImageService& service, const OwnedProduct& product, const Picture& picture,
                                       ImageService::Callback callback)
{
    // The callback is dropped uncalled here, so a caller must not wait for it when the picture is
    // present.
    if (picture.present)
        return 5;
    const int code = service.requestImage (picture.url, ProductTileData::firstLibraryOf (product).internal_version_number,
                                           std::move (callback), false);
    if (code != 5)
        spdlog::error ("Image Failed to load for {}. {}", product.getName().toStdString(),
                       ImageService::getStatusText (code).toStdString());
    return code;
}
