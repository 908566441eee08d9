#pragma once

#include <SvgViews/core/SVGControl.h>

#include <map>

namespace Tandrel
{
/** A single LED, registered as "GradientLed", coloured from a table of stops ("colourArray": colour text,
    key, colour text, key ...) by its integer "value", interpolating between neighbouring keys. With
    "flashingToggle" present at construction it cycles through every stop but the last every 40 ms while
    "value" is below 100, and shows the stop of key 100 at 100 and above. The colour fills the first path
    directly under the genre's "led" layer.

    Threading: message thread only; the timer runs there.
    @see SVGLedSlider */
class SVGGradientLed : public juce::Component, public SVGControl, public juce::Timer
{
public:
    static constexpr auto keyword = "GradientLed";
    static constexpr int flashPeriodMs = 40;

    SVGGradientLed (const SVGManager& manager, const std::shared_ptr<juce::XmlElement>& genre,
                    const juce::XmlElement* instance);
    ~SVGGradientLed() override;

    /** The colour for the value: transparent without stops, the first below the first key, the last above the
        last key, else interpolated between the two keys around it. */
    juce::Colour colourAt (int v) const;
    juce::Colour getCurrentColour() const noexcept { return currentColour; }

    void paint (juce::Graphics& g) override;
    void resized() override {}
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void timerCallback() override;

private:
    std::map<int, juce::Colour> colourStops;
    std::unique_ptr<juce::Drawable> ledDrawable;
    juce::Colour currentColour;
    juce::uint8 flashIndex = 0;

    JUCE_DECLARE_NON_COPYABLE (SVGGradientLed)
};
} // namespace Tandrel
