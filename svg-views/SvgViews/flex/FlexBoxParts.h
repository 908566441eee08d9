#pragma once

#include <SvgViews/flex/FlexLayout.h>
#include <SvgViews/flex/SVGViewPort.h>

namespace Tandrel
{
/** What the flex box and the cached flex box do alike with their viewport, underlay and titles.
    Threading: message thread only. */
namespace FlexBoxParts
{
/** The viewport inside the frame insets, losing the scroll bar's thickness on the main axis only (a
    vertical box loses the horizontal bar's from its height). */
void layoutViewport (const juce::Component& box, SVGViewPort& viewport, const juce::ValueTree& properties,
                     juce::BorderSize<int> insets);
/** With "showUnderlay": the viewport's area in the box's scroll-bar background colour. */
void paintUnderlay (juce::Component& box, const juce::Component& viewport, const juce::ValueTree& properties,
                    juce::Graphics& g);
/** The box and its direct children leave the accessibility tree; the viewport takes the title. */
void setAccessibleTitle (juce::Component& box, SVGViewPort& viewport, const juce::String& text);
/** The layout of a holder: the available size is the width (rows) or height (columns) when above 0, else
    the holder's; columns take the box's "topPadding". */
FlexLayout makeLayout (bool horizontal, bool wrap, bool centre, int spacing, int width, int height,
                       const juce::Component& holder, const juce::ValueTree& properties);
/** Cell n's position moved along the main axis by the fraction of its main size; (0, 0) outside. */
juce::Point<int> positionAt (float index, int count, bool horizontal,
                             const std::function<juce::Rectangle<int> (int)>& boundsOf);
} // namespace FlexBoxParts
} // namespace Tandrel
