#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The main window's size rules and the root's placement in it, as pure functions of the geometry. The
    interface is designed at 1024 x 760 and scaled to the window. Any thread. */
namespace WindowRules
{
inline constexpr int designWidth = 1024;
inline constexpr int designHeight = 760;
inline constexpr int minimumWidth = 512;
inline constexpr int minimumHeight = 380;

/** 1024/760 as a single-precision value, 1.3473685. */
double designRatio();

/** The fixed aspect ratio on a monitor work area: the design's on an area strictly taller than wide, else the
    smaller of the design's and the area's width/height. */
double aspectRatioFor (juce::Rectangle<int> workArea);

/** Remembers the work area the rules were last set for and sets them again only when it changes: minimum
    512 x 380, maximum the area's size, the whole window on screen, the ratio above. */
class SizeRules
{
public:
    /** True when the area differed and the constrainer was set. */
    bool update (juce::ComponentBoundsConstrainer& constrainer, juce::Rectangle<int> workArea);

    juce::Rectangle<int> getLastMonitorArea() const noexcept { return lastMonitorArea; }

private:
    juce::Rectangle<int> lastMonitorArea;
};

/** The root's bounds and transform in a holder of the given size. The root is stretched to fill the holder
    while the holder is smaller than the work area (in height on a wide area, in width otherwise) and the window
    is not full; otherwise it is scaled uniformly and centred, leaving equal bands on two sides. */
struct RootPlacement
{
    juce::Rectangle<int> bounds;
    juce::AffineTransform transform;
};
RootPlacement placeRoot (int holderWidth, int holderHeight, juce::Rectangle<int> workArea, bool full);
} // namespace WindowRules
