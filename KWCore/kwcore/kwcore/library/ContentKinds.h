#pragma once

#include <juce_core/juce_core.h>

namespace kwcore
{
/** The file patterns that show a folder holds content of a category ("*.vestrane;*.db" for "samples"); empty
    for a category without patterns. Categories compare exactly. */
juce::String getContentCategoryPatterns (const juce::String& category);

/** Whether the folder holds, at any depth, a file whose name matches one of the category's patterns (letter
    case ignored). Hidden entries are skipped and links followed; a folder reached twice (a link cycle) is
    walked once. Stops at the first match; false for a category without patterns. */
bool folderHasExpectedFiles (const juce::String& category, const juce::File& folder);

/** True when warnings of this category are not kept for a library of this title. */
bool isContentWarningExempt (const juce::String& libraryTitle, const juce::String& category);
} // namespace kwcore
