#pragma once

#include <SvgViews/core/SVGControl.h>
#include <SvgViews/extras/NoteRangeCurveComponent.h>

#include <memory>
#include <vector>

namespace Tandrel
{
class SVGButton;

/** The note ranges of a list of instruments, registered as "AutoArrangerLayout" (a built-in genre): one
    selection button per instrument (the first lowest) in a column on the left, a "MULTI-VOICE" switch with an
    "ON"/"OFF" status below them, and one note-range curve per instrument over a shared note axis on the
    right, the selected one in front with its handles.

    Properties: "instruments" (an array of names) and "buttonGenre" rebuild the children; "switchGenre" is read
    then; "lineColour" and "activeColour" colour the curves; "isPoly" (multi-voice, driven by the switch
    through "listen", which a rebuild sets) takes every curve out of split mode when true and into it when
    false; "internalSetup" goes to every curve. The last two act on a change of that very property only.

    The instrument buttons get the component IDs "instrumentButton0", "instrumentButton1", ... A control made
    for a button or the switch that is no button is deleted at once. A layout registered in a
    control tree registers the children of a rebuild there, so the switch's binding finds it.

    Threading: message thread only. @see NoteRangeCurveComponent */
class AutoArrangerLayout : public juce::Component, public SVGControl
{
public:
    static constexpr auto keyword = "AutoArrangerLayout";

    AutoArrangerLayout (const SVGManager& manager, const std::shared_ptr<juce::XmlElement>& genre,
                        const juce::XmlElement* instance);
    ~AutoArrangerLayout() override;

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;

    /** Rebuilds the buttons, curves and (when its genre makes a button) the switch from "instruments";
        nothing unless that is a non-empty array. */
    void updateInstruments();
    /** Colours and activates curve n, sets the buttons' toggle states and brings curve n to the front. */
    void selectInstrument (int n);

    int getActiveIndex() const noexcept { return activeIndex; }
    juce::Component* getNoteRanges() const noexcept { return noteRanges.get(); }
    int getNumCurves() const noexcept { return static_cast<int> (curves.size()); }
    NoteRangeCurveComponent& getCurve (int i) const { return *curves[static_cast<size_t> (i)]; }
    int getNumButtons() const noexcept { return static_cast<int> (buttons.size()); }
    SVGButton& getButton (int i) const { return *buttons[static_cast<size_t> (i)]; }
    SVGButton* getSwitch() const noexcept { return polyphonicSwitch.get(); }
    juce::Label* getPolyphonicLabel() const noexcept { return polyphonicLabel.get(); }
    juce::Label* getPolyphonicStatusLabel() const noexcept { return polyphonicStatusLabel.get(); }
    juce::Colour getLineColour() const noexcept { return lineColour; }
    juce::Colour getActiveColour() const noexcept { return activeColour; }

    static constexpr auto defaultButtonGenre = "MorvaRandomiseButton";
    static constexpr auto defaultSwitchGenre = "MixerChannelToggle";

    void resized() override;
    void paint (juce::Graphics& g) override;

private:
    std::unique_ptr<juce::Component> createControl (const juce::Identifier& genreProperty, const char* fallback) const;
    void applyPolyMode();

    std::unique_ptr<juce::Component> noteRanges;
    std::vector<std::unique_ptr<NoteRangeCurveComponent>> curves;
    std::vector<std::unique_ptr<SVGButton>> buttons;
    std::unique_ptr<SVGButton> polyphonicSwitch;
    std::unique_ptr<juce::Label> polyphonicLabel;
    std::unique_ptr<juce::Label> polyphonicStatusLabel;
    int activeIndex = 0;
    juce::Colour lineColour { 0xffaea486 };
    juce::Colour activeColour { 0xffc91f36 };
    // The sizes the buttons and the switch were made with: a small layout shrinks them, a larger one must not
    // take the shrunk sizes as theirs.
    std::vector<juce::Rectangle<int>> buttonSizes;
    juce::Rectangle<int> switchSize;

    JUCE_DECLARE_NON_COPYABLE (AutoArrangerLayout)
};
} // namespace Tandrel
