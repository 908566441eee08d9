/*
 * Computes cell positions and the holder's size from cell sizes alone, touching no component. A
 * first pass counts the cells that are not skipped, and a second places them by one of three
 * rules: from the far end, wrapped, or in a single line. alignFlexEnd takes precedence over wrap,
 * and wrap over centre.
 */
#include <SvgViews/flex/FlexLayout.h>

namespace Tandrel
{
std::optional<FlexLayout::Result> FlexLayout::apply (const std::vector<juce::Point<int>>& sizes,
                                                     const std::vector<bool>& skipped) const
{
    if (available <= 0 || sizes.empty())
        return std::nullopt;

    const auto mainOf = [this] (juce::Point<int> p) { return horizontal ? p.x : p.y; };
    const auto crossOf = [this] (juce::Point<int> p) { return horizontal ? p.y : p.x; };
    // The skip list may be shorter than the sizes; cells beyond its end are laid out.
    const auto isSkipped = [&skipped] (size_t i) { return i < skipped.size() && skipped[i]; };

    int count = 0;
    // Needed in advance so that the last placed cell adds no spacing to the sums.
    for (size_t i = 0; i < sizes.size(); ++i)
        if (! isSkipped (i))
            ++count;

    const int lineGap = spaceBetweenLines ? spacing : 0;
    int mainSize = (wrap || alignFlexEnd) ? available : 0;
    int pos = 0;
    int lineExtent = 0;
    if (centre && ! wrap)
    {
        // The padding counts in the sum but does not move the start.
        int sum = 0;
        int placed = 0;
        for (size_t i = 0; i < sizes.size(); ++i)
        {
            if (isSkipped (i))
                continue;
            sum += mainOf (sizes[i]) + (placed == 0 ? padding : 0) + (placed != count - 1 ? spacing : 0);
            lineExtent = juce::jmax (lineExtent, crossOf (sizes[i]));
            ++placed;
        }
        // Two cells of 30 with spacing 10 in 100 sum to 70 and start at 15. Content larger than
        // the available size gives a negative start.
        pos = (available - sum) / 2;
    }
    else
    {
        pos = juce::jmax (0, padding);
    }

    Result result;
    result.positions.assign (sizes.size(), {});
    int linePos = 0;
    int previousLines = 0;
    int placed = 0;
    int previousPos = 0;
    for (size_t i = 0; i < sizes.size(); ++i)
    {
        if (isSkipped (i))
            continue;
        const int main = mainOf (sizes[i]);
        if (alignFlexEnd)
        {
            // Cells of 30 and 20 with spacing 5 in 100 land at 70 and 45: the first input cell is
            // the one at the far end.
            pos = placed == 0 ? available - main : previousPos - spacing - main;
            previousPos = pos;
        }
        else if (wrap)
        {
            // The first cell is tested too: one wider than the box starts its own line at 0.
            if (pos + main > available)
            {
                // With 100 available, spacing 10 and cells of 40 x 40, two fit at 0 and 50. The
                // third would end at 140, so it goes to 0 on a line starting at 50, or at 40
                // without the line gap.
                pos = 0;
                linePos += lineExtent;
                previousLines += lineExtent;
                lineExtent = 0;
            }
        }
        else
        {
            mainSize += main + (placed == 0 ? padding : 0) + (placed != count - 1 ? spacing : 0);
        }

        result.positions[i] = horizontal ? juce::Point<int> (pos, linePos) : juce::Point<int> (linePos, pos);
        lineExtent = juce::jmax (lineExtent, crossOf (sizes[i]) + lineGap);
        ++placed;
        if (! alignFlexEnd)
            pos += spacing + main;
    }

    if (alignFlexEnd)
        return result;
    // A centred line has a holder as long as the available size, since the positions were measured
    // against that.
    if (centre && ! wrap && count > 0)
        mainSize = available;
    // Earlier lines count only once a new line starts, so a single line's cross size is its own extent.
    const int cross = previousLines + lineExtent;
    result.holderSize = horizontal ? juce::Point<int> (mainSize, cross) : juce::Point<int> (cross, mainSize);
    return result;
}
} // namespace Tandrel
