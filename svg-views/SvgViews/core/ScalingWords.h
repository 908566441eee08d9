#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Tandrel
{
/** The placement a "scaling" word of the icons and swapping areas stands for: "fill" (keep proportions, fill
    and crop), "centre" (fit inside, centred), "raw" (fit inside at the left and top) or "stretched"; any other
    word keeps the current placement. Any thread. */
inline juce::RectanglePlacement placementForScaling (const juce::String& word, juce::RectanglePlacement current)
{
    if (word == "fill")
        return juce::RectanglePlacement::fillDestination;
    if (word == "centre")
        return juce::RectanglePlacement::centred;
    if (word == "raw")
        return juce::RectanglePlacement::xLeft | juce::RectanglePlacement::yTop;
    if (word == "stretched")
        return juce::RectanglePlacement::stretchToFit;
    return current;
}
} // namespace Tandrel
