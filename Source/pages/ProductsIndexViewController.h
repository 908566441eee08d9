#pragma once

#include <facade/OwnedProduct.h>
#include <pagebase/KWViewControllerBase.h>

#include <functional>
#include <vector>

namespace Tandrel
{
class SVGFlexBox;
}

/** The page of the user's products, one per product tab of the navigation: "MyProducts" lists the products
    whose first library is not a Tovik library, "Tovik" those whose first library is. The products come from
    the context's product state, filtered by the navigation's search text and ordered by the sort text; the
    view shows one row per product with its display group and the number of its libraries.

    The Tovik page's repopulate empties its list: it fills again when the page is presented (the navigation
    hands it the search text).

    Threading: message thread only; the refresh's completion from the core is posted and checks the alive
    flag. */
class ProductsIndexViewController : public KWViewControllerBase
{
public:
    /** The sort texts in menu order; the Tovik page has no download-size order. */
    static juce::StringArray sortTexts (bool tovikPage);

    ProductsIndexViewController (KestrowContext& context, const juce::String& viewId);

    void viewDidAppear() override {}
    /** Tovik: empties the list. Otherwise: empties it, reloads the product state, filters again. */
    void repopulate() override;
    void searchTextChanged (const juce::String& text) override;
    bool wantsSearchField() override { return true; }

    /** Signed in: refreshes the core's libraries, then (on the message thread, while the page lives)
        repopulates and calls the completion. Signed out: nothing, and the completion never runs. */
    void refreshData (std::function<void()> completion);

    /** Takes a sort text of this page's menu that differs from the current one and filters again; any
        other text changes nothing. */
    void setSortOrder (const juce::String& text);
    const juce::String& getSortText() const noexcept { return sortText; }

    /** The products shown, in display order. */
    const std::vector<OwnedProduct>& getProducts() const noexcept { return products; }
    const juce::String& getViewId() const noexcept { return viewId; }
    bool isTovikPage() const { return viewId == "Tovik"; }

    /** The row of one product: its display group and "<n> libraries" ("1 library"). */
    static juce::var createProductRow (const OwnedProduct& product);

private:
    void applyFilters();
    void showProducts();

    std::vector<OwnedProduct> products;
    juce::String searchText;
    juce::String sortText;
    juce::String viewId;
    Tandrel::SVGFlexBox* productsList = nullptr;
};
