#pragma once

#include <SvgViews/core/SVGControl.h>

namespace Tandrel
{
/** A non-interactive control, registered as "DynamicIcon", that shows one layer of its genre chosen at run
    time by "icon" (for example the icon of an alert page).

    "iconColour" replaces exact white in the layer; "scaling" ("fill", "centre", "raw", "stretched") sets the
    placement. The icon is fitted into the component when "icon", "iconColour" or "scaling" change while the
    size is positive, never on a resize. The constructor does not call initialise: properties of the genre
    id have no effect, those of the instance come when the creator applies them.

    Threading: message thread only.
    @see SVGIconButton */
class SVGDynamicIcon : public juce::Component, public SVGControl
{
public:
    static constexpr auto keyword = "DynamicIcon";

    SVGDynamicIcon (const SVGManager& manager, const std::shared_ptr<juce::XmlElement>& genre,
                    const juce::XmlElement* instance);
    ~SVGDynamicIcon() override;

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;

    /** Shows the named layer; an unknown name or an empty one keeps the current icon. */
    void setIcon (const juce::String& layerName);

    juce::Drawable* getIcon() const noexcept { return icon.get(); }
    juce::RectanglePlacement getPlacement() const noexcept { return placement; }

    void paint (juce::Graphics& g) override;

private:
    std::unique_ptr<juce::Drawable> icon;
    std::shared_ptr<juce::XmlElement> genreXml;
    juce::RectanglePlacement placement { juce::RectanglePlacement::centred };

    JUCE_DECLARE_NON_COPYABLE (SVGDynamicIcon)
};
} // namespace Tandrel
