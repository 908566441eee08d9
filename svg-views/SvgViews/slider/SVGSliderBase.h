#pragma once

#include <SvgViews/core/SVGControl.h>
#include <SvgViews/core/SharedDrawable.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace Tandrel
{
class SVGButton;

/** The common base of every slider and dial: a juce::Slider that is also a control and keeps the slider and
    its property tree in step both ways. Writes of "value", "min", "max", "skew", "style" ... drive the slider;
    every value change, whoever makes it, is written back to "value" (1 - value with "inverted"). JUCE tells a
    slider's listeners through a posted message, so "value" follows setValue once the message loop has run.

    It publishes "isOver", "modifiers" and "gesture", snaps drags and wheel steps to "step" unless Shift is
    held, resets to "defaultValue" on a double-click or Ctrl-click with "reset", copies its value to its
    "partner" on an Alt-double-click, and keeps the wheel for the scrolling view around it until a burst of
    wheel events shows the user means the slider. It owns the optional value popup, a button built from the
    genre's "valuePopup" (or "valuePopupLeft") layer, which derived classes place and show.

    The constructor writes "value" (2^-52), "min" 0, "max" 1, "skew" 1, "symmetricSkew" false and
    "scrollable" true after initialise: these go on instance ids, where the creator applies them again.

    A number that is NaN or infinite counts as absent; such a "value" moves the slider to its minimum, which
    is written back (a var never finds NaN equal to itself, so slider and tree would tell each other for
    ever). A "skew" not above 0 is ignored.

    Threading: message thread only.
    @see PathSlider, RotaryDial, SVGLedSlider */
class SVGSliderBase : public juce::Slider, public SVGControl, public juce::Slider::Listener
{
public:
    SVGSliderBase (const SVGManager& manager, const std::shared_ptr<juce::XmlElement>& genre,
                   const juce::XmlElement* instance);
    ~SVGSliderBase() override;

    /** The property handler; a null name runs every row. Derived classes call it from theirs. */
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;

    /** Places and shows the popup; the base shows none. */
    virtual void showValuePopup() {}
    void hideValuePopup();

    /** The popup's text: the shown value (mirrored with the flag) as a percentage, or with "convert" set the
        plain number (six significant digits), which the popup's label then converts. */
    juce::String getValueText (bool invertedValue) const;
    /** The slider's value, or with the flag the value at the mirrored proportion of length. */
    float getDisplayedValue (bool invertedValue) const;
    /** Shows the popup with its label's editor open; a timer tick of the derived class takes the value. */
    void editValueInPopup();

    /** With "step" (0 or more) the range's interval becomes the step, which also snaps the value. */
    void applyStepInterval();
    void restoreInterval();

    SVGButton* getValuePopup() const noexcept { return valuePopup.get(); }
    juce::int64 getLastWheelTime() const noexcept { return lastWheelTime; }
    int getWheelCount() const noexcept { return wheelCount; }
    int getHoverTicks() const noexcept { return hoverTicks; }

    /** The proportion of length of the value, 0 for a value that is not a number: the application may hand
        juce::Slider::setValue anything, and the slider then moves to its minimum once the message loop ran. */
    float proportionOf (double value);

    /** The number the var holds, or the fallback when it is no number or NaN or infinite. */
    static double finiteOr (const juce::var& value, double fallback);
    /** finiteOr, limited to lower..upper. */
    static float finiteClamped (const juce::var& value, float lower, float upper, float fallback);
    /** finiteOr as an integer, limited to the range of int. */
    static int finiteInt (const juce::var& value, int fallback);

    //==================================================================================================
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void enablementChanged() override;

    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;

protected:
    bool isInverted() const;
    /** Adds the popup to the nearest SVGBaseComponent above the slider the first time, else shows it. */
    void attachOrShowPopup();
    /** The popup label's editor closed after Shift-double-click: its value becomes "value". Returns true
        when a value was taken. */
    bool takeEditedValue();
    /** The genre cut down to its "track" layer. Its "background" becomes the background drawable, moved to
        (0, 0), and gives the slider its size. */
    std::unique_ptr<juce::XmlElement> loadTrack (const juce::XmlElement& genre, std::unique_ptr<juce::Drawable>& background);
    /** As above, with the background shared between the sliders of the genre (it is only drawn). */
    void loadTrack (const juce::XmlElement& genre, SharedDrawable& background);
    /** "maskedTrack" (not a child) and "activeTrack" (a child that is not made visible). */
    void loadFillLayers (const juce::XmlElement& genre, std::unique_ptr<juce::Drawable>& maskedTrack,
                         std::unique_ptr<juce::Drawable>& activeTrack);
    /** As above, with the masked track shared between the sliders of the genre (it is only drawn). */
    void loadFillLayers (const juce::XmlElement& genre, SharedDrawable& maskedTrack,
                         std::unique_ptr<juce::Drawable>& activeTrack);
    /** Gives the slider the background's size and moves the background to (0, 0); nothing without one. */
    void placeBackground (juce::Drawable* background);
    /** "activeTrack", a child that is not made visible. */
    void loadActiveTrack (const juce::XmlElement& genre, std::unique_ptr<juce::Drawable>& activeTrack);
    /** Draws the active track while hovered and enabled (when there is one), else the masked track. */
    void drawFill (juce::Graphics& g, juce::Drawable* maskedTrack, juce::Drawable* activeTrack) const;
    /** True when the popup has a label whose editor is open. */
    bool isPopupBeingEdited() const;
    /** The popup part of a derived class's 100 ms timer: the fifth tick in a row with the mouse over the
        slider (or "isOver" true) shows the popup; once the label's editor has closed after Shift-double-click
        the typed value becomes "value" (and the popup's text with labelFromValue); the popup hides when the
        value stopped changing, no button is down and the slider is not hovered (with hoverIncludesIsOver) or
        the mouse is not over it. */
    void tickValuePopup (bool labelFromValue, bool hoverIncludesIsOver);

    std::shared_ptr<juce::XmlElement> popupLayer;
    std::unique_ptr<SVGButton> valuePopup;
    bool popupAdded = false;
    bool valueChangedWhileOver = false;
    bool editPending = false;
    int hoverTicks = 0;
    juce::int64 lastWheelTime = 0;
    int wheelCount = 0;
    double initialInterval = 0.0;

private:
    void applyStyle();
    void applyRange();

    JUCE_DECLARE_NON_COPYABLE (SVGSliderBase)
};
} // namespace Tandrel
