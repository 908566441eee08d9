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
