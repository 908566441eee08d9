/*
 * Shows a product grid that is filtered by tags, search text and a sort order. Each of these three
 * inputs is remembered, and a change to one leads through applyCurrentFilters to applyFilters,
 * which fetches the matching products, builds their cell data and asks for missing pictures. The
 * grid then calls back with the cells that enter and leave view, so that decoded pictures are held
 * only for tiles in view. The products vector and the grid's cells must stay in the same order,
 * because a tile finds its product by index.
 */
#include <pages/ProductsIndexViewController.h>

#include <context/KestrowContext.h>
#include <facade/KestrowInterface.h>
#include <facade/ProductStateController.h>
#include <products/ProductCell.h>
#include <products/ProductPictures.h>
#include <products/ProductTileData.h>

#include <CoreLib/globals/Values.h>
#include <SvgViews/button/SVGButton.h>
#include <SvgViews/button/SVGComboBox.h>
#include <SvgViews/core/PropertyIds.h>
#include <SvgViews/flex/SVGCachedFlexBox.h>
#include <SvgViews/flex/SVGFlexBox.h>
#include <SvgViews/media/SVGImageView.h>
#include <SvgViews/text/SVGHtml.h>
#include <SvgViews/text/SVGLabel.h>

#include <EmbeddedResources.h>

#include <spdlog/spdlog.h>

namespace
{
// These names are the contract with the controls: the first two belong to the sort menu, "label"
// to the filter buttons, and the last two to the tiles and their pictures. A changed spelling
// would break the link without a compile error.
const juce::Identifier items ("items");
const juce::Identifier selectedItem ("selectedItem");
const juce::Identifier label ("label");
const juce::Identifier imageFileName ("imageFileName");
const juce::Identifier libraryVersionId ("libraryVersionId");
} // namespace

juce::StringArray ProductsIndexViewController::sortTexts (bool tovikPage)
{
    // The Tovik page gets four texts and the other page six, as the two size orders are left out
    // there. Both lists start with the same text, which setupSortMenu relies on. The texts also
    // serve as the sort keys handed to the product state.
    juce::StringArray texts { "Alphabetically : A - Z", "Alphabetically : Z - A" };
    if (! tovikPage)
        texts.addArray ({ "Download Size : Small - Large", "Download Size : Large - Small" });
    texts.addArray ({ "Release Date : Old - New", "Release Date : New - Old" });
    return texts;
}

ProductsIndexViewController::ProductsIndexViewController (KestrowContext& c, const juce::String& id)
    : KWViewControllerBase (c), viewId (id)
{
    // Comes first, because each setup step looks for its control in the loaded view. A control
    // that the view lacks leaves a null pointer, which the later methods check.
    loadView (viewId);
    setupFilterMenu();
    setupEmptyLabel();
    setupProductsFlexbox();
    setupSortMenu();
    setupActionButton();
    setupProductClickButton();
    if (auto* view = getView())
        view->setAccessible (false);
    if (isTovikPage())
        setupTovikText();
}

ProductsIndexViewController::~ProductsIndexViewController()
{
    // The grid outlives nothing of this page, but its factory must not run during the view's destruction.
    if (productsMatrixScroll != nullptr)
        productsMatrixScroll->setCellFactory ({});
}

//==================================================================================================
// Filter tags

