// The element-id grammar of SVGManager: names, tokens, values, escapes and the collecting walks.
#include <SvgViews/core/IdObserver.h>
#include <SvgViews/core/PropertyIds.h>
#include <SvgViews/core/SVGManager.h>

#include <algorithm>
#include <charconv>
#include <limits>
#include <optional>
#include <string>

namespace Tandrel
{
namespace
{
// Reads element ids of the form name::key:value::key:value:value into a decoded name and
// properties on a ValueTree. parseIdObserved cuts the id while it is still encoded and decodes the
// name and each value afterwards, so a colon written as an escape stays part of the text. Values
// become numbers, booleans, strings or arrays of these. The collecting walks run parseId over an
// XML tree to find the elements that carry a given property.
const WideText tokenSeparator = u"::";

// No plus sign and no exponent, so +5 and 1e5 stay text.
bool isNumberCharacter (char16_t c)
{
    return c == u'.' || c == u'-' || (c >= u'0' && c <= u'9');
}

// Hexadecimal digits in order, anything else skipped; only 16 bits count (an escape holds at most four).
char16_t hexCode (const WideText& text, size_t start, size_t end)
{
    juce::uint32 code = 0;
    for (size_t i = start; i < end; ++i)
    {
        const auto hex = juce::CharacterFunctions::getHexDigitValue (static_cast<juce::juce_wchar> (text[i]));
        if (hex >= 0)
            code = (code << 4) | static_cast<juce::uint32> (hex);
    }
    return static_cast<char16_t> (code & 0xffffu);
}

size_t lastUnderscoreBefore (const WideText& text, size_t end)
{
    for (size_t i = end; i-- > 0;)
        if (text[i] == u'_')
            return i;
    return WideText::npos;
}

// Only the number characters reach here, so the text is ASCII. std::from_chars ignores the locale.
std::optional<juce::var> parseNumber (const WideText& text)
{
    const std::string ascii (text.begin(), text.end());
    const auto* first = ascii.data();
    const auto* last = first + ascii.size();

    // from_chars reads the number at the start and ignores what follows it, so 1.2.3 gives 1.2. A
    // lone dot fails and stays text.
    if (ascii.find ('.') != std::string::npos)
    {
        double d = 0.0;
        if (std::from_chars (first, last, d).ec == std::errc())
            return juce::var (d);
        return std::nullopt;
    }
    if (ascii == "-")
        return std::nullopt;

    long long n = 0;
    if (std::from_chars (first, last, n).ec != std::errc())
        return std::nullopt;
    // An int where it fits, otherwise an int64: 2147483648 is the first positive value stored as
    // the latter. Digits beyond 64 bits have already failed above and stay text.
    if (n >= std::numeric_limits<int>::min() && n <= std::numeric_limits<int>::max())
        return juce::var (static_cast<int> (n));
    return juce::var (static_cast<juce::int64> (n));
}

// The text, ASCII-lower-cased, agrees with the start of the word and is not longer than it.
bool startsWord (const WideText& text, const char* word)
{
    const auto length = std::char_traits<char>::length (word);
    if (text.size() > length)
        return false;
    for (size_t i = 0; i < text.size(); ++i)
    {
        auto c = text[i];
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t> (c - u'A' + u'a');
        if (c != static_cast<char16_t> (word[i]))
            return false;
    }
    return true;
}

// Visits the element and then its descendants in document order. A property with an empty value
// counts too, and duplicates stay in the list.
void collectIds (const juce::XmlElement& element, const juce::Identifier& property, bool parsedNames,
                 juce::StringArray& result)
{
    const auto id = element.getStringAttribute (Ids::id);
    if (id.isNotEmpty())
    {
        // A fresh tree for each element keeps the properties of one id from counting for the next.
        juce::ValueTree tree (Ids::svgProperties);
        const auto name = SVGManager::parseId (id, tree, nullptr);
        if (tree.hasProperty (property))
            result.add (parsedNames ? name : id);
    }
    for (auto* child : element.getChildIterator())
        collectIds (*child, property, parsedNames, result);
}
} // namespace

static WideText decode (const WideText& input, IdObserver* observer)
{
    WideText text = input;
    auto c = lastUnderscoreBefore (text, text.size());
    if (c == WideText::npos)
        return text;

    // Scanned from the right, so a decoded character is never read again; c is the nearest '_' to the
    // right of the scan that is still undecided.
    for (auto i = static_cast<long long> (c) - 1; i >= 0;)
    {
        const auto at = static_cast<size_t> (i);
        const bool underscoreAfter = (at + 3 < text.size() && text[at + 3] == u'_')
                                  || (at + 5 < text.size() && text[at + 5] == u'_');
        // In A_x20_B the scan reaches the x at index 2 with c at 5; hexCode reads the 20 between
        // them, and the five characters of the escape become one space.
        if (text[at] == u'x' && at >= 1 && text[at - 1] == u'_' && underscoreAfter)
        {
            const auto code = hexCode (text, at + 1, c);
            if (observer != nullptr)
                observer->escape (code);
            // Removes both underscores and all between them. Code 0 puts nothing back, so a_x00_b
            // becomes ab.
            text.erase (at - 1, c - (at - 1) + 1);
            if (code != 0)
                text.insert (text.begin() + static_cast<long> (at - 1), code);
            // The opening underscore went with the escape, so the search goes on to the left of
            // it.
            c = lastUnderscoreBefore (text, at - 1);
            if (c == WideText::npos)
                return text;
            i = static_cast<long long> (c) - 1;
            continue;
        }
        // Another underscore settles that the one at c closes no escape. That one becomes a space,
        // and the new one is now undecided.
        if (text[at] == u'_')
        {
            text[c] = u' ';
            c = at;
        }
        --i;
    }
    text[c] = u' ';
    return text;
}

WideText SVGManager::decodeIllustratorName (const WideText& text)
{
    return decode (text, nullptr);
}

juce::String SVGManager::decodeIllustratorName (const juce::String& text)
{
    return fromWideText (decodeIllustratorName (toWideText (text)));
}

// For a::b::c it returns a and leaves b::c. Without a separator the whole text is returned and
// also left in place, so a loop has to test for the separator itself.
WideText SVGManager::popToken (WideText& text, const WideText& separator)
{
    const auto at = text.find (separator);
    if (at == WideText::npos || separator.empty())
        return text;
    auto token = text.substr (0, at);
    text.erase (0, at + separator.size());
    return token;
}

std::vector<WideText> SVGManager::splitValues (const WideText& text, char16_t separator)
{
    // Like reading delimited items from a stream: an item ends at a separator (which may leave it empty) or
    // at the end of the text, and reading at the very end gives no further item.
    std::vector<WideText> pieces;
    size_t start = 0;
    // The text "a:" gives one piece, ":a" gives an empty piece and a, and an empty text gives
    // none.
    while (start < text.size())
    {
        const auto at = text.find (separator, start);
        if (at == WideText::npos)
        {
            pieces.push_back (text.substr (start));
            break;
        }
        pieces.push_back (text.substr (start, at - start));
        start = at + 1;
    }
    return pieces;
}

static juce::var parseValueObserved (const WideText& raw, IdObserver* observer)
{
    // Trimmed after decoding, which can leave spaces at the ends: _5_ decodes to 5 between two
    // spaces and becomes the number 5.
    const auto text = trimIdWhiteSpace (decode (raw, observer));
    // Both all_of and startsWord accept an empty text, so it has to be dealt with first.
    if (text.empty())
        return juce::String();

    if (std::all_of (text.begin(), text.end(), isNumberCharacter))
    {
        if (auto number = parseNumber (text))
            return *number;
        return fromWideText (text);
    }

    // Shortened words count: t, Y and TRUE give true, f and n give false. A text longer than the
    // word, such as none, stays a string.
    if (startsWord (text, "true") || startsWord (text, "yes"))
        return true;
    if (startsWord (text, "false") || startsWord (text, "no"))
        return false;
    return fromWideText (text);
}

juce::var SVGManager::parseValue (const WideText& text)
{
    return parseValueObserved (text, nullptr);
}

juce::String SVGManager::parseId (const juce::String& id, juce::ValueTree& tree,
                                  juce::ValueTree::Listener* listenerToExclude)
{
    return parseIdObserved (id, tree, listenerToExclude, nullptr);
}

// For Knob::size:12::range:0:1.5 it returns Knob and sets size to 12 and range to an array of 0
// and 1.5. A token without a colon sets nothing, a repeated key keeps its last value, and keys are
// taken as written, without decoding.
juce::String parseIdObserved (const juce::String& id, juce::ValueTree& tree,
                              juce::ValueTree::Listener* listenerToExclude, IdObserver* observer)
{
    auto text = toWideText (id);
    WideText namePart = text;

    if (text.find (tokenSeparator) != WideText::npos)
    {
        namePart = trimIdWhiteSpace (SVGManager::popToken (text, tokenSeparator));
        auto tokens = trimIdWhiteSpace (text);
        for (;;)
        {
            const auto end = tokens.find (tokenSeparator);
            const auto token = tokens.substr (0, end);
            const auto colon = token.find (u':');
            // A key must not be empty: juce::Identifier has no empty form. The document lint reports it.
            if (colon == 0 && observer != nullptr)
                observer->emptyKey (token);
            if (colon != WideText::npos && colon > 0)
            {
                const auto valuePart = token.substr (colon + 1);
                std::optional<juce::var> value;
                if (valuePart.find (u':') == WideText::npos)
                {
                    value = parseValueObserved (valuePart, observer);
                }
                else
                {
                    // A value such as "5:" contains a colon but gives one piece, so it becomes the
                    // number 5 and not an array.
                    const auto pieces = SVGManager::splitValues (valuePart, u':');
                    if (pieces.size() == 1)
                    {
                        value = parseValueObserved (pieces.front(), observer);
                    }
                    else if (pieces.size() > 1)
                    {
                        juce::Array<juce::var> values;
                        for (const auto& piece : pieces)
                            values.add (parseValueObserved (piece, observer));
                        value = juce::var (values);
                    }
                }
                if (value)
                    tree.setPropertyExcludingListener (listenerToExclude,
                                                       juce::Identifier (fromWideText (token.substr (0, colon))),
                                                       *value, nullptr);
            }
            if (end == WideText::npos)
                break;
            tokens.erase (0, end + tokenSeparator.size());
        }
    }

    auto name = trimIdWhiteSpace (namePart);
    // Cut before decoding: Knob:1 gives Knob, while A_x3A_B keeps its colon and gives A:B.
    name = name.substr (0, name.find (u':'));
    return fromWideText (decode (name, observer));
}

// Only the exact texts true and false are read as words. Everything else is converted to an
// integer, so the text 1 is true, while yes, 0.5 and a void value are false.
bool SVGManager::varToBool (const juce::var& value)
{
    if (value.isString())
    {
        if (value.toString() == "true")
            return true;
        if (value.toString() == "false")
            return false;
    }
    return static_cast<juce::int64> (value) != 0;
}

// NaN fails both comparisons and is returned unchanged.
float SVGManager::varToFloatClamped (const juce::var& value, float lower, float upper)
{
    const auto f = static_cast<float> (value);
    if (f < lower)
        return lower;
    if (f > upper)
        return upper;
    return f;
}

juce::StringArray SVGManager::collectGenreNames (const juce::XmlElement& element, bool parsedNames)
{
    juce::StringArray result;
    collectIds (element, Ids::genre, parsedNames, result);
    return result;
}

juce::StringArray SVGManager::collectClassIds (const juce::XmlElement& element, bool parsedNames)
{
    juce::StringArray result;
    collectIds (element, Ids::className, parsedNames, result);
    return result;
}

// The plain name replaces the full id on the component, so afterwards the properties are found
// only in the tree.
void SVGManager::applyIdToComponent (juce::Component& component, juce::ValueTree& tree,
                                     juce::ValueTree::Listener* listenerToExclude)
{
    component.setComponentID (parseId (component.getComponentID(), tree, listenerToExclude));
}
} // namespace Tandrel
