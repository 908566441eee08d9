/*
 * Free functions that place the viewport, paint behind it, set titles, build a FlexLayout and turn
 * a fractional cell index into a position. They keep no state: everything comes from the arguments
 * and the box's property tree.
 */
#include <SvgViews/core/SVGManager.h>
#include <SvgViews/flex/FlexBoxParts.h>

namespace Tandrel::FlexBoxParts
{
namespace
{
const juce::Identifier horizontalProperty ("horizontal");
const juce::Identifier hBars ("hBars");
const juce::Identifier vBars ("vBars");
const juce::Identifier showUnderlay ("showUnderlay");
const juce::Identifier topPadding ("topPadding");
} // namespace

void layoutViewport (const juce::Component& box, SVGViewPort& viewport, const juce::ValueTree& properties,
                     juce::BorderSize<int> insets)
{
    const int thickness = viewport.getScrollBarThickness();
    int w = box.getWidth() - (SVGManager::varToBool (properties[vBars]) ? thickness : 0);
    int h = box.getHeight() - (SVGManager::varToBool (properties[hBars]) ? thickness : 0);
    // Gives back one of the two deductions. A vertical box of 200 x 100 with "hBars" on and a
    // thickness of 8 becomes 200 x 92, and insets of 5 all round then leave 190 x 82 at (5, 5).
    if (SVGManager::varToBool (properties[horizontalProperty]))
        h = box.getHeight();
    else
        w = box.getWidth();
    viewport.setBounds (insets.getLeft(), insets.getTop(), w - insets.getLeftAndRight(), h - insets.getTopAndBottom());
}

void paintUnderlay (juce::Component& box, const juce::Component& viewport, const juce::ValueTree& properties,
                    juce::Graphics& g)
{
    if (! SVGManager::varToBool (properties[showUnderlay]))
        return;
    g.setColour (box.findColour (juce::ScrollBar::backgroundColourId, false));
    // These bounds are in the parent's coordinates, so they fit this graphics context when the
    // viewport is a direct child of the box.
    g.fillRect (viewport.getBounds());
}

void setAccessibleTitle (juce::Component& box, SVGViewPort& viewport, const juce::String& text)
{
    box.setAccessible (false);
    for (auto* child : box.getChildren())
        child->setAccessible (false);
    // Set after the loop, which also reaches the viewport when it is a child of the box.
    viewport.setAccessibleTitle (text);
}

FlexLayout makeLayout (bool horizontal, bool wrap, bool centre, int spacing, int width, int height,
                       const juce::Component& holder, const juce::ValueTree& properties)
{
    // alignFlexEnd and spaceBetweenLines keep their defaults here; a caller that needs others sets
    // them on the result.
    FlexLayout layout;
    layout.horizontal = horizontal;
    layout.wrap = wrap;
    layout.centre = centre;
    layout.spacing = spacing;
    if (horizontal)
    {
        layout.available = width > 0 ? width : holder.getWidth();
    }
    else
    {
        // An absent property reads as 0. Rows keep the default padding of 0.
        layout.padding = static_cast<int> (properties[topPadding]);
        layout.available = height > 0 ? height : holder.getHeight();
    }
    return layout;
}

juce::Point<int> positionAt (float index, int count, bool horizontal,
                             const std::function<juce::Rectangle<int> (int)>& boundsOf)
{
    const int n = static_cast<int> (index);
    // Checked before boundsOf is called, so the callback gets only indices from 0 to count - 1.
    if (n < 0 || n >= count)
        return {};
    const auto bounds = boundsOf (n);
    // For index 2.5, with cell 2 at y = 80 and 40 high, a column gives y = 100.
    const float fraction = index - static_cast<float> (n);
    auto position = bounds.getPosition();
    if (horizontal)
        position.x += static_cast<int> (fraction * static_cast<float> (bounds.getWidth()));
    else
        position.y += static_cast<int> (fraction * static_cast<float> (bounds.getHeight()));
    return position;
}
} // namespace Tandrel::FlexBoxParts
