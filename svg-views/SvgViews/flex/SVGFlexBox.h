#pragma once

#include <SvgViews/core/AccessibilityWrapper.h>
#include <SvgViews/core/SVGContainer.h>
#include <SvgViews/flex/FlexFrame.h>
#include <SvgViews/flex/SVGFlexBoxViewedComponent.h>
#include <SvgViews/flex/SVGViewPort.h>

namespace Tandrel
{
/** The list control of the views, registered as "FlexBox": a scrollable box that lines up its cells in a
    row or column ("horizontal"), wrapped or not ("wrap"), centred ("centre") or from the far end
    ("alignFlexEnd"), with "spacing" between cells and lines and a "topPadding" before the first cell of a
    vertical box.

    Cells come from the genre's "cells" group (one cell per instance in it, at its drawn bounds), from
    "cellData" (an array of objects, each naming its "genre" and carrying the cell's properties; an object
    with a "cells" array; or the name of a JSON resource holding either), or from setCells. Each replacement
    deletes the earlier cells and writes "cellCount". The box scrolls to "scrollCellID" or "viewPos" (which
    ends one pixel lower), and with "cmd" "sendPos" reports its scroll position as that command.

    Threading: message thread only; the scroll animation runs on the desktop animator on the same thread.
    @see SVGFlexBoxViewedComponent, FlexLayout, SVGCachedFlexBox */
class SVGFlexBox : public SVGContainer, public AccessibilityWrapper<juce::Component, SVGFlexBox>
{
public:
    static constexpr auto keyword = "FlexBox";

    /** A null holder makes the box create its own; a given one is owned by the box as well. */
    SVGFlexBox (const SVGManager& manager, const std::shared_ptr<juce::XmlElement>& genre,
                const juce::XmlElement* instance, SVGFlexBoxViewedComponent* holder = nullptr);
    ~SVGFlexBox() override;

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;

    /** An array makes one cell per object whose genre makes a control; an object gives its "cells"; any
        other value empties the box. "cellCount" is written in every case. */
    void setCellData (const juce::var& cellData) override;
    /** Replaces the cells with the components (ownership passes). */
    void setCells (const juce::Array<juce::Component*>& components);
    /** Appends one cell without clearing the others; "cellCount" is not written. */
    void addCell (juce::Component* component);
    void layoutContent() override;

    SVGFlexBoxViewedComponent* getViewedComponent() const;
    juce::Component* getCell (int index) const;
    SVGControl* getCellControl (int index) const;
    int getNumCells() const;
    int getCellIndex (const juce::Component* component) const;
    void setRegisterCells (bool shouldRegister);

    /** Jumps (seconds ≤ 0) or animates to the cell with that child index, which then comes first as far
        as the scroll range allows; nothing when there is no such cell. */
    void scrollToCell (int index, float seconds);
    void scrollToEnd();
    /** With "cmd" "sendPos": sends the view position when it moved from a position other than the
        origin. */
    void reportViewPosition (const juce::Rectangle<int>& visibleArea);

    /** Takes eight frame drawings (see FlexFrame); the scroll area is kept inside them. */
    void setFrame (juce::Array<juce::Component*> parts);
    void layoutFrame();
    juce::BorderSize<int> getFrameInsets() const noexcept { return frame.getInsets(); }

    void setAccessibleTitle (const juce::String& text);

    SVGViewPort& getViewport() noexcept { return viewport; }

    void parentHierarchyChanged() override;
    void enablementChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void applyFitRule();

    SVGViewPort viewport;
    FlexFrame frame;
    juce::Rectangle<int> lastViewArea;
    bool fitting = false;

    JUCE_DECLARE_NON_COPYABLE (SVGFlexBox)
};
} // namespace Tandrel