void ProductsIndexViewController::setupFilterMenu()
{
    if (auto* view = getView())
        productFilterMenu = dynamic_cast<Tandrel::SVGFlexBox*> (view->findChildWithID ("productFilterMenu"));
    if (productFilterMenu != nullptr)
        productFilterMenu->setTitle ("Filter menu");

    // The tags must be entered before buildFilterTags, which makes one button for each of them.
    filterTags.addTag ("NOT INSTALLED", "Toggle not installed filter");
    filterTags.addTag ("INSTALLED", "Toggle installed filter");
    filterTags.addTag ("UPDATES", "Toggle available updates filter");
    // NOT INSTALLED is in both groups, while no group pairs INSTALLED with UPDATES, so those two
    // may be active together.
    filterTags.addExclusiveFilterGroup ({ "INSTALLED", "NOT INSTALLED" });
    filterTags.addExclusiveFilterGroup ({ "NOT INSTALLED", "UPDATES" });
    buildFilterTags();

    // One pattern serves all buttons: a path ending in "/productFilterMenu/2" matches and gives
    // index 2. Paths of controls deeper inside a button do not match, since the whole path must
    // fit.
    handlePropertyChange ("/" + viewId + "/productFilterMenu/[[:digit:]]+", true, Tandrel::Ids::value,
                          [this] (const juce::String& path, const juce::var& value, juce::ValueTree&) {
                              const int index = getIndexFromPath (path);
                              if (index < 0)
                                  return;
                              if (static_cast<bool> (value))
                              {
                                  filterTagSelected (index);
                                  // Selecting a tag can switch off others of its exclusive groups,
                                  // so their buttons have to follow. Deselecting needs no such
                                  // step.
                                  syncFilterTagButtons();
                              }
                              else
                              {
                                  filterTagDeselected (index);
                              }
                          });
}

void ProductsIndexViewController::buildFilterTags()
{
    if (productFilterMenu == nullptr)
        return;
    productFilterMenu->setCellData (filterTags.makeButtonData());
    const auto& tags = filterTags.getTags();
    // Button i is given the name and description of tag i, so the buttons must be in the order of
    // the tags.
    for (int i = 0; i < productFilterMenu->getNumCells(); ++i)
        if (auto* button = productFilterMenu->getCell (i))
        {
            const auto tag = tags.getAllKeys()[i];
            button->setTitle (tag);
            button->setDescription (tags[tag]);
        }
}

void ProductsIndexViewController::filterTagSelected (int index)
{
    // Filtering only when select returns true matters because syncFilterTagButtons sends
    // notifications that lead back here; a tag that was already active then causes no further run.
    if (filterTags.select (index))
        applyCurrentFilters();
}

void ProductsIndexViewController::filterTagDeselected (int index)
{
    if (filterTags.deselect (index))
        applyCurrentFilters();
}

void ProductsIndexViewController::syncFilterTagButtons()
{
    if (productFilterMenu == nullptr)
        return;
    // Each button's change runs the handler above, which may filter again; the buttons are read afresh.
    for (int i = 0; i < productFilterMenu->getNumCells(); ++i)
        if (auto* button = dynamic_cast<Tandrel::SVGButton*> (productFilterMenu->getCell (i)))
            button->setToggleState (filterTags.isActive (button->propertyTree[label].toString()), juce::sendNotification);
}

void ProductsIndexViewController::applyCurrentFilters()
{
    // The two inputs that did not change are passed along from their fields, so typing a search
    // keeps the active tags and the sort order.
    applyFilters (filterTags.getActiveTags(), searchText, sortText);
}

//==================================================================================================
// Empty label, grid, sort menu, Tovik notice

void ProductsIndexViewController::setupEmptyLabel()
{
    if (auto* view = getView())
        emptyLabel = dynamic_cast<Tandrel::SVGLabel*> (view->findChildWithID ("emptyLabel"));
    if (emptyLabel == nullptr)
        return;
    Tandrel::SVGControl::setProperty (*emptyLabel, Tandrel::Ids::value, getText ("PRODUCT_INDEX_NO_PRODUCTS_TITLE"));
    // Hidden until applyFilters has run and found nothing, so that the page does not claim to be
    // empty before it was filled.
    emptyLabel->setVisible (false);
}

void ProductsIndexViewController::setupProductsFlexbox()
{
    if (auto* view = getView())
        productsMatrixScroll = dynamic_cast<Tandrel::SVGCachedFlexBox*> (view->findChildWithID ("productsMatrixScroll"));
    if (productsMatrixScroll == nullptr)
        return;
    productsMatrixScroll->setAccessibleTitle ("Products list " + juce::String (isTovikPage() ? "Tovik" : "My Products"));
    // Pictures are released before others are prepared, so a cell that was in both lists would end
    // up with its picture. The function captures this, which is why the destructor replaces it.
    productsMatrixScroll->setCellFactory ([this] (Tandrel::SVGCachedFlexBox&, Tandrel::SVGCachedFlexBox::CellList visible,
                                                  Tandrel::SVGCachedFlexBox::CellList left) {
        releasePictures (left);
        prepareProductCells (visible);
    });
}

