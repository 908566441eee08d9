/*
 * Gives the property names shared by buttons, icons and the folder chooser one definition each, so
 * that code setting a property and code reading it use the same identifier. Each constant is spelt
 * exactly like its text. A misspelt constant stops the build, while a misspelt text would just
 * name another property.
 */
#pragma once

#include <juce_core/juce_core.h>

/** The property names of the buttons and icons. Any thread. */
namespace Tandrel::ButtonIds
{
// inline gives the whole program one object per name, although many source files may include this
// header. The objects are built during static initialisation, so another file's static initialiser
// should not count on them being ready.
inline const juce::Identifier toggle { "toggle" };
inline const juce::Identifier cmdToggle { "cmdToggle" };
inline const juce::Identifier scaling { "scaling" };
inline const juce::Identifier scaleFromNormal { "scaleFromNormal" };
inline const juce::Identifier label { "label" };
inline const juce::Identifier twoLabels { "twoLabels" };
inline const juce::Identifier secondaryLabel { "secondaryLabel" };
inline const juce::Identifier hAlignLabel { "hAlignLabel" };
// A separate property from hAlignLabel: identifiers match on the whole text, so setting one does
// not set the other.
inline const juce::Identifier hAlign { "hAlign" };
inline const juce::Identifier triggerDown { "triggerDown" };
inline const juce::Identifier clickButton { "clickButton" };
inline const juce::Identifier buttonColour { "buttonColour" };
inline const juce::Identifier buttonStateColours { "buttonStateColours" };
inline const juce::Identifier replaceColour { "replaceColour" };
inline const juce::Identifier hasHighlight { "hasHighlight" };
inline const juce::Identifier showHighlight { "showHighlight" };
inline const juce::Identifier drag { "drag" };
inline const juce::Identifier clickModifiers { "clickModifiers" };
inline const juce::Identifier fwdClick { "fwdClick" };
inline const juce::Identifier fwdDoubleClick { "fwdDoubleClick" };
inline const juce::Identifier pageSwitcher { "pageSwitcher" };
// Not a prefix match for buttonStateColours; the two are looked up independently.
inline const juce::Identifier buttonState { "buttonState" };
inline const juce::Identifier clicked { "clicked" };
inline const juce::Identifier modifiers { "modifiers" };
inline const juce::Identifier gesture { "gesture" };
inline const juce::Identifier dragDispX { "dragDispX" };
inline const juce::Identifier focused { "focused" };
inline const juce::Identifier externalCellCount { "externalCellCount" };
inline const juce::Identifier pageWrap { "pageWrap" };

// The folder chooser
inline const juce::Identifier dialogTitle { "dialogTitle" };
inline const juce::Identifier initialPath { "initialPath" };
inline const juce::Identifier filePatterns { "filePatterns" };
inline const juce::Identifier nativeDiagBox { "nativeDiagBox" };
inline const juce::Identifier packagesAsDirectories { "packagesAsDirectories" };
inline const juce::Identifier selectDirectories { "selectDirectories" };
inline const juce::Identifier selectedFilePath { "selectedFilePath" };

// Icons
inline const juce::Identifier icon { "icon" };
// Letter case counts in an identifier: "iconalpha" would be a different property.
inline const juce::Identifier iconAlpha { "iconAlpha" };
inline const juce::Identifier iconColour { "iconColour" };
} // namespace Tandrel::ButtonIds
