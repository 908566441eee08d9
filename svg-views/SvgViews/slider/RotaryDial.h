#pragma once

#include <SvgViews/slider/SVGSliderBase.h>

namespace Tandrel
{
/** A dial, registered as "RotaryDial", whose thumb turns about the centre of its "anchor" layer between
    "startAngle" and "endAngle", and whose filled track ("maskedTrack") shows as a pie slice from the start
    (or, "centred", from the middle of the range) to the thumb. The application's product progress dials are
    rotary dials.

    Angles are degrees clockwise from 6 o'clock: 0 is down, 90 left, 180 up. The thumb is drawn anywhere in
    the genre and moved straight below the centre at construction; that is its zero position. The slice's
    radius is the distance from the centre to the masked track's outline at half its length. The value popup
    sits centred above the dial (below with "popupBottom"), nudged 3 pixels per cell away from the middle of a
    flex box the dial is a cell of.

    Threading: message thread only; the timer runs there.
    @see ExpressionDial, SVGSliderBase */
class RotaryDial : public SVGSliderBase, public juce::Timer
{
public:
    static constexpr auto keyword = "RotaryDial";
    static constexpr int timerPeriodMs = 100;

    RotaryDial (const SVGManager& manager, const std::shared_ptr<juce::XmlElement>& genre,
                const juce::XmlElement* instance);
    ~RotaryDial() override;

    /** The anchor's centre; (0, 0) without an anchor. */
    juce::Point<float> getCentre() const;
    /** Turns the thumb to the value's angle. */
    void updateThumb();
    /** Reduces the clip to the slice from the start (or middle) angle to the thumb. */
    void clipToValueArc (juce::Graphics& g) const;

    void paint (juce::Graphics& g) override;
    void valueChanged() override;
    void showValuePopup() override;
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void timerCallback() override;

    float getStartAngle() const noexcept { return startAngle; }
    float getEndAngle() const noexcept { return endAngle; }
    float getThumbAngle() const noexcept { return thumbAngle; }
    juce::Component* getThumb() const noexcept { return thumb.get(); }
    const SharedDrawable& getBackground() const noexcept { return background; }
    const SharedDrawable& getMaskedTrack() const noexcept { return maskedTrack; }

protected:
    float startAngle = 0.0f;
    float endAngle = 360.0f;
    // Drawn or measured only, so the dials of one genre share them until a colour row changes one.
    SharedDrawable background;
    SharedDrawable maskedTrack;
    SharedDrawable anchor;
    // Children of this dial.
    std::unique_ptr<juce::Component> thumb;
    std::unique_ptr<juce::Drawable> activeTrack;
    float thumbAngle = 0.0f;
    bool centred = true;
    bool reversed = false;

private:
    // The slice's radius, measured from the masked track at the first paint; negative until then.
    mutable float arcRadius = -1.0f;

    JUCE_DECLARE_NON_COPYABLE (RotaryDial)
};
} // namespace Tandrel