void ProductsIndexViewController::setupSortMenu()
{
    if (auto* view = getView())
        sortComboBox = dynamic_cast<Tandrel::SVGComboBox*> (view->findChildWithID ("sortComboBox"));
    if (sortComboBox == nullptr)
        return;
    sortComboBox->setTitle ("Product Sort options");
    sortComboBox->setAccessiblePrefix ("Sort Order");
    juce::Array<juce::var> texts;
    for (const auto& text : sortTexts (isTovikPage()))
        texts.add (text);
    Tandrel::SVGControl::setProperty (*sortComboBox, items, texts);
    // Set after the items, so the selected text is already in the list. The full list's first
    // entry is used on both pages, since it is the same text in each.
    Tandrel::SVGControl::setProperty (*sortComboBox, selectedItem, sortTexts (false)[0]);
    // Registered only now: the first item above is shown, but the sort text stays empty until a choice.
    handlePropertyChange ("/" + viewId + "/sortComboBox", false, selectedItem,
                          [this] (const juce::String&, const juce::var& value, juce::ValueTree&) { sortOrderChanged (value.toString()); });
}

void ProductsIndexViewController::sortOrderChanged (const juce::String& text)
{
    // Reached through the combo box's property, whether the user chose the entry or setSortOrder
    // wrote it.
    sortText = text;
    applyCurrentFilters();
}

void ProductsIndexViewController::setSortOrder (const juce::String& text)
{
    // Texts that this page does not offer are ignored, such as a download size order on the Tovik
    // page.
    if (text == sortText || ! sortTexts (isTovikPage()).contains (text))
        return;
    sortText = text;
    // The property change runs sortOrderChanged, which does the filtering. Without a combo box the
    // order is only remembered and takes effect at the next filter run.
    if (sortComboBox != nullptr)
        Tandrel::SVGControl::setProperty (*sortComboBox, selectedItem, text);
}

void ProductsIndexViewController::setupTovikText()
{
    auto* view = getView();
    auto* notice = view != nullptr ? dynamic_cast<Tandrel::SVGHtml*> (view->findChildWithID ("newTovikHTMLView")) : nullptr;
    if (notice == nullptr)
        return;
    int size = 0;
    const char* data = EmbeddedResources::findByName ("NewTovikText_html", size);
    if (data == nullptr)
        return;
    // The length is passed because embedded data need not end in a null character. An empty
    // resource clears the notice, while one that is not found leaves it alone.
    Tandrel::SVGControl::setProperty (*notice, Tandrel::Ids::value,
                                      size > 0 ? juce::String::fromUTF8 (data, size) : juce::String());
}

//==================================================================================================
// Products

void ProductsIndexViewController::repopulate()
{
    // Emptying the stored list makes applyFilters see a difference and rebuild the grid even when
    // the same products come back.
    clearProducts();
    if (isTovikPage())
        return;
    // The refresh has to precede the filtering, which reads its products from the same state
    // object.
    if (context.productState != nullptr)
        context.productState->refresh();
    applyCurrentFilters();
}

void ProductsIndexViewController::searchTextChanged (const juce::String& text)
{
    searchText = text;
    applyCurrentFilters();
}

// The completion runs only after a refresh has repopulated a page that still exists. Without a
// core, or when signed out, the method returns without calling it.
void ProductsIndexViewController::refreshData (std::function<void()> completion)
{
    if (context.core == nullptr)
        return;
    try
    {
        if (! context.core->isLoggedIn())
            return;
    }
    catch (const std::exception&)
    {
        return; // not greeted yet: as signed out
    }
    context.core->refreshLibraries ([alive = getAliveFlag(), this, completion = std::move (completion)] {
        // The core's callback does not touch the page itself; it posts to the message thread,
        // where the page is also destroyed, so the flag cannot change between the check and the
        // use.
        juce::MessageManager::callAsync ([alive, this, completion] {
            if (const auto flag = alive.lock(); flag != nullptr && *flag)
            {
                repopulate();
                if (completion)
                    completion();
            }
        });
    });
}

