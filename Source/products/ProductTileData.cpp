#include <products/ProductTileData.h>

#include <CoreLib/globals/Values.h>
#include <kwcore/library/ByteSize.h>

namespace
{
const char* const actionButton = "actionButton";
const char* const sizeLabel = "sizeLabel";

juce::var entry (const char* target, const char* property, const juce::var& value)
{
    return Tandrel::makePropertyObject (target, juce::String (property), value);
}

juce::var texts (std::initializer_list<const char*> items)
{
    juce::Array<juce::var> list;
    for (const auto* item : items)
        list.add (juce::String (item));
    return list;
}
} // namespace

juce::var ProductTileData::normalColours()
{
    return texts ({ "0xffbcccd4", "", "0xffbcccd4" });
}

juce::var ProductTileData::warningColours()
{
    return texts ({ "0x7fff0000", "", "0xffff0000" });
}

juce::Array<juce::var> ProductTileData::actionButtonTargets (const OwnedProduct& product, const Texts& text)
{
    juce::Array<juce::var> targets;
    targets.add (entry (actionButton, "visible", true));

    const bool idle = product.isIdle();
    const auto row = [&] (const char* key, const char* state, const juce::var& colours) {
        targets.add (entry (actionButton, "label", text (key)));
        targets.add (entry (actionButton, "libraryState", juce::String (state)));
        targets.add (entry (actionButton, "buttonStateColours", colours));
    };

    if (product.hasContentWarnings() && idle)
        row ("PRODUCT_INDEX_ACTION_BUTTON_WARNING", "!", warningColours());
    else if (product.hasUpdate() && idle)
        row ("PRODUCT_INDEX_ACTION_BUTTON_UPDATE", "Update", normalColours());
    else if (product.needsOptimising() && idle)
        row ("PRODUCT_INDEX_ACTION_BUTTON_OPTIMISE", "Optimise", normalColours());
    else if (! product.hasUpdate() && product.isInstalled())
    {
        targets.add (entry (actionButton, "label", text ("PRODUCT_INDEX_ACTION_BUTTON_INSTALLED")));
        targets.add (entry (actionButton, "libraryState", juce::String ("Installed")));
        targets.add (entry (actionButton, "visible", false));
    }
    else if (product.isRunning())
        row ("PRODUCT_INDEX_ACTION_BUTTON_PAUSE", "Pause", normalColours());
    else if (product.isPaused())
        row ("PRODUCT_INDEX_ACTION_BUTTON_RESUME", "Resume", normalColours());
    else if (product.isWaiting())
        row ("PRODUCT_INDEX_ACTION_BUTTON_WAITING", "Waiting", normalColours());
    else if (product.isStopping())
        row ("PRODUCT_INDEX_ACTION_BUTTON_STOPPING", "Stopping", normalColours());
    else
        row ("PRODUCT_INDEX_ACTION_BUTTON_INSTALL", "Install", normalColours());

    targets.add (entry (actionButton, "toggle", false));
    return targets;
}

std::int64_t ProductTileData::shownSize (const OwnedProduct& product)
{
    const auto size = product.getDownloadSize();
    if (size == 0 || (product.isInstalled() && ! product.hasUpdate()))
        return 0;
    if (product.hasUpdate())
        if (const auto updateSize = product.getUpdateSize(); updateSize != 0)
            return updateSize;
    return size;
}

juce::String ProductTileData::addSizeLabelTargets (const OwnedProduct& product, juce::Array<juce::var>& targets)
{
    const auto size = shownSize (product);
    if (size == 0)
    {
        targets.add (entry (sizeLabel, "visible", false));
        return {};
    }
    targets.add (entry (sizeLabel, "value", juce::String (kwcore::formatByteSize (static_cast<std::uint64_t> (size)))));
    targets.add (entry (sizeLabel, "visible", true));
    return juce::String (size);
}

std::optional<ProductTileData::Overlay> ProductTileData::overlayOf (const OwnedProduct& product)
{
    // The running rows and the plain ones give the same values: the product's own mean progress.
    if (product.isIdle())
        return Overlay {};
    if (product.isDownloading())
        return Overlay { true, true, product.getDownloadProgress() };
    if (product.isInstalling())
        return Overlay { true, true, product.getInstallProgress() };
    return std::nullopt;
}

juce::String ProductTileData::imageUrlOf (const OwnedProduct& product)
{
    const auto url = product.getSquareImageUrl (2);
    return url.isNotEmpty() ? url : product.getSquareImageUrl (1);
}

juce::var ProductTileData::make (const OwnedProduct& product, const juce::String& imagePath, bool hasImage, const Texts& text)
{
    const auto first = product.getFirstLibrary();
    auto* object = new juce::DynamicObject();
    juce::var datum (object);
    object->setProperty ("genre", "KWProduct");
    object->setProperty ("libraryVersionId", juce::String (first.library_version_id));
    object->setProperty ("productNameId", product.getProductKey());

    juce::Array<juce::var> targets;
    const auto sizeInBytes = addSizeLabelTargets (product, targets);
    object->setProperty ("sizeInBytes", sizeInBytes);
    targets.add (entry ("productName", "visible", ! hasImage));
    targets.add (entry ("productName", "value", product.getProductKey()));
    targets.add (entry ("productImage", "imageFileName", imagePath));
    targets.addArray (actionButtonTargets (product, text));
    object->setProperty ("targets", targets);

    if (const auto overlay = overlayOf (product))
    {
        object->setProperty ("tintVisible", overlay->tintVisible);
        object->setProperty ("progressVisible", overlay->progressVisible);
        // An idle tile's percentage is the whole number 0; progress is the product's mean percentage.
        object->setProperty ("progressPercent", overlay->progressVisible ? juce::var (overlay->progressPercent) : juce::var (0));
    }
    return datum;
}
