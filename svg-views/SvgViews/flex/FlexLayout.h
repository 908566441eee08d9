#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>
#include <vector>

namespace Tandrel
{
/** The line layout shared by the flex boxes: cells in one row or column, or in wrapped lines, with a fixed
    spacing. Sizes and positions are given in screen axes; "main" is x for rows and y for columns.

    Threading: any thread (pure computation). */
struct FlexLayout
{
    bool horizontal = false;
    bool wrap = false;
    bool centre = false;
    bool alignFlexEnd = false;
    int available = 0;
    int spacing = 0;
    int padding = 0;
    /** The flex box counts the spacing into each line's extent; the cached box lines up lines without it. */
    bool spaceBetweenLines = true;

    struct Result
    {
        /** One position per size; skipped cells keep (0, 0). */
        std::vector<juce::Point<int>> positions;
        /** The holder's new size; empty when it keeps its size (alignFlexEnd). */
        std::optional<juce::Point<int>> holderSize;
    };

    /** Empty when there is nothing to lay out (no cells or an available size of 0 or less). A skipped cell
        takes no space and no spacing. */
    std::optional<Result> apply (const std::vector<juce::Point<int>>& sizes, const std::vector<bool>& skipped) const;
};
} // namespace Tandrel
