/*
 * Defines each property name once as an inline constant, so all source files that include it share
 * the same juce::Identifier objects. An Identifier keeps its text in JUCE's string pool and
 * compares by address, so finding a property in a ValueTree or testing for it in a change handler
 * needs no text comparison. The quoted text is the name a property tree carries, so it must match
 * there exactly, case included.
 */
#pragma once

#include <juce_core/juce_core.h>

/** The properties that the sliders, dials and LED controls read and write besides the framework's own
    (core/PropertyIds.h). Any thread. */
namespace Tandrel::SliderIds
{
// Every slider
inline const juce::Identifier min { "min" };
inline const juce::Identifier max { "max" };
inline const juce::Identifier skew { "skew" };
inline const juce::Identifier symmetricSkew { "symmetricSkew" };
inline const juce::Identifier scrollable { "scrollable" };
inline const juce::Identifier inverted { "inverted" };
inline const juce::Identifier reversed { "reversed" };
inline const juce::Identifier style { "style" };
inline const juce::Identifier reset { "reset" };
inline const juce::Identifier defaultValue { "defaultValue" };
inline const juce::Identifier snapToDefault { "snapToDefault" };
inline const juce::Identifier step { "step" };
inline const juce::Identifier partner { "partner" };
inline const juce::Identifier transparent { "transparent" };
inline const juce::Identifier deepEnable { "deepEnable" };
inline const juce::Identifier hidePopups { "hidePopups" };
inline const juce::Identifier popupPos { "popupPos" };
// LabelIds has constants with the same text for this name and for "forceUpdate", "gesture" and
// "isOver". Equal texts give equal Identifiers, so on one tree either constant reaches the same
// property. Changing the text on one side only would split it into two properties.
inline const juce::Identifier convert { "convert" };
inline const juce::Identifier forceUpdate { "forceUpdate" };
inline const juce::Identifier isOver { "isOver" };
inline const juce::Identifier modifiers { "modifiers" };
inline const juce::Identifier gesture { "gesture" };
inline const juce::Identifier label { "label" };

// Path slider and dials
inline const juce::Identifier showTrackPath { "showTrackPath" };
inline const juce::Identifier centred { "centred" };
inline const juce::Identifier extendStart { "extendStart" };
inline const juce::Identifier extendEnd { "extendEnd" };
inline const juce::Identifier animate { "animate" };
inline const juce::Identifier fancyValue { "fancyValue" };
inline const juce::Identifier visibleMin { "visibleMin" };
inline const juce::Identifier visibleMax { "visibleMax" };
inline const juce::Identifier replaceColour { "replaceColour" };
inline const juce::Identifier replaceSliderMaskColour { "replaceSliderMaskColour" };
inline const juce::Identifier replaceSliderThumbColour { "replaceSliderThumbColour" };
inline const juce::Identifier replaceSliderBackgroundColour { "replaceSliderBackgroundColour" };
inline const juce::Identifier popupShift { "popupShift" };
inline const juce::Identifier popupBottom { "popupBottom" };
inline const juce::Identifier startAngle { "startAngle" };
inline const juce::Identifier endAngle { "endAngle" };

// LEDs
inline const juce::Identifier index { "index" };
inline const juce::Identifier led { "led" };
inline const juce::Identifier topLedActive { "topLedActive" };
inline const juce::Identifier ledAngle { "ledAngle" };
inline const juce::Identifier ledRadius { "ledRadius" };
inline const juce::Identifier colourArray { "colourArray" };
inline const juce::Identifier flashingToggle { "flashingToggle" };
} // namespace Tandrel::SliderIds