void ProductsIndexViewController::clearProducts()
{
    // List and grid are emptied together, since tiles index into the list.
    products.clear();
    if (productsMatrixScroll != nullptr)
        productsMatrixScroll->setCellData (juce::Array<juce::var>());
}

juce::var ProductsIndexViewController::createProductCell (const OwnedProduct& product)
{
    // Looks up the picture for this one product. A run over many products should use the overload
    // with a Finder, which shares one listing of the cache.
    return createProductCell (product, ProductPictures::locate (context.imageService, product));
}

juce::var ProductsIndexViewController::createProductCell (const OwnedProduct& product, const ProductPictures::Finder& pictures)
{
    return createProductCell (product, pictures.locate (product));
}

juce::var ProductsIndexViewController::createProductCell (const OwnedProduct& product, const ProductPictures::Picture& picture)
{
    // Making a cell's data also starts the download of its picture if that is missing, so this is
    // more than a conversion.
    requestPicture (product, picture);
    return ProductTileData::make (product, picture.path, picture.present, [this] (const juce::String& key) { return getText (key); });
}

void ProductsIndexViewController::requestPicture (const OwnedProduct& product, const ProductPictures::Picture& picture)
{
    if (picture.present)
        return; // nothing to ask for, and no callback to make for thousands of products
    const auto mapId = ProductTileData::firstLibraryOf (product).library_version_id;
    // Every run asks again for each missing picture; the callback of the first request that is still pending
    // finds the tile, so a later one goes without (a cold cache would otherwise collect a callback per product
    // and run).
    const auto awaited = std::make_pair (mapId, picture.key);
    // The key is the pair of library id and picture key, so a product whose picture key changes
    // counts as a new request.
    if (picturesAwaited.count (awaited) != 0)
    {
        // Still downloading, asking again would only join it without a callback: thousands of products at
        // each run of a cold cache then cost one look-up each.
        if (! context.imageService.isDownloading (picture.key))
            ProductPictures::requestIfMissing (context.imageService, product, picture, {});
        return;
    }
    // Entered before the request, so that the callback finds the entry to erase however early it
    // runs.
    picturesAwaited.insert (awaited);
    const auto code = ProductPictures::requestIfMissing (
        context.imageService, product, picture,
        [alive = getAliveFlag(), this, awaited] (const juce::String&, const juce::File& file, const juce::Image& image) {
            const auto flag = alive.lock();
            if (flag == nullptr || ! *flag)
                return;
            // Erased before the image is checked, so after a failed download the next run can ask
            // again with a callback.
            picturesAwaited.erase (awaited);
            if (! image.isValid())
                return;
            // The tile is looked up by id at this point, not captured, because the grid may have
            // been refilled since the request. If the product is filtered out there is no tile,
            // and nothing is set.
            if (auto* cell = findProductCell (juce::String (awaited.first)))
                if (auto* view = dynamic_cast<Tandrel::SVGClass*> (cell->findChildWithID ("productImage")))
                    Tandrel::SVGControl::setProperty (*view, imageFileName, file.getFullPathName());
        });
    if (code != 5)
        picturesAwaited.erase (awaited); // refused at once: no callback will come
}

void ProductsIndexViewController::applyFilters (const juce::StringArray& tags, const juce::String& search, const juce::String& sort)
{
    if (context.productState == nullptr)
        return;
    std::vector<juce::String> tagList (tags.begin(), tags.end());
    auto filtered = context.productState->getFilteredProducts (isTovikPage(), tagList, search, sort);

    // One listing of the picture cache for the whole run, not a look at each product's file.
    const ProductPictures::Finder pictures (context.imageService);
    // The cells are built before the comparison below, so even a run that leaves the grid alone
    // asks for pictures that are still missing.
    juce::Array<juce::var> cells;
    cells.ensureStorageAllocated (static_cast<int> (filtered.size()));
    for (const auto& product : filtered)
        cells.add (createProductCell (product, pictures));

    // Has to stay above the early return: at the first run an empty result equals the still empty
    // list, and the label would otherwise never appear.
    if (! isTovikPage() && emptyLabel != nullptr)
        emptyLabel->setVisible (filtered.empty());

    // The same products in the same order leave the grid untouched, without a new fade. Three
    // products that come back in another order do count as a change.
    if (filtered.size() == products.size() && std::equal (filtered.begin(), filtered.end(), products.begin()))
        return;

    // Stored before the grid gets its cells, because the grid's callback reads this list by index.
    products = std::move (filtered);
    if (productsMatrixScroll == nullptr)
        return;
    // The new content starts invisible and fades in over 125 ms; as the bounds passed are the
    // present ones, nothing moves.
    productsMatrixScroll->setAlpha (0.0f);
    productsMatrixScroll->setCellData (cells);
    animateComponent (productsMatrixScroll, productsMatrixScroll->getBounds(), 1.0f, 125, false, 1.0, 0.25, {});
}

