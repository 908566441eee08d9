#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Tandrel
{
/** The frame of eight drawings around a flex box's scroll area, in the order top-left, top-right,
    bottom-left and bottom-right corner, top, left, right and bottom border. Corners move; borders are
    stretched between them. Only a list of exactly eight parts is laid out.

    Threading: message thread only.
    @see SVGFlexBox, SVGCachedFlexBox */
class FlexFrame
{
public:
    /** Deletes the current parts, takes the new ones (a child of the box each, shown) and lays them out. */
    void set (juce::Component& box, juce::Array<juce::Component*> parts);
    /** Places the parts for the box's current size and updates the insets; nothing unless there are eight. */
    void layout (const juce::Component& box);
    /** Left, top, right and bottom; all 0 until eight parts were laid out. */
    juce::BorderSize<int> getInsets() const noexcept { return insets; }
    const juce::OwnedArray<juce::Component>& getParts() const noexcept { return parts; }

private:
    juce::OwnedArray<juce::Component> parts;
    // The sizes the parts came with: a stretched border's bounds follow its drawing, not its own size.
    juce::Array<juce::Point<int>> ownSizes;
    juce::BorderSize<int> insets;
};
} // namespace Tandrel
