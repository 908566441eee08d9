#pragma once

#include <SvgViews/slider/LedGroup.h>
#include <SvgViews/slider/RotaryDial.h>

namespace Tandrel
{
/** A rotary dial, registered as "ExpressionDial", with a ring of LEDs that light up in proportion to the
    value: the LED instances of its genre ("led0::genre:…::index:0"), or a ring built from the template layer
    "expressionLed", one LED every two "ledAngle" steps at "ledRadius" from the centre. A child control of
    class "Button" and one named "genreIcon" are kept as plain children. The application's loading dial is
    one.

    initialise runs a second time in the constructor, so the genre id also overrides the slider defaults
    ("max:100" in the genre works here).

    Threading: message thread only.
    @see RotaryDial, LedGroup */
class ExpressionDial : public RotaryDial
{
public:
    static constexpr auto keyword = "ExpressionDial";

    ExpressionDial (const SVGManager& manager, const std::shared_ptr<juce::XmlElement>& genre,
                    const juce::XmlElement* instance);
    ~ExpressionDial() override;

    void buildLedRing (juce::Point<int> offset);
    int getLedCount() const noexcept { return ledGroup.getLedCount(); }
    void updateLeds (float proportion);
    const LedGroup& getLedGroup() const noexcept { return ledGroup; }
    juce::Component* getButton() const noexcept { return button.get(); }
    juce::Component* getGenreIcon() const noexcept { return genreIcon.get(); }

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void valueChanged() override;
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;

private:
    std::shared_ptr<juce::XmlElement> genreXml;
    std::unique_ptr<juce::Component> genreIcon;
    std::unique_ptr<juce::Component> button;
    LedGroup ledGroup;
    float ledAngle = 3.0f;
    float ledRadius = 90.0f;
    bool ledsOnlyUpdate = false;

    JUCE_DECLARE_NON_COPYABLE (ExpressionDial)
};
} // namespace Tandrel
