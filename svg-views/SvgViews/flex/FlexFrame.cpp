/*
 * Owns the eight frame parts and fits them to the box: corners are moved, borders are stretched by
 * a transform. The sizes recorded in set are the basis of each later layout, and the border
 * thicknesses become the insets.
 */
#include <SvgViews/flex/FlexFrame.h>

namespace Tandrel
{
void FlexFrame::set (juce::Component& box, juce::Array<juce::Component*> newParts)
{
    while (! parts.isEmpty())
        parts.removeLast();
    ownSizes.clearQuick();
    for (auto* part : newParts)
    {
        parts.add (part);
        // Added in step with parts, so one index serves both arrays.
        ownSizes.add ({ part->getWidth(), part->getHeight() });
        box.addAndMakeVisible (part);
    }
    layout (box);
}

void FlexFrame::layout (const juce::Component& box)
{
    if (parts.size() != 8)
        return;
    const int w = box.getWidth();
    const int h = box.getHeight();
    const auto pw = [this] (int i) { return ownSizes[i].x; };
    const auto ph = [this] (int i) { return ownSizes[i].y; };
    const auto atLeast0 = [] (int v) { return juce::jmax (0, v); };

    parts[0]->setTopLeftPosition (0, 0);
    parts[1]->setTopLeftPosition (w - pw (1), 0);
    parts[2]->setTopLeftPosition (0, h - ph (2));
    parts[3]->setTopLeftPosition (w - pw (3), h - ph (3) - 1);

    // Each border overlaps its corners by a pixel. In a box 200 wide with corners 10 wide, the top
    // border starts at 9 and is 182 wide, ending at 191.
    const juce::Rectangle<int> borders[] = {
        { pw (0) - 1, 0, atLeast0 (w - pw (0) - pw (1) + 1) + 1, atLeast0 (ph (4) + 1) },
        { 0, ph (0) - 1, atLeast0 (pw (5) + 1), atLeast0 (h - ph (0) - ph (2) + 1) + 1 },
        { w - pw (6) - 1, ph (1) - 1, atLeast0 (pw (6) + 1), atLeast0 (h - ph (1) - ph (3) + 1) },
        { pw (2) - 1, h - ph (7) - 1, atLeast0 (w - pw (2) - pw (3) + 1) + 1, atLeast0 (atLeast0 (ph (7) + 1) - 1) },
    };
    for (int i = 0; i < 4; ++i)
    {
        const auto& area = borders[i];
        // An empty rectangle gives no usable stretch; the right border gets one when the box is
        // too short for its corners.
        if (area.getWidth() == 0 || area.getHeight() == 0)
            continue;
        // A border keeps its own size; only its drawing is stretched into the rectangle.
        if (auto* drawable = dynamic_cast<juce::Drawable*> (parts[4 + i]))
            drawable->setTransformToFit (area.toFloat(), juce::RectanglePlacement::stretchToFit);
    }

    insets = juce::BorderSize<int> (ph (4), pw (5), ph (7), pw (6));
}
} // namespace Tandrel
