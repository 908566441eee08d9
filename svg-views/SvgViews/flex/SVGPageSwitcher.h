#pragma once

#include <SvgViews/flex/SVGFlexBox.h>

namespace Tandrel
{
/** A row (or column) of page dots, registered as "PageSwitcher": a flex box that fills itself with one button
    of "buttonGenre" per page. A view binds a paged box's "cellCount" to its "externalCellCount"; whenever that
    or "buttonState" changes, the buttons are made again, all in the radio group "pageGroup" below the
    switcher, so exactly one is selected. Until both properties are present (and the genre is not empty)
    nothing is built, so a switcher shows no buttons right after construction. It paints nothing of its own.

    Threading: message thread only.
    @see SVGFlexBox, SVGButton::switchPage */
class SVGPageSwitcher : public SVGFlexBox
{
public:
    static constexpr auto keyword = "PageSwitcher";

    SVGPageSwitcher (const SVGManager& manager, const std::shared_ptr<juce::XmlElement>& genre,
                     const juce::XmlElement* instance);

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;

    /** One button per page ("externalCellCount" of "buttonGenre", radio "../pageGroup") in place of the old
        ones; nothing when either property is missing or the genre text is empty. */
    void rebuildButtons (const juce::ValueTree& properties);

    void paint (juce::Graphics&) override {}

private:
    // Kept for the control's lifetime, as the other containers keep theirs.
    std::shared_ptr<juce::XmlElement> genreXml;
};
} // namespace Tandrel
