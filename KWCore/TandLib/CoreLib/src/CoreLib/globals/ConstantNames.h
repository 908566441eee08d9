#pragma once

#include <juce_core/juce_core.h>

namespace Tandrel
{
/** Removes from target every string not in allowed (all when allowed is empty). */
void retainStrings (juce::StringArray& target, const juce::StringArray& allowed);
/** Some string of b is in a. */
bool containsAny (const juce::StringArray& a, const juce::StringArray& b);
/** Every string of a is in b. */
bool containsAll (const juce::StringArray& a, const juce::StringArray& b);

/** Leading characters that prefix and text share (compared in upper case) when dropCommonPrefix and
    prefix is not empty and the count is above 1; else 0. */
int commonPrefixLength (const juce::String& text, const juce::String& prefix, bool dropCommonPrefix);
/** "Big Room #2" with prefix "BIG" -> "BIG__ROOM__2": an upper-case identifier made of the text. */
juce::String makeConstantName (const juce::String& text, const juce::String& prefix, bool sharpAsS, bool dropCommonPrefix);
juce::String toConstantName (const juce::String& text, const juce::String& prefix, bool dropCommonPrefix);
juce::String toConstantNameSharpAsS (const juce::String& text, const juce::String& prefix, bool dropCommonPrefix);
} // namespace Tandrel
