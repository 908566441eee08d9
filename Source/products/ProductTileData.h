#pragma once

#include <facade/OwnedProduct.h>

#include <juce_core/juce_core.h>

#include <functional>
#include <optional>

/** The cell data of a product tile (genre "KWProduct", class Tandrel::ProductCell) and the pieces of it that
    a status update writes again: the action button's entries, the size label's entries, the overlay state
    and the picture's address. Pure functions of the product and the texts; the grid adds the picture file.

    A datum is an object with, in this order: "genre", "libraryVersionId" (decimal text of the first library's
    library_version_id, how a tile is found again), "productNameId" (the product key), "sizeInBytes",
    "targets" (a list of {"target", "property", "value"} for the tile's children) and, for a product that is
    idle, downloading or installing, "tintVisible", "progressVisible" and "progressPercent" (0 to 100).

    The entries that are the same for many products (the button's visibility, state and colours, the size
    label's and the name's visibility) are one shared object each, made once: a grid makes the datum of every
    product at each filter run. Nothing may change an entry of a datum; a tile only reads them.

    Threading: any thread (it reads only its arguments and the shared entries, which never change).
    @see Tandrel::ProductCell, OwnedProduct */
class ProductTileData
{
public:
    /** The localised text of a key (the key itself when it has none). */
    using Texts = std::function<juce::String (const juce::String& key)>;

    struct Overlay
    {
        bool tintVisible = false;
        bool progressVisible = false;
        double progressPercent = 0.0;
    };

    /** The tile datum; imagePath is the picture file the tile shows and hasImage whether it holds a picture
        (else the product's name shows over it). */
    static juce::var make (const OwnedProduct& product, const juce::String& imagePath, bool hasImage, const Texts& texts);

    /** The action button's entries: "visible" true first, "toggle" false last, and between them the entries
        of the first row that matches (warning, update, optimise, installed, pause, resume, waiting, stopping,
        install). */
    static juce::Array<juce::var> actionButtonTargets (const OwnedProduct& product, const Texts& texts);
    /** The same entries appended to a list. */
    static void addActionButtonTargets (const OwnedProduct& product, const Texts& texts, juce::Array<juce::var>& targets);

    /** Appends the size label's entries and returns "sizeInBytes": hidden (and "") when there is nothing to
        download or everything is installed without an update; otherwise the download size, or the update's
        size when there is an update of known size, as text and shown. */
    static juce::String addSizeLabelTargets (const OwnedProduct& product, juce::Array<juce::var>& targets);
    /** The byte count the size label shows (0 when it is hidden). */
    static std::int64_t shownSize (const OwnedProduct& product);

    /** The overlay of an idle, downloading or installing product; none otherwise (a waiting product, say). */
    static std::optional<Overlay> overlayOf (const OwnedProduct& product);

    /** The product's first library, or an empty one for a product without libraries; unlike
        OwnedProduct::getFirstLibrary no copy (a library holds its file list), which thousands of tiles feel. */
    static const kwcore::OwnedLibrary& firstLibraryOf (const OwnedProduct& product);

    /** The first library's 2x square picture, or its 1x picture when that is empty. */
    static juce::String imageUrlOf (const OwnedProduct& product);

    /** The button state colours of the normal rows and of the warning row. */
    static juce::var normalColours();
    static juce::var warningColours();
};
