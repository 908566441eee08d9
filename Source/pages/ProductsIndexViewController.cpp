#include <pages/ProductsIndexViewController.h>

#include <context/KestrowContext.h>
#include <facade/KestrowInterface.h>
#include <facade/ProductStateController.h>

#include <CoreLib/globals/Values.h>
#include <SvgViews/flex/SVGFlexBox.h>

juce::StringArray ProductsIndexViewController::sortTexts (bool tovikPage)
{
    juce::StringArray texts { "Alphabetically : A - Z", "Alphabetically : Z - A", "Download Size : Small - Large",
                              "Download Size : Large - Small", "Release Date : Old - New", "Release Date : New - Old" };
    if (tovikPage)
    {
        texts.removeString ("Download Size : Small - Large");
        texts.removeString ("Download Size : Large - Small");
    }
    return texts;
}

ProductsIndexViewController::ProductsIndexViewController (KestrowContext& c, const juce::String& id)
    : KWViewControllerBase (c), viewId (id)
{
    loadView (viewId);
    if (auto* view = getView())
    {
        productsList = dynamic_cast<Tandrel::SVGFlexBox*> (view->findChildWithID ("productsMatrixScroll"));
        view->setAccessible (false);
    }
    if (productsList != nullptr)
        productsList->setAccessibleTitle ("Products list " + juce::String (isTovikPage() ? "Tovik" : "My Products"));
}

void ProductsIndexViewController::repopulate()
{
    products.clear();
    showProducts();
    if (isTovikPage())
        return;
    if (context.productState != nullptr)
        context.productState->refresh();
    applyFilters();
}

void ProductsIndexViewController::searchTextChanged (const juce::String& text)
{
    searchText = text;
    applyFilters();
}

void ProductsIndexViewController::refreshData (std::function<void()> completion)
{
    if (context.core == nullptr || ! context.core->isLoggedIn())
        return;
    context.core->refreshLibraries ([alive = getAliveFlag(), this, completion = std::move (completion)]
    {
        juce::MessageManager::callAsync ([alive, this, completion]
        {
            if (auto flag = alive.lock(); flag && *flag)
            {
                repopulate();
                if (completion)
                    completion();
            }
        });
    });
}

void ProductsIndexViewController::setSortOrder (const juce::String& text)
{
    if (text == sortText || ! sortTexts (isTovikPage()).contains (text))
        return;
    sortText = text;
    applyFilters();
}

juce::var ProductsIndexViewController::createProductRow (const OwnedProduct& product)
{
    const auto count = product.getLibraries().size();
    auto* row = new juce::DynamicObject();
    row->setProperty ("genre", "KWProductIndexRow");
    row->setProperty ("libraryVersionId",
                      count > 0 ? juce::String (product.getLibraries().front().library_version_id) : juce::String());
    juce::Array<juce::var> targets;
    targets.add (Tandrel::makePropertyObject ("productName", juce::Identifier ("value"), product.getProductKey()));
    targets.add (Tandrel::makePropertyObject ("libraryCount", juce::Identifier ("value"),
                                              juce::String (count) + (count == 1 ? " library" : " libraries")));
    row->setProperty ("targets", targets);
    return juce::var (row);
}

void ProductsIndexViewController::applyFilters()
{
    if (context.productState == nullptr)
        return;
    auto filtered = context.productState->getFilteredProducts (isTovikPage(), {}, searchText, sortText);
    if (filtered.size() == products.size() && std::equal (filtered.begin(), filtered.end(), products.begin()))
        return;
    products = std::move (filtered);
    showProducts();
}

void ProductsIndexViewController::showProducts()
{
    if (productsList == nullptr)
        return;
    juce::Array<juce::var> rows;
    for (const auto& product : products)
        rows.add (createProductRow (product));
    productsList->setCellData (rows);
}
