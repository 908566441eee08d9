#pragma once

#include <SvgViews/button/SVGButton.h>

namespace Tandrel
{
/** A button, registered as "IconButton", that carries a dynamic icon built from its "dynamicIcon" layer.

    "icon" reaches the icon through "targets"; "iconAlpha" is the icon's opacity while the button is in its
    normal state and not toggled on (1 otherwise). The icon is fitted as the current image is: stretched in
    the stretched style, centred otherwise (the raw style included).

    Threading: message thread only.
    @see SVGButton, SVGDynamicIcon */
class SVGIconButton : public SVGButton
{
public:
    static constexpr auto keyword = "IconButton";

    SVGIconButton (const SVGManager& manager, const std::shared_ptr<juce::XmlElement>& genre,
                   const juce::XmlElement* instance);
    ~SVGIconButton() override;

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void resized() override;

    juce::Component* getDynamicIcon() const noexcept { return dynamicIcon.get(); }

private:
    std::unique_ptr<juce::Component> dynamicIcon;

    JUCE_DECLARE_NON_COPYABLE (SVGIconButton)
};
} // namespace Tandrel
