#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace Tandrel
{
/** The scroll area of the flex boxes: a juce::Viewport that tells its owner every change of the visible
    area through a callback.

    Threading: message thread only.
    @see SVGFlexBox, SVGCachedFlexBox */
class SVGViewPort : public juce::Viewport
{
public:
    SVGViewPort() : juce::Viewport (juce::String()) {}

    /** Called with the new visible area (in the viewed component's coordinates) on every change. */
    std::function<void (const juce::Rectangle<int>&)> visibleAreaCallback;

    void visibleAreaChanged (const juce::Rectangle<int>& newVisibleArea) override
    {
        if (visibleAreaCallback)
            visibleAreaCallback (newVisibleArea);
    }

    /** The title goes to the viewport (and, with a suffix, to its two scroll bars), which with its viewed
        component leaves the accessibility tree: the box's cells are announced on their own. */
    void setAccessibleTitle (const juce::String& text)
    {
        setTitle (text);
        setAccessible (false);
        if (auto* viewed = getViewedComponent())
            viewed->setAccessible (false);
        getVerticalScrollBar().setTitle (text + " vertical scrollbar");
        getHorizontalScrollBar().setTitle (text + " horizontal scrollbar");
    }
};
} // namespace Tandrel
