#include <products/ProductPictures.h>

#include <products/ProductTileData.h>

#include <spdlog/spdlog.h>

ProductPictures::Picture ProductPictures::locate (const ImageService& service, const OwnedProduct& product)
{
    Picture picture;
    picture.url = ProductTileData::imageUrlOf (product);
    const auto cacheFile = service.getCacheFile (picture.url, product.getFirstLibrary().internal_version_number);
    const juce::File file (cacheFile);
    picture.present = cacheFile.isNotEmpty() && file.existsAsFile() && file.getSize() > 0;
    picture.path = picture.present ? cacheFile : service.getCacheChild (defaultPictureName);
    return picture;
}

int ProductPictures::requestIfMissing (ImageService& service, const OwnedProduct& product, const Picture& picture,
                                       ImageService::Callback callback)
{
    if (picture.present)
        return 5;
    const int code = service.requestImage (picture.url, product.getFirstLibrary().internal_version_number,
                                           std::move (callback), false);
    if (code != 5)
        spdlog::error ("Image Failed to load for {}. {}", product.getName().toStdString(),
                       ImageService::getStatusText (code).toStdString());
    return code;
}
