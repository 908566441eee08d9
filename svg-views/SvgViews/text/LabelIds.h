/*
 * Defines the label's property names once as inline constants, shared by all source files that
 * include it. As juce::Identifier objects they compare by pooled address, not by text, and the
 * quoted text must equal the name in the property tree, case included.
 */
#pragma once

#include <juce_core/juce_core.h>

/** The properties that the label reads and writes besides the framework's own (core/PropertyIds.h). */
namespace Tandrel::LabelIds
{
inline const juce::Identifier suffix { "suffix" };
inline const juce::Identifier omitSuffix { "omitSuffix" };
// SliderIds holds the same text, so both constants name one property; keep the two in step.
inline const juce::Identifier convert { "convert" };
// SVGHtml reads this name too, as well as "vAlign", "kerning" and "leading", so a change of these
// texts reaches beyond the label. There a text containing "centre" or "right" selects that side
// and anything else means left.
inline const juce::Identifier hAlign { "hAlign" };
inline const juce::Identifier vAlign { "vAlign" };
inline const juce::Identifier textColour { "textColour" };
inline const juce::Identifier kerning { "kerning" };
inline const juce::Identifier leading { "leading" };
inline const juce::Identifier hScale { "hScale" };
inline const juce::Identifier placeholder { "placeholder" };
inline const juce::Identifier passwordChar { "passwordChar" };
inline const juce::Identifier editSingleClick { "editSingleClick" };
inline const juce::Identifier editDoubleClick { "editDoubleClick" };
inline const juce::Identifier editorTextColour { "editorTextColour" };
inline const juce::Identifier autoResizeEditor { "autoResizeEditor" };
inline const juce::Identifier resizeToFitContent { "resizeToFitContent" };
inline const juce::Identifier resizeMinimumWidth { "resizeMinimumWidth" };
inline const juce::Identifier restrict { "restrict" };
inline const juce::Identifier restrictStart { "restrictStart" };
inline const juce::Identifier restrictEnd { "restrictEnd" };
inline const juce::Identifier chars { "chars" };
inline const juce::Identifier upperCase { "upperCase" };
inline const juce::Identifier drag { "drag" };
inline const juce::Identifier dragUnit { "dragUnit" };
inline const juce::Identifier reduceClickWidth { "reduceClickWidth" };
inline const juce::Identifier forwardClicksToUrl { "forwardClicksToUrl" };
inline const juce::Identifier midiSource { "midiSource" };
inline const juce::Identifier midiValue { "midiValue" };
inline const juce::Identifier forceUpdate { "forceUpdate" };
inline const juce::Identifier gesture { "gesture" };
inline const juce::Identifier textChange { "textChange" };
inline const juce::Identifier enterPressed { "enterPressed" };
inline const juce::Identifier isOver { "isOver" };
} // namespace Tandrel::LabelIds
