/*
 * Looks up values in a JSON tree by a path text, and strips comments and spare whitespace from
 * JSON text. get walks the path from left to right: '.' leads to childSegment, '[' straight to
 * directSegment, and the value found becomes the start for the next segment. After ".." the value
 * is searched in depth by descend or bracketRule, which collect matches in one list. A failed
 * juce::Result ends the walk. stripJsonComments stands apart and makes three passes over its text.
 */
#include <CoreLib/json/JSONPath.h>
#include <CoreLib/json/JsonNames.h>
#include <CoreLib/script/NativeArguments.h>

namespace Tandrel
{
namespace
{
const char* const pathWhitespace = " \t\r\n";

juce::String skipWhitespace (const juce::String& text)
{
    int i = 0;
    while (i < text.length() && juce::String (pathWhitespace).containsChar (text[i]))
        ++i;
    return text.substring (i);
}

juce::String stripQuotes (const juce::String& text)
{
    // The length test keeps a lone quote from counting as both ends.
    if (text.length() >= 2 && text.startsWithChar ('\'') && text.endsWithChar ('\''))
        return text.substring (1, text.length() - 1);
    return text;
}

void gather (juce::Array<juce::var>& gathered, const juce::var& value)
{
    // Equal values are kept once: "$..a" on {"a": 1, "b": {"a": 1}} gives [1].
    if (! gathered.contains (value))
        gathered.add (value);
}

// Goes depth first, with an object's own match before those below it: "a" on {"a": {"a": 2}}
// gathers {"a": 2}, then 2. An array passes the search on to its elements, plain values end the
// recursion, and an invalid name gathers nothing instead of failing.
void descend (juce::Array<juce::var>& gathered, const juce::var& value, const juce::String& name)
{
    if (auto* array = value.getArray())
    {
        for (const auto& element : *array)
            descend (gathered, element, name);
    }
    else if (auto* object = value.getDynamicObject())
    {
        if (name == "*")
        {
            for (const auto& property : object->getProperties())
            {
                gather (gathered, property.value);
                descend (gathered, property.value, "*");
            }
        }
        else if (isValidMemberName (name))
        {
            if (object->hasProperty (name))
                gather (gathered, object->getProperty (name));
            for (const auto& property : object->getProperties())
                descend (gathered, property.value, name);
        }
    }
}

// Returns false as soon as directSegment fails, which ends the whole search. An array applies the
// segment to itself and then searches its elements; an object passes the search on to its values:
// "0" on {"x": [1, 2]} gathers 1.
bool bracketRule (juce::Array<juce::var>& gathered, const juce::var& current, const juce::String& t, juce::Result& result)
{
    if (auto* array = current.getArray())
    {
        auto direct = JSONPath::directSegment (current, t, result);
        if (result.failed())
            return false;
        gather (gathered, direct);
        for (const auto& element : *array)
        {
            if (t == "*")
            {
                gather (gathered, element);
                descend (gathered, element, "*");
            }
            if (! bracketRule (gathered, element, t, result))
                return false;
        }
    }
    else if (auto* object = current.getDynamicObject())
    {
        for (const auto& property : object->getProperties())
        {
            if (t == "*")
                gather (gathered, property.value);
            if (! bracketRule (gathered, property.value, t, result))
                return false;
        }
    }
    return true;
}

// The segment after ".": a direct child, or a recursive descent after "..". Consumes its text.
juce::var childSegment (const juce::var& current, juce::String& rest, juce::Result& result)
{
    rest = skipWhitespace (rest);
    if (! rest.startsWithChar ('.'))
    {
        // The name ends before the next '.' or '[', which stays in rest for get to read.
        const int end = rest.indexOfAnyOf (".[");
        const auto name = (end < 0 ? rest : rest.substring (0, end)).trim();
        rest = end < 0 ? juce::String() : rest.substring (end);
        return JSONPath::directSegment (current, stripQuotes (name), result);
    }

    rest = skipWhitespace (rest.substring (1));
    juce::String name;
    if (rest.startsWithChar ('['))
    {
        const int close = rest.indexOfChar (']');
        name = close < 0 ? rest : rest.substring (0, close + 1);
    }
    else
    {
        const int end = rest.indexOfAnyOf (".]");
        name = end < 0 ? rest : rest.substring (0, end);
    }
    // Cut by the raw name, before it is trimmed below; a trimmed length would leave the name's
    // tail in rest.
    rest = rest.substring (name.length());

    juce::Array<juce::var> gathered;
    if (name.startsWithChar ('['))
    {
        const auto inner = name.substring (1, name.endsWithChar (']') ? name.length() - 1 : name.length());
        if (! bracketRule (gathered, current, stripQuotes (inner.trim()), result))
            return {};
    }
    else
    {
        descend (gathered, current, name.trim());
    }
    return juce::var (gathered);
}
} // namespace

// A missing property or an index past the end gives a void value without an error. A further
// segment applied to that void value does fail, as it is neither array nor object.
juce::var JSONPath::directSegment (const juce::var& value, const juce::String& segment, juce::Result& result)
{
    if (auto* array = value.getArray())
    {
        if (segment == "*")
            return value;
        if (isDigitsOnly (segment))
        {
            const auto index = digitsOnlyIndex (segment, true);
            return index && *index < array->size() ? array->getReference (*index) : juce::var();
        }
        juce::Array<juce::var> results;
        // A name applied to an array is looked up in each element: "a" on [{"a": 1}, {}] gives [1,
        // void], so positions still match. One failing element fails the whole lookup.
        for (const auto& element : *array)
        {
            auto r = directSegment (element, segment, result);
            if (result.failed())
                return {};
            results.add (r);
        }
        return juce::var (results);
    }

    if (! value.isObject())
    {
        result = juce::Result::fail ("'get' : Root value should be an array or object type");
        return {};
    }

    if (segment == "*")
    {
        // isObject also holds for objects that are not a DynamicObject, and those have no property
        // list to read.
        auto* object = value.getDynamicObject();
        if (object == nullptr)
        {
            result = juce::Result::fail ("'get' : Root was not an object");
            return {};
        }
        juce::Array<juce::var> values;
        for (const auto& property : object->getProperties())
            values.add (property.value);
        return juce::var (values);
    }
    if (isValidMemberName (segment))
        return value.getProperty (segment, juce::var());

    result = juce::Result::fail ("'get' : Root value is an object but the path is not a valid identifier: " + segment);
    return {};
}

juce::var JSONPath::get (const juce::String& path, juce::Result& result) const
{
    // Without '$' the text is one segment, and an array or object found this way is still shared
    // with the document. A '$' path works on a clone, so changing its result does not reach the
    // document.
    if (! path.startsWithChar ('$'))
        return directSegment (document, path, result);

    juce::String rest = skipWhitespace (path.substring (1));
    juce::var current = document.clone();

    // "$.a[0].b" takes "a", then "0", then "b". Each round removes at least one character, so the
    // loop ends. The result must be ok on entry, because a failure left from before stops the walk
    // after the first step.
    while (rest.isNotEmpty())
    {
        const auto first = rest[0];
        rest = rest.substring (1);
        if (first == '.')
        {
            current = childSegment (current, rest, result);
        }
        else if (first == '[')
        {
            rest = skipWhitespace (rest);
            const int close = rest.indexOfChar (']');
            const auto segment = stripQuotes ((close < 0 ? rest : rest.substring (0, close)).trim());
            rest = close < 0 ? juce::String() : rest.substring (close + 1);
            current = directSegment (current, segment, result);
        }
        else
        {
            result = juce::Result::fail ("Partial path should contain '.' or '[' at this position: " + rest);
            current = juce::var();
        }
        if (result.failed())
            return current;
        rest = skipWhitespace (rest);
    }
    return current;
}

JSONPath::JSObject::JSObject()
{
    setMethod ("get", [] (const juce::var::NativeFunctionArgs& a) -> juce::var {
        return guardNative ("JSONPath.get", [&] {
            auto result = juce::Result::ok();
            auto value = JSONPath (argument (a, 0)).get (argument (a, 1).toString(), result);
            // A failed lookup becomes an error object, while a missing property reaches the script
            // as a void value.
            return result.failed() ? makeErrorObject (result.getErrorMessage()) : value;
        });
    });
}

juce::String stripJsonComments (const juce::String& text)
{
    // 1. Line comments (also inside strings).
    juce::String withoutLines;
    for (const auto& line : juce::StringArray::fromLines (text))
    {
        const int cut = line.indexOf ("//");
        // fromLines drops the line breaks, so one is put back to keep words on neighbouring lines
        // apart.
        withoutLines << (cut < 0 ? line : line.substring (0, cut)) << " \n";
    }

    // 2. Block comments.
    juce::String withoutBlocks;
    for (int i = 0;;)
    {
        const int open = withoutLines.indexOf (i, "/*");
        if (open < 0)
        {
            withoutBlocks << withoutLines.substring (i);
            break;
        }
        withoutBlocks << withoutLines.substring (i, open) << "\n";
        const int close = withoutLines.indexOf (open + 2, "*/");
        if (close < 0)
            break;
        i = close + 2;
    }

    // 3. Whitespace outside strings.
    const juce::String separators ("()*+,-/:;<=>[]{}");
    // A double quote is not a separator and counts as a word character. One space is kept between
    // two word characters and other whitespace goes: { "a" : 1 } shrinks to {"a":1}.
    auto isWordCharacter = [&] (juce::juce_wchar c) { return ! separators.containsChar (c); };
    juce::String out;
    const int length = withoutBlocks.length();
    for (int i = 0; i < length;)
    {
        const auto c = withoutBlocks[i];
        if (c == '"')
        {
            // Quoted text is copied whole, so its whitespace survives; a quote without a partner
            // makes the whole result empty.
            const int close = withoutBlocks.indexOfChar (i + 1, '"');
            if (close < 0)
                return {};
            out << withoutBlocks.substring (i, close + 1);
            i = close + 1;
        }
        else if (juce::CharacterFunctions::isWhitespace (c))
        {
            int end = i;
            while (end < length && juce::CharacterFunctions::isWhitespace (withoutBlocks[end]))
                ++end;
            if (i > 0 && end < length && isWordCharacter (withoutBlocks[i - 1]) && isWordCharacter (withoutBlocks[end]))
                out << " ";
            i = end;
        }
        else
        {
            out << juce::String::charToString (c);
            ++i;
        }
    }
    // 4. The key filter runs with an empty key list and changes nothing.
    return out;
}
} // namespace Tandrel
