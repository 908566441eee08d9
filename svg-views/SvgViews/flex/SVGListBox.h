#pragma once

#include <SvgViews/flex/SVGFlexBox.h>

namespace Tandrel
{
/** A list of rows, registered as "ListBox": a flex box that is always one vertical column ("horizontal" and
    "wrap" are fixed to false; later writes stay in the tree but the layout does not follow). Its cell data
    is read by rows: an object gives its "rows" array, so an object with only "cells" leaves the list empty.

    Threading: message thread only.
    @see SVGFlexBox */
class SVGListBox : public SVGFlexBox
{
public:
    static constexpr auto keyword = "ListBox";

    SVGListBox (const SVGManager& manager, const std::shared_ptr<juce::XmlElement>& genre,
                const juce::XmlElement* instance);

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void setCellData (const juce::var& cellData) override;

private:
    bool constructing = false;
};
} // namespace Tandrel
