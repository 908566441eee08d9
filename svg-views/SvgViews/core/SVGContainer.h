#pragma once

#include <SvgViews/core/SVGControl.h>

namespace Tandrel
{
/** A control that fills itself with cells (the flex boxes, list box, page switcher...).
    Threading: message thread only.
    @see SVGControl */
class SVGContainer : public SVGControl
{
public:
    using SVGControl::SVGControl;

    /** Builds the cells from the value (the flex boxes take an array of objects). */
    virtual void setCellData (const juce::var& cellData) = 0;
    /** Lays out the viewport and its content for the current size. */
    virtual void layoutContent() = 0;
    /** A container's size context (width and height); empty unless a container says otherwise. */
    virtual juce::Rectangle<int> getContextPair() { return {}; }
    /** A container's height context; 0 unless a container says otherwise. */
    virtual int getContextIndex() { return 0; }

    /** When the tree has the property, reads the JSON resource it names and passes it to setCellData; a
        missing resource changes nothing. */
    void populateFromStream (const SVGManager& manager, const juce::ValueTree& tree, const juce::Identifier& name);
};
} // namespace Tandrel
