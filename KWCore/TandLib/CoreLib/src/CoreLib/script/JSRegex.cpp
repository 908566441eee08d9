/*
 * Replaces every regex match in a text and offers this to scripts as a method. replace copies the
 * text between matches unchanged and lets expand write each replacement; previousEnd marks how far
 * the text has been copied. The script method runs inside guardNative, so an error from the regex
 * library reaches the script engine as a juce::String.
 */
#include <CoreLib/script/JSRegex.h>
#include <CoreLib/script/NativeArguments.h>
#include <CoreLib/script/ScriptEngine.h>

#include <regex>

namespace Tandrel
{
namespace
{
bool isDigit (char c) { return c >= '0' && c <= '9'; }

void appendGroup (std::string& out, const std::smatch& match, size_t group)
{
    // A group number the pattern does not have adds nothing, and neither does a group that took no
    // part in the match.
    if (group < match.size())
        out += match[group].str();
}

// The replacement with the "$" table expanded for one match.
void expand (std::string& out, const std::string& replacement, const std::smatch& match,
             std::string::const_iterator previousEnd, std::string::const_iterator textEnd)
{
    for (size_t i = 0; i < replacement.size(); ++i)
    {
        const char c = replacement[i];
        // A "$" as the last character stands for itself.
        if (c != '$' || i + 1 >= replacement.size())
        {
            out += c;
            continue;
        }

        const char next = replacement[i + 1];
        if (next == '$')
        {
            out += '$';
            ++i;
        }
        else if (next == '&')
        {
            out += match[0].str();
            ++i;
        }
        else if (next == '`')
        {
            // The text before the match starts at the end of the previous match, not at the start
            // of the whole text. Replacing X in "aXbX" with "[$`]" gives "a[a]b[b]".
            out.append (previousEnd, match[0].first);
            ++i;
        }
        else if (next == '\'')
        {
            out.append (match[0].second, textEnd);
            ++i;
        }
        else if (isDigit (next) && i + 2 < replacement.size() && isDigit (replacement[i + 2]))
        {
            // Two digits are always read as one group number: with a single group, "$10" adds
            // nothing rather than group 1 followed by "0". "$01" is group 1.
            const size_t group = static_cast<size_t> ((next - '0') * 10 + (replacement[i + 2] - '0'));
            // There is no group zero in this syntax, so "$00" is copied as its three characters.
            if (group == 0)
                out.append (replacement, i, 3);
            else
                appendGroup (out, match, group);
            i += 2;
        }
        else if (isDigit (next))
        {
            if (next == '0')
                out.append ("$0");
            else
                appendGroup (out, match, static_cast<size_t> (next - '0'));
            ++i;
        }
        else
        {
            // An unknown "$" sequence keeps the "$"; the next round handles the character after
            // it.
            out += c;
        }
    }
}
} // namespace

std::string JSRegex::replace (const std::string& text, const std::string& pattern, const std::string& replacement)
{
    const std::regex expression (pattern, std::regex::ECMAScript);
    std::string out;
    auto previousEnd = text.cbegin();
    // The iterator moves on after an empty match, so the loop ends: "x*" on "ab" with "-" gives
    // "-a-b-".
    for (std::sregex_iterator it (text.cbegin(), text.cend(), expression), end; it != end; ++it)
    {
        const auto& match = *it;
        out.append (previousEnd, match[0].first);
        expand (out, replacement, match, previousEnd, text.cend());
        previousEnd = match[0].second;
    }
    // Copies the rest, which is the whole text when nothing matched.
    out.append (previousEnd, text.cend());
    return out;
}

JSRegex::JSRegex()
{
    setMethod ("replace", [] (const juce::var::NativeFunctionArgs& a) -> juce::var {
        return guardNative ("Regex.replace", [&] {
            const auto text = argument (a, 0).toString().toStdString();
            const auto pattern = argument (a, 1).toString().toStdString();
            const auto replacement = argument (a, 2).toString().toStdString();
            return juce::var (juce::String::fromUTF8 (replace (text, pattern, replacement).c_str()));
        });
    });
}

void JSRegex::registerWith (ScriptEngine& engine)
{
    engine.registerNativeObject ("Regex", new JSRegex());
}
} // namespace Tandrel
