/*
 * Turns JSON text into juce::var trees in up to two passes. parseJsonText first rejects text that
 * is nested too deeply or is not UTF-8, then lets readFast convert it recursively through convert,
 * convertArray and convertObject. A false from any of these means "give up", not "bad JSON": it
 * unwinds to parseJsonText, which hands the same text to JUCE's parser, and that parser's outcome
 * is the one reported. The identifier cache is passed down the whole recursion, so a member name
 * is made into a juce::Identifier once and then looked up.
 */
#include <CoreLib/json/ParseJson.h>
#include <CoreLib/text/Utf8Text.h>

#include <simdjson.h>

#include <charconv>
#include <cstring>
#include <string_view>

namespace Tandrel
{
namespace ondemand = simdjson::ondemand;

namespace
{
bool convert (ondemand::value value, juce::var& out, IdentifierCache& cache, int depth);

// "-"? 1..19 digits, no leading zero but "0" itself; the literal ends at whitespace or a structural
// character (simdjson hands the token with trailing whitespace).
bool readIntegerLiteral (std::string_view token, juce::var& out)
{
    while (! token.empty() && std::strchr (" \t\r\n", token.back()) != nullptr)
        token.remove_suffix (1);

    std::string_view digits = token;
    if (! digits.empty() && digits.front() == '-')
        digits.remove_prefix (1);
    // 19 digits is the length of the largest int64 value. A longer literal, or one with a leading
    // zero such as "01", is left to the caller's other path.
    if (digits.empty() || digits.size() > 19 || (digits.size() > 1 && digits.front() == '0'))
        return false;
    for (char c : digits)
        if (c < '0' || c > '9')
            return false;

    int64_t value = 0;
    // Parses the token with its sign, so the smallest int64 value is read too. A 19-digit literal
    // can still be out of range, as 9999999999999999999 is, and then gives false.
    const auto [end, error] = std::from_chars (token.data(), token.data() + token.size(), value);
    if (error != std::errc() || end != token.data() + token.size())
        return false;

    // Picks the narrower type when the value fits: 2147483647 becomes an int, 2147483648 an int64.
    if (value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max())
        out = static_cast<int> (value);
    else
        out = static_cast<juce::int64> (value);
    return true;
}

bool convertArray (ondemand::array array, juce::var& out, IdentifierCache& cache, int depth)
{
    // Counting ahead lets the storage be sized once, so the references handed to convert stay
    // valid during the loop. The reset puts the cursor back on the first element, since an
    // on-demand array is read in one forward pass.
    size_t count = 0;
    if (array.count_elements().get (count))
        return false;
    if (array.reset().error())
        return false;

    juce::Array<juce::var> elements;
    elements.resize (static_cast<int> (count));
    int index = 0;
    for (auto element : array)
    {
        ondemand::value v;
        if (element.get (v) || index >= elements.size())
            return false;
        if (! convert (v, elements.getReference (index++), cache, depth + 1))
            return false;
    }
    // Fewer elements than counted would leave void entries at the end, so a mismatch gives up as
    // well.
    if (index != elements.size())
        return false;
    out = std::move (elements);
    return true;
}

bool convertObject (ondemand::object object, juce::var& out, IdentifierCache& cache, int depth)
{
    juce::DynamicObject::Ptr result (new juce::DynamicObject());
    auto& properties = result->getProperties();
    for (auto field : object)
    {
        std::string_view key;
        if (field.unescaped_key().get (key))
            return false;

        // The key is copied into a std::string because the view belongs to the parser. Each
        // distinct name is converted to an identifier on its first use, and later objects with the
        // same name find it here.
        auto found = cache.find (std::string (key));
        if (found == cache.end())
        {
            if (key.empty())
                return false; // JUCE cannot name an empty member; let its parser decide
            found = cache.emplace (std::string (key), juce::Identifier (juce::String::fromUTF8 (key.data(), (int) key.size()))).first;
        }

        ondemand::value v;
        if (field.value().get (v))
            return false;
        // A repeated member keeps its first place and takes its last value: {"a":1,"b":2,"a":3}
        // ends with a = 3 followed by b = 2.
        properties.set (found->second, juce::var());
        juce::var converted;
        if (! convert (v, converted, cache, depth + 1))
            return false;
        properties.set (found->second, std::move (converted));
    }
    out = juce::var (result.get());
    return true;
}

bool convert (ondemand::value value, juce::var& out, IdentifierCache& cache, int depth)
{
    // The outermost container has depth 1 and scalars count as a level too. A number inside the
    // 1024th bracket therefore arrives with depth 1025 and sends the text to JUCE's parser,
    // although its nesting is still accepted.
    if (depth > maxJsonDepth)
        return false;

    // Looking at the raw token does not consume the value, so its first character can select the
    // typed getter that is called afterwards.
    std::string_view token = value.raw_json_token();
    if (token.empty())
        return false;

    switch (token.front())
    {
        case '"':
        {
            std::string_view text;
            if (value.get_string().get (text))
                return false;
            out = juce::String::fromUTF8 (text.data(), static_cast<int> (text.size()));
            return true;
        }
        case 't':
        case 'f':
        {
            bool b = false;
            if (value.get_bool().get (b))
                return false;
            out = b;
            return true;
        }
        case 'n':
            out = juce::var(); // the letters after "n" are not checked
            return true;
        case '[':
        {
            ondemand::array array;
            if (value.get_array().get (array))
                return false;
            return convertArray (array, out, cache, depth);
        }
        case '{':
        {
            ondemand::object object;
            if (value.get_object().get (object))
                return false;
            return convertObject (object, out, cache, depth);
        }
        default:
            break;
    }

    if (token.front() == '-' || (token.front() >= '0' && token.front() <= '9'))
    {
        // The integer reading comes first so that 5 stays an int and large int64 values keep all
        // their digits. What it refuses, such as 5.0, 1e3 or a 20-digit number, is read as a
        // double.
        if (readIntegerLiteral (token, out))
            return true;
        double d = 0;
        if (value.get_double().get (d))
            return false;
        out = d;
        return true;
    }
    return false;
}

// The fast reader: false when it gives up.
bool readFast (const char* utf8, size_t length, juce::var& output, IdentifierCache& cache)
{
    size_t start = 0;
    while (start < length && std::strchr (" \t\r\n", utf8[start]) != nullptr)
        ++start;
    // A document whose root is a bare string, number or literal is not tried here and goes to
    // JUCE's parser.
    if (start == length || (utf8[start] != '[' && utf8[start] != '{'))
        return false;

    try
    {
        // simdjson reads in blocks past the end of the text, so it needs a padded copy. The buffer
        // and the parser must outlive the conversion, because the values and string views refer to
        // them.
        simdjson::padded_string buffer (utf8, length);
        ondemand::parser parser;
        if (parser.allocate (length, maxJsonDepth + 1))
            return false;

        ondemand::document document;
        if (parser.iterate (buffer).get (document))
            return false;

        if (utf8[start] == '[')
        {
            ondemand::array array;
            if (document.get_array().get (array))
                return false;
            return convertArray (array, output, cache, 1);
        }
        ondemand::object object;
        if (document.get_object().get (object))
            return false;
        return convertObject (object, output, cache, 1);
    }
    catch (...)
    {
        return false; // out of memory
    }
}

// The deepest nesting of brackets outside strings, counted up to limit + 1.
int nestingDepth (const char* utf8, size_t length, int limit)
{
    // Strings in double or single quotes, as JUCE's parser reads them.
    int depth = 0, deepest = 0;
    // Holds the quote character that opened the current string, or 0 outside strings. Only the
    // same character closes it, so ["a'["] has depth 1.
    char quote = 0;
    for (size_t i = 0; i < length; ++i)
    {
        // Comparing single bytes is enough: the bytes of a multi-byte UTF-8 character are all 0x80
        // or above and cannot equal a bracket, quote or backslash.
        const char c = utf8[i];
        if (quote != 0)
        {
            // Skips the escaped character, so that \" does not end the string.
            if (c == '\\')
                ++i;
            else if (c == quote)
                quote = 0;
        }
        else if (c == '"' || c == '\'')
            quote = c;
        else if (c == '[' || c == '{')
        {
            // The scan ends once the limit is passed, so the result is at most limit + 1, which is
            // all that the caller compares.
            deepest = std::max (deepest, ++depth);
            if (deepest > limit)
                break;
        }
        else if (c == ']' || c == '}')
            --depth;
    }
    return deepest;
}
} // namespace

bool isNestedTooDeeply (const char* utf8, size_t length)
{
    return utf8 != nullptr && nestingDepth (utf8, length, maxJsonDepth) > maxJsonDepth;
}

bool isNestedTooDeeply (const juce::String& text)
{
    const char* utf8 = text.toRawUTF8();
    return isNestedTooDeeply (utf8, std::strlen (utf8));
}

juce::var parseJsonText (juce::var& output, const char* utf8, size_t length, IdentifierCache& cache, juce::Result* result)
{
    auto outcome = juce::Result::ok();
    // Void doubles as the sign that no reader has delivered a value yet, so whatever the caller
    // left in the output must go first.
    output = juce::var();
    if (utf8 == nullptr)
        length = 0;

    // Deeper text fails here: neither reader is given it (JUCE's parser recurses without a limit).
    if (length > 0 && isNestedTooDeeply (utf8, length))
    {
        outcome = juce::Result::fail ("JSON text is nested deeper than " + juce::String (maxJsonDepth) + " levels");
    }
    // JSON is UTF-8; JUCE's parser decodes without a bound and reads past a malformed sequence at the end.
    else if (length > 0 && ! isValidUtf8 (std::string_view (utf8, length)))
    {
        outcome = juce::Result::fail ("JSON text is not valid UTF-8");
    }
    else
    {
        if (length > 0 && ! readFast (utf8, length, output, cache))
            output = juce::var();

        // Reached with a void output after the fast reader gave up, and also for null or empty
        // text, which skips that reader.
        if (output.isVoid())
        {
            outcome = juce::JSON::parse (juce::String::fromUTF8 (utf8 != nullptr ? utf8 : "", static_cast<int> (length)), output);
            if (outcome.failed())
                output = juce::var();
        }
    }

    if (result != nullptr)
        *result = outcome;
    return output;
}

juce::var parseJson (const juce::String& text, juce::Result* result)
{
    // This cache lasts for one call. A caller with many similar texts can pass its own to
    // parseJsonText and share the identifiers between them.
    IdentifierCache cache (101);
    juce::var output;
    const char* utf8 = text.toRawUTF8();
    return parseJsonText (output, utf8, std::strlen (utf8), cache, result);
}
} // namespace Tandrel
