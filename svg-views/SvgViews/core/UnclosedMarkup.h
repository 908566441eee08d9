#pragma once

#include <juce_core/juce_core.h>

namespace Tandrel
{
/** Looks for markup that is left open in an XML text: a comment, CDATA section or processing instruction
    without its end, a tag without its '>', or an '&' with no ';' anywhere after it. None of these is
    well-formed XML. JUCE 7's reader meets each by searching the rest of the text for the end, and after
    the failed search it goes on (in character data) or unwinds element by element, searching again each
    time, so its time grows with the square of the text: 60 000 '&'s take minutes. One pass over the text,
    which leaves well-formed XML alone (comments, CDATA and quoted values may hold any of these characters).

    Returns what is open and on which line ("a comment that is never closed (line 3)"), or an empty string.
    Any thread. */
juce::String findUnclosedMarkup (const juce::String& text);
} // namespace Tandrel
