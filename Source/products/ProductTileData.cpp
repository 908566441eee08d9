/*
 * Turns a product's state into the var tree that a grid tile reads, and into the parts of it that
 * a status update rewrites. make() gathers the size label, name, picture and action button entries
 * into one target list and adds the overlay values where there are any. Entries that are equal for
 * many products come from one shared set built on first use, and button labels from a small cache
 * behind a mutex. A var holds its object by reference, so all these datums point at the same entry
 * objects.
 */
#include <products/ProductTileData.h>

#include <CoreLib/globals/Values.h>
#include <kwcore/library/ByteSize.h>

#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

namespace
{
/** The names and fixed texts of a datum, made once: a grid builds the datum of every product at each filter
    run, and a name made from text is looked up in JUCE's string pool under its lock every time. */
struct Names
{
    const juce::Identifier genre { "genre" }, libraryVersionId { "libraryVersionId" }, productNameId { "productNameId" },
        sizeInBytes { "sizeInBytes" }, targets { "targets" }, tintVisible { "tintVisible" },
        progressVisible { "progressVisible" }, progressPercent { "progressPercent" };
    const juce::String productGenre { "KWProduct" };
    const juce::String actionButton { "actionButton" }, sizeLabel { "sizeLabel" }, productName { "productName" },
        productImage { "productImage" };
    const juce::Identifier visible { "visible" }, label { "label" }, libraryState { "libraryState" },
        buttonStateColours { "buttonStateColours" }, toggle { "toggle" }, valueText { "value" },
        imageFileName { "imageFileName" };
};

// The function-local static is built on first use, by one thread while others wait, so fixed() can
// rely on it during its own construction.
const Names& names()
{
    static const Names n;
    return n;
}

juce::var entry (const juce::String& target, const juce::Identifier& property, const juce::var& value)
{
    return Tandrel::makePropertyObject (target, property, value);
}

juce::var texts (std::initializer_list<const char*> items)
{
    juce::Array<juce::var> list;
    for (const auto* item : items)
        list.add (juce::String (item));
    return list;
}

// The order here is also the order of Fixed::states: stateEntry finds a text's index in this table
// and takes the entry at the same index.
constexpr const char* libraryStates[] = { "!", "Update", "Optimise", "Installed", "Pause", "Resume", "Waiting", "Stopping", "Install" };

/** The entries that do not depend on the product's texts, made once and shared by every datum (nothing
    changes an entry once made: the tiles only read them). */
struct Fixed
{
    Fixed()
    {
        const auto& n = names();
        for (const auto* state : libraryStates)
            states.add (entry (n.actionButton, n.libraryState, juce::String (state)));
    }

    const juce::var buttonShown = entry (names().actionButton, names().visible, true);
    const juce::var buttonHidden = entry (names().actionButton, names().visible, false);
    const juce::var buttonUntoggled = entry (names().actionButton, names().toggle, false);
    const juce::var normalColours = entry (names().actionButton, names().buttonStateColours, ProductTileData::normalColours());
    const juce::var warningColours = entry (names().actionButton, names().buttonStateColours, ProductTileData::warningColours());
    const juce::var sizeShown = entry (names().sizeLabel, names().visible, true);
    const juce::var sizeHidden = entry (names().sizeLabel, names().visible, false);
    const juce::var nameShown = entry (names().productName, names().visible, true);
    const juce::var nameHidden = entry (names().productName, names().visible, false);
    juce::Array<juce::var> states;

