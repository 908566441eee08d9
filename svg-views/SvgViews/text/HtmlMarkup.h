#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace Tandrel
{
/** Reading the rich-text markup of the rich text view (its grammar is in resources/svg/README.md). The markup
    comes from our own resources and from the vendor's service (dialogue messages, release notes, product
    pages), so it is outside input: every step is linear in the text and refuses what would make JUCE's XML
    reader recurse without bound.

    Any thread (pure functions). @see SVGHtml */
namespace HtmlMarkup
{
/** The deepest element nesting the reader accepts. JUCE's reader recurses once per level. */
inline constexpr int maximumDepth = 256;

/** Removes every carriage return, line feed and tab, then, ignoring case, turns "<p>" into "<p></p>" and
    "<br>" and "<br/>" into "<br></br>", and removes "</p>" and "</br>", so that paragraphs and breaks are
    empty elements beside the text that follows them. One pass over the text. */
juce::String prepare (const juce::String& text);

/** Why markup is refused before it reaches the XML reader; none for markup that may be parsed. */
enum class Refusal
{
    none,
    tooDeep,        ///< elements nested deeper than maximumDepth
    declaresEntities ///< a DOCTYPE with an internal subset ("[" … "]"), which JUCE expands without limit
};

/** Scans prepared markup once for what the XML reader must never see. */
Refusal scan (const juce::String& prepared);

/** The document element of prepared markup, or null when it is refused by scan or is not well-formed XML.
    A text of spaces only between elements inside the document element is kept as one space (JUCE's reader
    drops it, which would join the words and links on both sides). */
std::unique_ptr<juce::XmlElement> parse (const juce::String& prepared);
} // namespace HtmlMarkup
} // namespace Tandrel
