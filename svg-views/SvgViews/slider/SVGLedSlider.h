#pragma once

#include <SvgViews/slider/LedGroup.h>
#include <SvgViews/slider/SVGSliderBase.h>

namespace Tandrel
{
/** A slider, registered as "LedSlider", without a drawn track: its value lights a row (or any
    arrangement) of the LED instances of its genre ("ledN::genre:…::index:N"), by the expression dial's rules.
    It shows no value popup and has no timer. initialise runs a second time, so the genre id overrides the
    slider defaults.

    Threading: message thread only.
    @see LedGroup, ExpressionDial */
class SVGLedSlider : public SVGSliderBase
{
public:
    static constexpr auto keyword = "LedSlider";

    SVGLedSlider (const SVGManager& manager, const std::shared_ptr<juce::XmlElement>& genre,
                  const juce::XmlElement* instance);
    ~SVGLedSlider() override;

    int getLedCount() const noexcept { return ledGroup.getLedCount(); }
    const LedGroup& getLedGroup() const noexcept { return ledGroup; }

    void paint (juce::Graphics&) override {}
    void valueChanged() override;
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;

private:
    LedGroup ledGroup;
    bool reversed = false;

    JUCE_DECLARE_NON_COPYABLE (SVGLedSlider)
};
} // namespace Tandrel
