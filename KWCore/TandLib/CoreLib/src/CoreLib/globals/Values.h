#pragma once

#include <juce_core/juce_core.h>

namespace Tandrel
{
/** {"target", "property", "value"}: a property-change record for a control's child. */
juce::var makePropertyObject (const juce::String& target, const juce::Identifier& property, const juce::var& value);
juce::var makePropertyObject (const juce::String& target, const juce::String& property, const juce::var& value);

/** p itself, or a new empty object when p is null. */
juce::DynamicObject::Ptr makeObjectPtr (juce::DynamicObject* p);

/** Resolves a value written as text: "{expression}" is evaluated by a new script engine, ":C3" is a
    note name, "$ff" hexadecimal. Runs script text: for compiled-in documents and resources only, never
    for text from the web API, a file the user chose or the user's typing. */
juce::var resolveValue (const juce::var& value);

/** Reads the object's property (or keeps the current content of value when there is none), resolves
    it with resolveValue and converts it. The indexed form first takes element (index modulo size, as
    a non-negative remainder) of an array; on an empty array the value stays unchanged.
    Resolves script text: for compiled-in documents and resources only. */
void readProperty (int& value, const juce::var& object, const juce::Identifier& name);
void readProperty (float& value, const juce::var& object, const juce::Identifier& name);
void readProperty (double& value, const juce::var& object, const juce::Identifier& name);
void readProperty (juce::String& value, const juce::var& object, const juce::Identifier& name);
void readProperty (juce::var& value, const juce::var& object, const juce::Identifier& name);
void readProperty (bool& value, const juce::var& object, const juce::Identifier& name);
void readProperty (int& value, const juce::var& object, const juce::Identifier& name, int index);
void readProperty (float& value, const juce::var& object, const juce::Identifier& name, int index);
void readProperty (double& value, const juce::var& object, const juce::Identifier& name, int index);
void readProperty (juce::String& value, const juce::var& object, const juce::Identifier& name, int index);
void readProperty (juce::var& value, const juce::var& object, const juce::Identifier& name, int index);
void readProperty (bool& value, const juce::var& object, const juce::Identifier& name, int index);

/** Merges source into target: objects member by member, arrays by mode (0 copy, 1 overwrite then
    append, 2 append), anything else replaced. */
void mergeValues (juce::var& target, const juce::var& source, int arrayMode);
void mergeArrays (juce::var& target, const juce::var& source, int arrayMode);
void mergeObjects (juce::var& target, const juce::var& source, int arrayMode);

/** Appends k to an array, makes [target, k] of an integer, else replaces the target. */
juce::var appendInt (juce::var target, int k);

bool approximatelyEqual (const juce::var& a, const juce::var& b, double tolerance);

bool matchesEqual (const juce::var& candidate, const juce::String& text);
bool matchesStart (const juce::var& candidate, const juce::String& text);
bool matchesEnd (const juce::var& candidate, const juce::String& text);
bool matchesContains (const juce::var& candidate, const juce::String& text);
/** "true", "yes", "x" true; "false", "no", "o" false (any case); else the number >= 0.5. */
bool textToBool (const juce::String& text);
} // namespace Tandrel
