#pragma once

#include <facade/OwnedProduct.h>
#include <pagebase/KWViewControllerBase.h>
#include <products/ProductFilterTags.h>
#include <products/ProductPictures.h>

#include <cstdint>
#include <functional>
#include <set>
#include <utility>
#include <vector>

namespace Tandrel
{
class ProductCell;
class SVGCachedFlexBox;
class SVGComboBox;
class SVGFlexBox;
class SVGLabel;
} // namespace Tandrel

/** The page of the user's products as a grid of tiles, one per product tab of the navigation: "MyProducts"
    shows the products whose first library is not a Tovik library, "Tovik" keeps the same machinery behind a
    fixed notice (its document hides the grid, the filter tags and the sort menu).

    The grid shows the context's product state filtered by the active filter tags ("NOT INSTALLED",
    "INSTALLED", "UPDATES", switched by the tag buttons, with exclusive groups), the navigation's search text
    and the sort text (empty until the user picks an item or setSortOrder gives one). Every filter run builds
    the tile data of every passing product (ProductTileData) against one listing of the picture cache and asks
    for the missing pictures; the grid is rebuilt, with a 125 ms fade, only when the list differs from the one
    shown.

    Pictures: a tile shows its cache file when it holds something, else the default path with the product's
    name; a picture that arrives later is written into the live tile found by its first library's map id. A
    cache file the tile's image view cannot decode (damaged outside the program) makes the tile one without a
    picture, and the picture is asked for again (the image service replaces the file).

    The tile actions (status updates, the action button, a click on a tile) come with the tile-actions pages:
    setupActionButton and setupProductClickButton are their places in the constructor and are empty.

    Threading: message thread only; the core's refresh and the image service's answers check the page's alive
    flag on the message thread before they touch it.
    @see ProductTileData, ProductFilterTags, ProductPictures, Tandrel::ProductCell */
class ProductsIndexViewController : public KWViewControllerBase
{
public:
    /** The sort texts in menu order; the Tovik page has no download-size order. */
    static juce::StringArray sortTexts (bool tovikPage);

    ProductsIndexViewController (KestrowContext& context, const juce::String& viewId);
    ~ProductsIndexViewController() override;

    void viewDidAppear() override {}
    /** Tovik: clears the grid. Otherwise: clears it, reloads the product state and filters again (so the
        tiles are always made again and fade in). */
    void repopulate() override;
    void searchTextChanged (const juce::String& text) override;
    bool wantsSearchField() override { return true; }

    /** Signed in: refreshes the core's libraries, then (on the message thread, while the page lives)
        repopulates and calls the completion. Signed out, or before the core was greeted: nothing, and the
        completion never runs. */
    void refreshData (std::function<void()> completion);

    /** Selects a sort text of this page's menu that differs from the current one (which runs the sort
        handler and filters again); any other text changes nothing. */
    void setSortOrder (const juce::String& text);

    /** The tile datum of a product (ProductTileData), asking the image service for its picture when the
        cache does not hold it. */
    juce::var createProductCell (const OwnedProduct& product);
    /** The same against a listing of the picture cache made once for many products. */
    juce::var createProductCell (const OwnedProduct& product, const ProductPictures::Finder& pictures);
    /** Filters, sorts and shows the products; see the class comment. */
    void applyFilters (const juce::StringArray& tags, const juce::String& search, const juce::String& sort);
    /** Empties the grid and the shown list. */
    void clearProducts();

    /** The made tile whose "libraryVersionId" is the text, or null (tiles not made yet are not looked at). */
    Tandrel::ProductCell* findProductCell (const juce::String& libraryVersionId) const;

    bool isTovikPage() const { return viewId == "Tovik"; }
    const std::vector<OwnedProduct>& getProducts() const noexcept { return products; }
    const juce::String& getSortText() const noexcept { return sortText; }
    const juce::String& getSearchText() const noexcept { return searchText; }
    const juce::String& getViewId() const noexcept { return viewId; }
    const ProductFilterTags& getFilterTags() const noexcept { return filterTags; }

    Tandrel::SVGCachedFlexBox* getProductsGrid() const noexcept { return productsMatrixScroll; }
    Tandrel::SVGLabel* getEmptyLabel() const noexcept { return emptyLabel; }
    Tandrel::SVGFlexBox* getFilterMenu() const noexcept { return productFilterMenu; }
    Tandrel::SVGComboBox* getSortComboBox() const noexcept { return sortComboBox; }

private:
    void setupFilterMenu();
    void buildFilterTags();
    void filterTagSelected (int index);
    void filterTagDeselected (int index);
    void syncFilterTagButtons();
    void setupEmptyLabel();
    void setupProductsFlexbox();
    void setupSortMenu();
    void sortOrderChanged (const juce::String& text);
    void setupActionButton() {}
    void setupProductClickButton() {}
    void setupTovikText();
    void releasePictures (const juce::Array<juce::Component*>& cells);
    void prepareProductCells (const juce::Array<juce::Component*>& cells);
    /** Asks the image service for a picture that is not present; a picture that arrives is written into the
        live tile of the product's first library, if one is made. */
    void requestPicture (const OwnedProduct& product, const ProductPictures::Picture& picture);
    void applyCurrentFilters();
    juce::var createProductCell (const OwnedProduct& product, const ProductPictures::Picture& picture);

    Tandrel::SVGCachedFlexBox* productsMatrixScroll = nullptr;
    Tandrel::SVGLabel* emptyLabel = nullptr;
    Tandrel::SVGFlexBox* productFilterMenu = nullptr;
    Tandrel::SVGComboBox* sortComboBox = nullptr;
    std::vector<OwnedProduct> products;
    ProductFilterTags filterTags;
    /** (first library's id, picture key) of the downloads that will call this page back. */
    std::set<std::pair<std::uint64_t, std::int64_t>> picturesAwaited;
    juce::String searchText;
    juce::String sortText;
    juce::String viewId;
};
