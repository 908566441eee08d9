/*
 * Puts rich-text markup through HtmlMarkup's preparation, scan and parse, and turns what goes
 * wrong into messages. The order matters: markup that is refused or does not parse ends the lint
 * early, as there is no tree to look at. Unknown entities are gathered before parsing, so they are
 * reported even when the parse then fails. The last step walks the tree for tags and links, and
 * reports each tag once and the links as a count.
 */
#include <SvgLint/MarkupLint.h>
#include <SvgViews/text/HtmlMarkup.h>

#include <functional>

namespace Tandrel::Lint
{
namespace
{
/** Every "&name;" of the text whose name is not one of XML's five. */
juce::StringArray unknownNamedEntities (const juce::String& text)
{
    static const juce::StringArray known { "amp", "lt", "gt", "quot", "apos" };
    juce::StringArray found;
    // Resumes right after the "&", not after the ";". In "&a &foo;" the first candidate is "a
    // &foo", which the character test drops, and the second "&" still finds "foo".
    for (int start = text.indexOfChar ('&'); start >= 0; start = text.indexOfChar (start + 1, '&'))
    {
        const auto end = text.indexOfChar (start + 1, ';');
        // Without a ";" after this "&" there is none after a later one either.
        if (end < 0)
            break;
        const auto name = text.substring (start + 1, end);
        // The letter test leaves out numeric entities such as "&#160;".
        if (name.isNotEmpty() && juce::CharacterFunctions::isLetter (name[0])
            && name.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789") && ! known.contains (name))
            found.addIfNotAlreadyThere (name);
    }
    return found;
}
} // namespace

juce::StringArray lintMarkup (const juce::String& text)
{
    juce::StringArray messages;
    const auto prepared = HtmlMarkup::prepare (text);
    switch (HtmlMarkup::scan (prepared))
    {
        case HtmlMarkup::Refusal::tooDeep:
            messages.add ("elements are nested deeper than " + juce::String (HtmlMarkup::maximumDepth)
                          + " levels: the view refuses the markup");
            return messages;
        case HtmlMarkup::Refusal::declaresEntities:
            messages.add ("a DOCTYPE declares entities: the view refuses the markup");
            return messages;
        case HtmlMarkup::Refusal::none:
            break;
    }
    // Reads the text as given, not the prepared one, so the names are those in the resource.
    for (const auto& name : unknownNamedEntities (text))
        messages.add ("the entity &" + name + "; shows as its name: only &amp; &lt; &gt; &quot; &apos; and numeric "
                      "entities (such as &#160;) are read");
    const auto root = HtmlMarkup::parse (prepared);
    if (root == nullptr)
    {
        // HtmlMarkup::parse only returns null, so the text is parsed again for its error message;
        // getLastParseError has one only after getDocumentElement has run.
        juce::XmlDocument reader (prepared);
        juce::ignoreUnused (reader.getDocumentElement());
        messages.add ("the markup does not parse"
                      + (reader.getLastParseError().isNotEmpty() ? ": " + reader.getLastParseError() : juce::String()));
        return messages;
    }

    juce::StringArray upperCaseTags;
    int linksWithoutWebAddress = 0;
    std::function<void (const juce::XmlElement&)> walk = [&] (const juce::XmlElement& element) {
        if (element.isTextElement())
            return;
        const auto tag = element.getTagName();
        // "p" and "br" are accepted in any case, so <BR> passes while <B> is collected.
        if (tag != tag.toLowerCase() && ! tag.equalsIgnoreCase ("p") && ! tag.equalsIgnoreCase ("br"))
            upperCaseTags.addIfNotAlreadyThere (tag);
        if (tag == "a")
        {
            // A link without an href yields an empty string here and is counted too.
            const auto href = element.getStringAttribute ("href");
            if (! href.startsWithIgnoreCase ("http://") && ! href.startsWithIgnoreCase ("https://"))
                ++linksWithoutWebAddress;
        }
        for (const auto* child : element.getChildIterator())
            walk (*child);
    };
    walk (*root);
    for (const auto& tag : upperCaseTags)
        messages.add ("the tag <" + tag + "> is not recognised (elements are lower case) and shows its text unstyled");
    if (linksWithoutWebAddress > 0)
        messages.add (juce::String (linksWithoutWebAddress) + " link(s) without an http or https href, which open nothing");
    return messages;
}
} // namespace Tandrel::Lint
