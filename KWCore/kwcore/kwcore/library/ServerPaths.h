#pragma once

#include <juce_core/juce_core.h>

namespace kwcore
{
/** Names and relative paths that come from the web API were written for Windows and are not trusted: these
    turn them into local paths only when they stay where they belong. Each throws std::invalid_argument with
    a readable message naming `what` otherwise. */

/** base's child named by one plain name; an empty name gives base itself. Refuses separators ("/" or "\"),
    "." and "..". */
juce::File childFromServerName (const juce::File& base, const juce::String& name, const juce::String& what);

/** base's descendant named by a relative path in which "\" counts as a separator; an empty path gives base
    itself. Refuses absolute paths, drive letters and ".." components. */
juce::File descendantFromServerPath (const juce::File& base, const juce::String& relative, const juce::String& what);

/** The same for the bytes of a name or path as the web API gave them: a text that holds a zero byte (which
    would end it early) or is not valid UTF-8 is refused too. */
juce::File childFromServerName (const juce::File& base, const std::string& name, const juce::String& what);
juce::File descendantFromServerPath (const juce::File& base, const std::string& relative, const juce::String& what);
} // namespace kwcore
