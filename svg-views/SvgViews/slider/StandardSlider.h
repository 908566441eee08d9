#pragma once

#include <SvgViews/slider/SVGSliderBase.h>

namespace Tandrel
{
/** The slider base, registered as "StandardSlider", drawn by the look-and-feel as a plain juce::Slider of
    its "style".

    Threading: message thread only.
    @see SVGSliderBase */
class StandardSlider : public SVGSliderBase
{
public:
    static constexpr auto keyword = "StandardSlider";

    StandardSlider (const SVGManager& manager, const std::shared_ptr<juce::XmlElement>& genre,
                    const juce::XmlElement* instance)
        : SVGSliderBase (manager, genre, instance)
    {
        createHitArea (genre);
    }
    ~StandardSlider() override = default;

private:
    JUCE_DECLARE_NON_COPYABLE (StandardSlider)
};
} // namespace Tandrel