Tandrel::ProductCell* ProductsIndexViewController::findProductCell (const juce::String& id) const
{
    if (productsMatrixScroll == nullptr)
        return nullptr;
    // A linear search that compares ids as text and returns the first match. Null means that no
    // tile with this id exists at the moment.
    for (int i = 0; i < productsMatrixScroll->getNumCells(); ++i)
        if (auto* cell = dynamic_cast<Tandrel::ProductCell*> (productsMatrixScroll->getCell (i)))
            if (cell->propertyTree[libraryVersionId].toString() == id)
                return cell;
    return nullptr;
}

void ProductsIndexViewController::releasePictures (const juce::Array<juce::Component*>& cells)
{
    // A tile out of view lets go of its decoded picture (464 pixels square, close to 1 MB), else scrolling
    // through thousands of products keeps every one of them in memory. prepareProductCells gives the path
    // again when the tile comes back into view, and the picture is read from its file before it is painted.
    for (auto* component : cells)
        if (auto* image = dynamic_cast<Tandrel::SVGClass*> (component->findChildWithID ("productImage")))
            Tandrel::SVGControl::setProperty (*image, imageFileName, juce::String());
}

void ProductsIndexViewController::prepareProductCells (const juce::Array<juce::Component*>& cells)
{
    for (auto* component : cells)
    {
        // A tile whose path ends in "/12" shows products[12]. A path without an index gives -1 and
        // is skipped, as is an index beyond the list.
        const int index = getIndexFromPath (Tandrel::SVGControl::getComponentURL (*component));
        if (! juce::isPositiveAndBelow (index, static_cast<int> (products.size())))
            continue;
        const auto& product = products[static_cast<size_t> (index)];
        // Looked up again and not taken from the cell data, since the picture may have arrived
        // after that data was made.
        const auto picture = ProductPictures::locate (context.imageService, product);
        auto* tile = dynamic_cast<Tandrel::ProductCell*> (component);
        if (tile == nullptr)
            continue;
        // Gives the picture view its path again, which releasePictures had emptied. It must happen
        // before the check below, which asks whether that file could be decoded.
        Tandrel::SVGControl::setProperty (*tile, Tandrel::Ids::targets,
                                          juce::Array<juce::var> { Tandrel::makePropertyObject ("productImage", imageFileName, picture.path) });
        bool shown = picture.present;
        auto* image = dynamic_cast<Tandrel::SVGImageView*> (tile->findChildWithID ("productImage"));
        if (picture.present && image != nullptr && ! image->getImage().isValid())
        {
            // Damaged outside the program: shown as a tile without a picture, while the image service, which
            // cannot decode the file either, fetches it again; its callback then shows it on this tile.
            shown = false;
            // The copy is marked as not present because requestPicture returns at once for a
            // present picture. It keeps its key, so the request is for the same picture, while the
            // tile shows the default one.
            auto missing = picture;
            missing.present = false;
            missing.path = context.imageService.getCacheChild (ProductPictures::defaultPictureName);
            Tandrel::SVGControl::setProperty (*image, imageFileName, missing.path);
            requestPicture (product, missing);
        }
        // The name stands in for the picture: hidden when a real one is shown, visible when it is
        // missing or could not be decoded.
        if (auto* name = dynamic_cast<Tandrel::SVGClass*> (tile->findChildWithID ("productName")))
            Tandrel::SVGControl::setProperty (*name, Tandrel::Ids::visible, ! shown);
        tile->setTitle (product.getProductKey());
    }
}
