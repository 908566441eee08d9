#pragma once

#include <juce_core/juce_core.h>

namespace Tandrel
{
/** Looks for markup on which JUCE 7's XML reader takes far too long. Markup left open first: a comment,
    CDATA section or processing instruction without its end, a tag without its '>', or an '&' with no ';'
    anywhere after it (none of these is well-formed XML). The reader meets each by searching the rest of
    the text for the end, and after the failed search it goes on (in character data) or unwinds element by
    element, searching again each time, so its time grows with the square of the text: 60 000 '&'s take
    minutes. Then a processing instruction followed by character data (after white space and comments):
    well-formed, but the reader never ends on it. One pass over the text, which leaves other well-formed XML
    alone (comments, CDATA and quoted values may hold any of these characters).

    Returns what it found and on which line ("a comment that is never closed (line 3)"), or an empty string.
    Any thread. */
juce::String findUnclosedMarkup (const juce::String& text);
} // namespace Tandrel
