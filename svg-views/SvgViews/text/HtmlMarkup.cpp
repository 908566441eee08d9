#include <SvgViews/text/HtmlMarkup.h>

#include <string>
#include <string_view>

namespace Tandrel::HtmlMarkup
{
namespace
{
bool startsWithNoCase (std::string_view text, size_t at, std::string_view prefix)
{
    if (text.size() - at < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
    {
        auto c = text[at + i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char> (c - 'A' + 'a');
        if (c != prefix[i])
            return false;
    }
    return true;
}

/** The position after the first occurrence of the end text from at on, or npos. */
size_t skipPast (std::string_view text, size_t at, std::string_view end)
{
    const auto found = text.find (end, at);
    return found == std::string_view::npos ? found : found + end.size();
}

/** The position after the ">" that closes the tag starting at at; quoted values may hold ">". */
size_t skipTag (std::string_view text, size_t at)
{
    char quote = 0;
    for (auto i = at + 1; i < text.size(); ++i)
    {
        const auto c = text[i];
        if (quote != 0)
        {
            if (c == quote)
                quote = 0;
        }
        else if (c == '"' || c == '\'')
        {
            quote = c;
        }
        else if (c == '>')
        {
            return i + 1;
        }
    }
    return std::string_view::npos;
}

size_t skipWhiteSpace (std::string_view text, size_t at)
{
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\r' || text[at] == '\n'))
        ++at;
    return at;
}

/** The end of the markup (tag, comment, CDATA section, processing instruction or declaration) that starts
    with the "<" at at, or npos when it is not closed; step is +1 for an opening tag, -1 for a closing one and
    0 for anything else. */
size_t skipMarkup (std::string_view text, size_t at, int& step)
{
    step = 0;
    if (text.compare (at, 4, "<!--") == 0)
        return skipPast (text, at + 4, "-->");
    if (text.compare (at, 9, "<![CDATA[") == 0)
        return skipPast (text, at + 9, "]]>");
    if (text.compare (at, 2, "<?") == 0)
        return skipPast (text, at + 2, "?>");
    const auto end = skipTag (text, at);
    if (end == std::string_view::npos || text[at + 1] == '!')
        return end;
    if (text[at + 1] == '/')
        step = -1;
    else if (text[end - 2] != '/')
        step = 1;
    return end;
}

/** The DOCTYPE at the start of the document (after an XML declaration) as JUCE's reader delimits it, by
    counting "<" and ">": refused when it holds an internal subset. */
bool declaresEntities (std::string_view text)
{
    auto at = skipWhiteSpace (text, 0);
    if (text.substr (at, 5) == "<?xml")
    {
        at = skipPast (text, at, "?>");
        if (at == std::string_view::npos)
            return false; // the reader refuses the header itself
        at = skipWhiteSpace (text, at);
    }
    if (text.substr (at, 9) != "<!DOCTYPE")
        return false;
    int open = 1;
    for (at += 9; at < text.size() && open > 0; ++at)
    {
        if (text[at] == '[')
            return true;
        if (text[at] == '<')
            ++open;
        else if (text[at] == '>')
            --open;
    }
    return false;
}
/** JUCE's reader skips white space before every tag whatever its settings, so a text of spaces only
    between two elements would vanish and join the words (and links) on both sides. Inside the document
    element such a text becomes one character reference for a space, which the reader keeps. */
std::string keepSpacesBetweenElements (std::string_view text)
{
    std::string result;
    result.reserve (text.size());
    int depth = 0;
    size_t at = 0;
    while (at < text.size())
    {
        if (text[at] != '<')
        {
            auto end = text.find ('<', at);
            if (end == std::string_view::npos)
                end = text.size();
            const auto gap = text.substr (at, end - at);
            if (depth > 0 && end < text.size() && gap.find_first_not_of (' ') == std::string_view::npos)
                result += "&#32;";
            else
                result += gap;
            at = end;
            continue;
        }

        int step = 0;
        auto end = skipMarkup (text, at, step);
        depth += step;
        if (end == std::string_view::npos)
            end = text.size();
        result += text.substr (at, end - at);
        at = end;
    }
    return result;
}
} // namespace

juce::String prepare (const juce::String& text)
{
    const std::string_view source (text.toRawUTF8(), text.getNumBytesAsUTF8());

    std::string flat;
    flat.reserve (source.size());
    for (const auto c : source)
        if (c != '\r' && c != '\n' && c != '\t')
            flat.push_back (c);

    std::string result;
    result.reserve (flat.size() + flat.size() / 8);
    const std::string_view in (flat);
    for (size_t i = 0; i < in.size();)
    {
        if (in[i] == '<')
        {
            if (startsWithNoCase (in, i, "</p>"))
            {
                i += 4;
                continue;
            }
            if (startsWithNoCase (in, i, "</br>"))
            {
                i += 5;
                continue;
            }
            if (startsWithNoCase (in, i, "<p>"))
            {
                result += "<p></p>";
                i += 3;
                continue;
            }
            if (startsWithNoCase (in, i, "<br>") || startsWithNoCase (in, i, "<br/>"))
            {
                result += "<br></br>";
                i += in[i + 3] == '>' ? 4 : 5;
                continue;
            }
        }
        result.push_back (in[i++]);
    }
    return juce::String::fromUTF8 (result.data(), static_cast<int> (result.size()));
}

Refusal scan (const juce::String& prepared)
{
    const std::string_view text (prepared.toRawUTF8(), prepared.getNumBytesAsUTF8());
    if (declaresEntities (text))
        return Refusal::declaresEntities;

    int depth = 0;
    for (size_t at = text.find ('<'); at != std::string_view::npos; at = text.find ('<', at))
    {
        int step = 0;
        at = skipMarkup (text, at, step);
        depth += step;
        if (depth > maximumDepth)
            return Refusal::tooDeep;
        if (at == std::string_view::npos)
            break; // unterminated: the reader refuses it without going deeper
    }
    return Refusal::none;
}

std::unique_ptr<juce::XmlElement> parse (const juce::String& prepared)
{
    if (scan (prepared) != Refusal::none)
        return {};
    const std::string_view text (prepared.toRawUTF8(), prepared.getNumBytesAsUTF8());
    const auto kept = keepSpacesBetweenElements (text);
    juce::XmlDocument document (juce::String::fromUTF8 (kept.data(), static_cast<int> (kept.size())));
    document.setEmptyTextElementsIgnored (false);
    return document.getDocumentElement();
}
} // namespace Tandrel::HtmlMarkup
