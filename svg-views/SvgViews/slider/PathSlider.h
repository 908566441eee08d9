#pragma once

#include <SvgViews/slider/SVGSliderBase.h>

namespace Tandrel
{
/** A slider, registered as "PathSlider", whose thumb travels along a path drawn in its genre and whose
    filled track ("maskedTrack") is revealed by a circle that grows from the start of the track (the end
    when "reversed" or "inverted"; the middle when "centred") to the thumb. The application's progress bars
    are path sliders.

    The genre holds "track" with "background" (its size becomes the slider's) and "path" (one open sub-path:
    the track), "thumb", and optionally "maskedTrack", "activeTrack" (drawn instead while hovered and enabled)
    and the value popup layers. "animate" eases the drawn position towards "value" through "fancyValue", a
    fifth of the distance per 100 ms tick; the same timer shows the popup after five hovered ticks and takes
    a value typed into it.

    Threading: message thread only; the timer runs there.
    @see SVGSliderBase */
class PathSlider : public SVGSliderBase, public juce::Timer
{
public:
    static constexpr auto keyword = "PathSlider";
    static constexpr int timerPeriodMs = 100;

    PathSlider (const SVGManager& manager, const std::shared_ptr<juce::XmlElement>& genre,
                const juce::XmlElement* instance);
    ~PathSlider() override;

    /** Moves the thumb and rebuilds the masks for the shown value. */
    void updatePositions();

    void paint (juce::Graphics& g) override;
    void valueChanged() override;
    void showValuePopup() override;
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void timerCallback() override;

    const juce::Path& getTrack() const noexcept { return track; }
    float getTrackLength() const noexcept { return trackLength; }
    juce::Component* getThumb() const noexcept { return thumb.get(); }
    const juce::Path& getValueMask() const noexcept { return valueMask; }
    const juce::Path& getCentreMask() const noexcept { return centreMask; }

private:
    juce::Point<float> pointAt (float distance) const;

    std::unique_ptr<juce::Component> thumb;
    std::unique_ptr<juce::Drawable> trackPathDrawable;
    juce::Path track;
    float trackLength = 0.0f;
    std::unique_ptr<juce::Drawable> background;
    std::unique_ptr<juce::Drawable> maskedTrack;
    std::unique_ptr<juce::Drawable> activeTrack;
    bool reversed = false;
    bool centred = false;
    bool inverted = false;
    juce::Path centreMask;
    juce::Path valueMask;

    JUCE_DECLARE_NON_COPYABLE (PathSlider)
};

/** The component itself when it is a drawable path, else the first drawable path found depth-first among its
    children that are drawables; null when there is none. */
juce::DrawablePath* findFirstDrawablePath (juce::Component* component);

/** True for a path of exactly one sub-path that is not closed. */
bool isSingleOpenPath (const juce::Path& path);
} // namespace Tandrel