    // Compares by content, since equal literals need not share an address. "Update" sits at index
    // 1, so states[1] is returned. A text outside the table asserts in a debug build and otherwise
    // falls back to the last entry, "Install".
    const juce::var& stateEntry (const char* state) const
    {
        for (int i = 0; i < states.size(); ++i)
            if (std::strcmp (libraryStates[i], state) == 0)
                return states.getReference (i);
        jassertfalse;
        return states.getReference (states.size() - 1);
    }
};

const Fixed& fixed()
{
    static const Fixed f;
    return f;
}

/** The action button's label entry for a text, each text's made once: a grid has a handful of labels (one
    per row of the button's table) for thousands of tiles. */
juce::var labelEntry (const juce::String& label)
{
    constexpr std::size_t mostKept = 64; // several languages' labels; any further one is made each time
    static std::mutex guard;
    static std::vector<std::pair<juce::String, juce::var>> made;
    // The lock covers both search and insertion, because emplace_back may move the elements
    // another thread is comparing.
    const std::lock_guard<std::mutex> lock (guard);
    for (const auto& [text, labelled] : made)
        if (text == label)
            return labelled;
    auto labelled = entry (names().actionButton, names().label, label);
    if (made.size() < mostKept)
        made.emplace_back (label, labelled);
    return labelled;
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
    // Five is the exact count: whichever row matches adds three entries between the leading
    // "visible" and the trailing "toggle".
    targets.ensureStorageAllocated (5);
    addActionButtonTargets (product, text, targets);
    return targets;
}

// The rows are tried from the top and the first match wins, so their order is the priority. An
// idle, installed product with an update gets "Update"; once the same product is running, the
// three idle rows and the installed row all fail and it gets "Pause".
void ProductTileData::addActionButtonTargets (const OwnedProduct& product, const Texts& text, juce::Array<juce::var>& targets)
{
    const auto& f = fixed();
    targets.add (f.buttonShown);

    const bool idle = product.isIdle();
    const auto row = [&] (const char* key, const char* state, const juce::var& colours) {
        targets.add (labelEntry (text (key)));
        targets.add (f.stateEntry (state));
        targets.add (colours);
    };

    if (product.hasContentWarnings() && idle)
        row ("PRODUCT_INDEX_ACTION_BUTTON_WARNING", "!", f.warningColours);
    else if (product.hasUpdate() && idle)
        row ("PRODUCT_INDEX_ACTION_BUTTON_UPDATE", "Update", f.normalColours);
    else if (product.needsOptimising() && idle)
        row ("PRODUCT_INDEX_ACTION_BUTTON_OPTIMISE", "Optimise", f.normalColours);
    else if (! product.hasUpdate() && product.isInstalled())
    {
        targets.add (labelEntry (text ("PRODUCT_INDEX_ACTION_BUTTON_INSTALLED")));
        targets.add (f.stateEntry ("Installed"));
        // This row has no colours; it hides the button instead. The list already holds "visible"
        // true, so the entries must be applied in order for this later one to win.
        targets.add (f.buttonHidden);
    }
    else if (product.isRunning())
        row ("PRODUCT_INDEX_ACTION_BUTTON_PAUSE", "Pause", f.normalColours);
    else if (product.isPaused())
        row ("PRODUCT_INDEX_ACTION_BUTTON_RESUME", "Resume", f.normalColours);
    else if (product.isWaiting())
        row ("PRODUCT_INDEX_ACTION_BUTTON_WAITING", "Waiting", f.normalColours);
    else if (product.isStopping())
        row ("PRODUCT_INDEX_ACTION_BUTTON_STOPPING", "Stopping", f.normalColours);
    else
        row ("PRODUCT_INDEX_ACTION_BUTTON_INSTALL", "Install", f.normalColours);

    targets.add (f.buttonUntoggled);
}

// With a download size of 900 and an update of 120 the result is 120; an update of unknown size
// (0) falls back to 900, and an installed product without an update gives 0. A download size of 0
// gives 0 even when an update size is known.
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
    const auto& n = names();
    const auto size = shownSize (product);
    if (size == 0)
    {
        targets.add (fixed().sizeHidden);
        return {};
    }
    // The label gets the formatted text while the returned string keeps the exact byte count. The
    // value goes in before the "visible" entry, so a reader that applies the list in order does
    // not reveal an old size.
    targets.add (entry (n.sizeLabel, n.valueText, juce::String (kwcore::formatByteSize (static_cast<std::uint64_t> (size)))));
    targets.add (fixed().sizeShown);
    return juce::String (size);
}

// An absent overlay differs from a default one: the idle result writes false values that clear a
// tile's tint and dial, whereas nullopt makes make() leave the three properties out.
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

// The static empty library gives the reference something to bind to that outlives the call.
// Otherwise it points into the product's own list, so it is valid only while the product lives and
// its libraries stay unchanged.
const kwcore::OwnedLibrary& ProductTileData::firstLibraryOf (const OwnedProduct& product)
{
    static const kwcore::OwnedLibrary none;
    const auto& libraries = product.getLibraries();
    return libraries.empty() ? none : libraries.front();
}

juce::String ProductTileData::imageUrlOf (const OwnedProduct& product)
{
    const auto url = product.getSquareImageUrl (2);
    return url.isNotEmpty() ? url : product.getSquareImageUrl (1);
}

juce::var ProductTileData::make (const OwnedProduct& product, const juce::String& imagePath, bool hasImage, const Texts& text)
{
    const auto& n = names();
    const auto& first = firstLibraryOf (product);
    const auto key = product.getProductKey();
    auto* object = new juce::DynamicObject();
    // The var takes ownership of the new object at once, so it is freed if a later step throws;
    // the raw pointer is good for as long as datum holds it.
    juce::var datum (object);
    object->setProperty (n.genre, n.productGenre);
    object->setProperty (n.libraryVersionId, juce::String (first.library_version_id));
    object->setProperty (n.productNameId, key);

    juce::Array<juce::var> targets;
    // Ten is the most that arises: two size entries (one when hidden), two for the name, one for
    // the picture and five for the button.
    targets.ensureStorageAllocated (10);
    const auto sizeInBytes = addSizeLabelTargets (product, targets);
    object->setProperty (n.sizeInBytes, sizeInBytes);
    targets.add (hasImage ? fixed().nameHidden : fixed().nameShown);
    targets.add (entry (n.productName, n.valueText, key));
    targets.add (entry (n.productImage, n.imageFileName, imagePath));
    addActionButtonTargets (product, text, targets);
    object->setProperty (n.targets, std::move (targets));

    if (const auto overlay = overlayOf (product))
    {
        object->setProperty (n.tintVisible, overlay->tintVisible);
        object->setProperty (n.progressVisible, overlay->progressVisible);
        // An idle tile's percentage is the whole number 0; progress is the product's mean percentage.
        object->setProperty (n.progressPercent, overlay->progressVisible ? juce::var (overlay->progressPercent) : juce::var (0));
    }
    return datum;
}
