#include <SvgViews/core/UnclosedMarkup.h>

#include <algorithm>
#include <string_view>

namespace Tandrel
{
namespace
{
/** The ASCII delimiters are single bytes in UTF-8 and never part of a longer sequence, so the text is
    scanned as bytes. */
class Scanner
{
public:
    explicit Scanner (std::string_view t) : text (t), lastSemicolon (t.rfind (';')) {}

    juce::String run()
    {
        while (at < text.size())
        {
            if (text[at] == '&')
            {
                if (! entityCloses())
                    return problem ("an '&' that no ';' follows");
                ++at;
            }
            else if (text[at] == '<')
            {
                if (const auto open = markupAt(); open.isNotEmpty())
                    return open;
            }
            else
            {
                ++at;
            }
        }
        return {};
    }

private:
    bool entityCloses() const { return lastSemicolon != std::string_view::npos && lastSemicolon > at; }

    juce::String problem (const char* what) const
    {
        const auto line = 1 + std::count (text.begin(), text.begin() + static_cast<std::ptrdiff_t> (at), '\n');
        return juce::String (what) + " (line " + juce::String (line) + ")";
    }

    bool startsWith (std::string_view s) const { return text.substr (at, s.size()) == s; }

    /** Moves past the end text searched from the current place; false when it never comes. */
    bool skipPast (std::string_view end, std::size_t from)
    {
        const auto found = text.find (end, at + from);
        if (found == std::string_view::npos)
            return false;
        at = found + end.size();
        return true;
    }

    /** Whether character data comes next, after white space and comments. JUCE's reader skips those and
        the instruction as white space, finds text, goes back to where the skipping began to read it as text,
        stops at the instruction at once and starts over: for ever. */
    bool textFollows() const
    {
        auto p = at;
        while (p < text.size())
        {
            const auto c = text[p];
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r')
            {
                ++p;
                continue;
            }
            // A further instruction answers for what follows it.
            const auto rest = text.substr (p);
            if (rest.substr (0, 4) != "<!--")
                return c != '<';
            const auto end = rest.find ("-->", 4);
            if (end == std::string_view::npos)
                return false; // reported as never closed when the scan gets there
            p += end + 3;
        }
        return false;
    }

    /** The markup at '<': skipped whole, or what is left open. */
    juce::String markupAt()
    {
        if (startsWith ("<!--"))
            return skipPast ("-->", 4) ? juce::String() : problem ("a comment that is never closed");
        if (startsWith ("<![CDATA["))
            return skipPast ("]]>", 9) ? juce::String() : problem ("a CDATA section that is never closed");
        if (startsWith ("<?"))
        {
            const auto start = at;
            if (! skipPast ("?>", 2))
                return problem ("a processing instruction that is never closed");
            if (textFollows())
            {
                at = start;
                return problem ("a processing instruction followed by text");
            }
            return {};
        }
        if (startsWith ("<!"))
            return declaration();
        return tag();
    }

    /** A start, end or empty-element tag: quoted values may hold '<' and '>', and their '&'s must close. */
    juce::String tag()
    {
        const auto start = at;
        for (++at; at < text.size(); ++at)
        {
            const auto c = text[at];
            if (c == '>')
            {
                ++at;
                return {};
            }
            if (c == '"' || c == '\'')
            {
                for (++at; at < text.size() && text[at] != c; ++at)
                    if (text[at] == '&' && ! entityCloses())
                        return problem ("an '&' that no ';' follows");
                if (at == text.size())
                    break;
            }
        }
        at = start;
        return problem ("a tag that is never closed");
    }

    /** A declaration such as <!DOCTYPE ...>, whose internal subset nests further declarations. */
    juce::String declaration()
    {
        const auto start = at;
        int depth = 0;
        for (; at < text.size(); ++at)
        {
            const auto c = text[at];
            if (depth > 0 && startsWith ("<!--"))
            {
                if (! skipPast ("-->", 4))
                    return problem ("a comment that is never closed");
                --at;
            }
            else if (c == '"' || c == '\'')
            {
                const auto close = text.find (c, at + 1);
                if (close == std::string_view::npos)
                    break;
                at = close;
            }
            else if (c == '<')
            {
                ++depth;
            }
            else if (c == '>' && --depth == 0)
            {
                ++at;
                return {};
            }
        }
        at = start;
        return problem ("a declaration that is never closed");
    }

    std::string_view text;
    std::size_t lastSemicolon;
    std::size_t at = 0;
};
} // namespace

juce::String findUnclosedMarkup (const juce::String& text)
{
    return Scanner (std::string_view (text.toRawUTF8())).run();
}
} // namespace Tandrel
