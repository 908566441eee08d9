/*
 * Shared property names for the flex boxes, inline so that all including sources use the same
 * objects, plus a helper that reads a property as a bool.
 */
#pragma once

#include <SvgViews/core/SVGManager.h>

namespace Tandrel::FlexIds
{
// The properties the flex boxes share.
inline const juce::Identifier horizontal { "horizontal" };
inline const juce::Identifier wrap { "wrap" };
inline const juce::Identifier centre { "centre" };
inline const juce::Identifier spacing { "spacing" };
inline const juce::Identifier hBars { "hBars" };
inline const juce::Identifier vBars { "vBars" };
inline const juce::Identifier autoScroll { "autoScroll" };
inline const juce::Identifier cellData { "cellData" };
inline const juce::Identifier cellCount { "cellCount" };
inline const juce::Identifier scrollCellID { "scrollCellID" };
inline const juce::Identifier viewPos { "viewPos" };
inline const juce::Identifier scrollThumbColour { "scrollThumbColour" };
inline const juce::Identifier cells { "cells" };
// Compared with the text of a property's value, so it is a plain string and not an Identifier.
inline const char* const sendPos = "sendPos";

// An absent property reaches varToBool as a void var.
inline bool flag (const juce::ValueTree& tree, const juce::Identifier& name)
{
    return SVGManager::varToBool (tree[name]);
}
} // namespace Tandrel::FlexIds
