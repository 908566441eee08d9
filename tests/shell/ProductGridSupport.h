#pragma once

#include <MessagePump.h>

#include <pages/ProductsIndexViewController.h>
#include <products/ProductCell.h>

#include <SvgViews/flex/SVGCachedFlexBox.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kwtest
{
/** The keys of the products a grid page shows, in display order, joined by ", ". */
inline std::string shownKeys (const ProductsIndexViewController& page)
{
    juce::StringArray keys;
    for (const auto& p : page.getProducts())
        keys.add (p.getProductKey());
    return keys.joinIntoString (", ").toStdString();
}

/** The tiles the grid page has made, in the order they were made. */
inline std::vector<Tandrel::ProductCell*> madeTiles (const ProductsIndexViewController& page)
{
    std::vector<Tandrel::ProductCell*> made;
    auto* box = page.getProductsGrid();
    for (int i = 0; box != nullptr && i < box->getNumCells(); ++i)
        if (auto* tile = dynamic_cast<Tandrel::ProductCell*> (box->getCell (i)))
            made.push_back (tile);
    return made;
}

/** Pumps the message loop until the page's fade has ended. */
inline void finishFade (ProductsIndexViewController& page)
{
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! page.isAnimating() && page.getProductsGrid()->getAlpha() == 1.0f; }));
}
} // namespace kwtest
