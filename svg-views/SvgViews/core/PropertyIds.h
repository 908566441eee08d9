#pragma once

#include <juce_core/juce_core.h>

/** The property names that the framework itself reads and writes, one interned identifier each. The same
    words are the keys of element ids in the view documents. Any thread. */
namespace Tandrel::Ids
{
inline const juce::Identifier svgProperties { "svgProperties" };

inline const juce::Identifier id { "id" };
inline const juce::Identifier className { "class" };
inline const juce::Identifier genre { "genre" };

inline const juce::Identifier alphaDisabled { "alphaDisabled" };
inline const juce::Identifier enable { "enable" };
inline const juce::Identifier buffered { "buffered" };
inline const juce::Identifier visible { "visible" };
inline const juce::Identifier settingsVisibility { "settingsVisibility" };
inline const juce::Identifier click { "click" };
inline const juce::Identifier propertiesFile { "propertiesFile" };
inline const juce::Identifier targetLine { "targetLine" };
inline const juce::Identifier targets { "targets" };
inline const juce::Identifier target { "target" };
inline const juce::Identifier property { "property" };
inline const juce::Identifier value { "value" };
inline const juce::Identifier baseSize { "baseSize" };
inline const juce::Identifier size { "size" };
inline const juce::Identifier settings { "settings" };
inline const juce::Identifier mimicDisable { "mimicDisable" };
inline const juce::Identifier autoArrange { "autoArrange" };
inline const juce::Identifier hit { "hit" };

// Bindings, forwarding and commands
inline const juce::Identifier listen { "listen" };
inline const juce::Identifier fwd { "fwd" };
inline const juce::Identifier cmd { "cmd" };
inline const juce::Identifier cmdURL { "cmdURL" };

// The control tree and its radio groups
inline const juce::Identifier svgControlTree { "svgControlTree" };
inline const juce::Identifier svgRadioGroupTree { "svgRadioGroupTree" };
inline const juce::Identifier URLHash { "URLHash" };
inline const juce::Identifier testId { "test-id" };
inline const juce::Identifier radio { "radio" };
inline const juce::Identifier radioIndex { "radioIndex" };
inline const juce::Identifier mradio { "mradio" };
inline const juce::Identifier selectedURL { "selectedURL" };

// The info panel, popups and click-away
inline const juce::Identifier fwdClickAway { "fwdClickAway" };
inline const juce::Identifier infoPanel { "infoPanel" };
inline const juce::Identifier midiPopup { "midiPopup" };
inline const juce::Identifier odestPopup { "odestPopup" };
inline const juce::Identifier presetInfoPopup { "presetInfoPopup" };
inline const juce::Identifier articInfoPopup { "articInfoPopup" };
inline const juce::Identifier pitPopup { "pitPopup" };
inline const juce::Identifier info { "info" };
inline const juce::Identifier presetInfoButton { "presetInfoButton" };
inline const juce::Identifier presetInfo { "presetInfo" };
inline const juce::Identifier articInfoButton { "articInfoButton" };
inline const juce::Identifier patchName { "patchName" };
inline const juce::Identifier presetName { "presetName" };
inline const juce::Identifier icon { "icon" };
inline const juce::Identifier midi { "midi" };
inline const juce::Identifier cc { "cc" };
inline const juce::Identifier odest { "odest" };
inline const juce::Identifier odestIndex { "odestIndex" };
inline const juce::Identifier midiURL { "midiURL" };
inline const juce::Identifier odestURL { "odestURL" };

// Written by the control tree only, and never copied from one property tree to another.
inline const juce::Identifier absoluteURL { "absoluteURL" };
inline const juce::Identifier tree { "tree" };
inline const juce::Identifier control { "control" };

/** True for "absoluteURL", "tree" and "control". */
inline bool isReserved (const juce::Identifier& name)
{
    return name == absoluteURL || name == tree || name == control;
}
} // namespace Tandrel::Ids
