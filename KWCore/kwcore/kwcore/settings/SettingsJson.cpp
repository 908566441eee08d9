/*
 * Walks dotted keys through nested JSON objects, converts values between JSON and the framework,
 * and lays out the text of the settings file. The other setJsonPath overloads wrap their value and
 * pass it to the one taking SettingsJson, and lookups go through findJsonPath, which treats a
 * stored null as absent. Text and switch readers then convert by way of toVar, while whole-number
 * readers use integerOf, which gives no value where a number would not fit. Nothing is kept
 * between calls and nothing locks, so a document shared by threads needs a lock held by the
 * caller.
 */
#include <kwcore/settings/SettingsJson.h>

#include <charconv>
#include <cmath>
#include <limits>

namespace kwcore
{
namespace
{
// No quote characters are given, so quotes in a key are ordinary text. An empty key yields no
// elements, which makes findJsonPath return the root itself.
juce::StringArray splitKey (const juce::String& key)
{
    juce::StringArray elements;
    elements.addTokens (key, ".", "");
    return elements;
}

std::string utf8 (const juce::String& text)
{
    return text.toStdString();
}
} // namespace

bool setJsonPath (SettingsJson& root, const juce::String& key, SettingsJson value)
{
    const auto elements = splitKey (key);
    if (! root.is_object())
        return false;

    // Walk first, so that a failing key leaves the document unchanged.
    const SettingsJson* probe = &root;
    for (int i = 0; i < elements.size() - 1; ++i)
    {
        const auto found = probe->find (utf8 (elements[i]));
        // Nothing exists below the first missing member, so nothing further down can conflict.
        // With {"a":{"b":5}}, the key "a.x.y" stops here and may be set, while "a.b.c" is refused
        // below because b holds a number.
        if (found == probe->end())
            break;
        if (! found->is_object())
            return false;
        probe = &*found;
    }

    SettingsJson* current = &root;
    for (int i = 0; i < elements.size() - 1; ++i)
    {
        auto& member = (*current)[utf8 (elements[i])];
        // operator[] adds a missing member as null. A null that was already stored on the way was
        // refused by the first walk, so a null seen here was added by this call.
        if (member.is_null())
            member = SettingsJson::object();
        current = &member;
    }

    (*current)[utf8 (elements[elements.size() - 1])] = std::move (value);
    return true;
}

bool setJsonPath (SettingsJson& root, const juce::String& key, int32_t value)
{
    return setJsonPath (root, key, SettingsJson (value));
}

bool setJsonPath (SettingsJson& root, const juce::String& key, int64_t value)
{
    return setJsonPath (root, key, SettingsJson (value));
}

bool setJsonPath (SettingsJson& root, const juce::String& key, bool value)
{
    return setJsonPath (root, key, SettingsJson (value));
}

bool setJsonPath (SettingsJson& root, const juce::String& key, const std::string& value)
{
    return setJsonPath (root, key, SettingsJson (value));
}

bool setJsonPath (SettingsJson& root, const juce::String& key, const juce::String& value)
{
    return setJsonPath (root, key, SettingsJson (utf8 (value)));
}

// Without this overload a string literal would choose the bool one, because pointer to bool is a
// built-in conversion and ranks above those to the string classes. The pointer must not be null.
bool setJsonPath (SettingsJson& root, const juce::String& key, const char* value)
{
    return setJsonPath (root, key, SettingsJson (std::string (value)));
}

// The result points into root, so it holds only while root lives and that part of it is not
// changed.
const SettingsJson* findJsonPath (const SettingsJson& root, const juce::String& key)
{
    const SettingsJson* current = &root;
    for (const auto& element : splitKey (key))
    {
        if (! current->is_object())
            return nullptr;
        const auto found = current->find (utf8 (element));
        if (found == current->end())
            return nullptr;
        current = &*found;
    }
    return current->is_null() ? nullptr : current;
}

juce::var toVar (const SettingsJson& value)
{
    switch (value.type())
    {
        case SettingsJson::value_t::boolean: return value.get<bool>();
        case SettingsJson::value_t::number_integer: return static_cast<juce::int64> (value.get<int64_t>());
        // The parser stores an integer without a minus sign as unsigned, so a plain 5 from the
        // file arrives here and not in the case above.
        case SettingsJson::value_t::number_unsigned:
            return static_cast<juce::int64> (value.get<uint64_t>());
        case SettingsJson::value_t::number_float: return value.get<double>();
        case SettingsJson::value_t::string: return juce::String::fromUTF8 (value.get_ref<const std::string&>().c_str());
        case SettingsJson::value_t::array:
        {
            juce::Array<juce::var> items;
            for (const auto& item : value)
                items.add (toVar (item));
            return items;
        }
        case SettingsJson::value_t::object:
        {
            auto object = std::make_unique<juce::DynamicObject>();
            // Members with an empty name are left out because a juce::Identifier must not be
            // empty.
            for (const auto& [name, member] : value.items())
                if (! name.empty())
                    object->setProperty (juce::Identifier (juce::String::fromUTF8 (name.c_str())), toVar (member));
            // The returned var takes over the object through its reference count. Until then the
            // unique_ptr frees it if converting a member throws.
            return object.release();
        }
        default: return {};
    }
}

SettingsJson fromVar (const juce::var& value)
{
    if (value.isBool())
        return static_cast<bool> (value);
    // The step through juce::int64 picks one of var's conversion operators. Where int64_t is long
    // and juce::int64 is long long, a direct cast would be ambiguous.
    if (value.isInt() || value.isInt64())
        return static_cast<int64_t> (static_cast<juce::int64> (value));
    if (value.isDouble())
        return static_cast<double> (value);
    if (value.isString())
        return utf8 (value.toString());
    if (const auto* items = value.getArray())
    {
        auto array = SettingsJson::array();
        for (const auto& item : *items)
            array.push_back (fromVar (item));
        return array;
    }
    if (auto* object = value.getDynamicObject())
    {
        auto result = SettingsJson::object();
        // Methods have no JSON form. Skipping them here keeps their names out of the result, where
        // fromVar would otherwise leave a null.
        for (const auto& property : object->getProperties())
            if (! property.value.isMethod())
                result[utf8 (property.name.toString())] = fromVar (property.value);
        return result;
    }
    return nullptr;
}

juce::var getJsonPath (const SettingsJson& root, const juce::String& key)
{
    const auto* found = findJsonPath (root, key);
    return found != nullptr ? toVar (*found) : juce::var();
}

std::optional<int64_t> integerOf (const SettingsJson& value)
{
    switch (value.type())
    {
        case SettingsJson::value_t::boolean: return value.get<bool>() ? 1 : 0;
        case SettingsJson::value_t::number_integer: return value.get<int64_t>();
        case SettingsJson::value_t::number_unsigned:
        {
            const auto number = value.get<uint64_t>();
            // Compared as unsigned, since the cast would turn 9223372036854775808 into a negative
            // number.
            if (number > static_cast<uint64_t> (std::numeric_limits<int64_t>::max()))
                return std::nullopt;
            return static_cast<int64_t> (number);
        }
        case SettingsJson::value_t::number_float:
        {
            // Checked before the conversion: a double that does not fit is undefined behaviour.
            const auto number = std::trunc (value.get<double>());
            // The upper bound is exclusive because 2^63 is the first value that no longer fits,
            // and the largest int64_t has no exact double. Written as a negated test, it also
            // turns away NaN, for which both comparisons are false.
            if (! (number >= -9223372036854775808.0 && number < 9223372036854775808.0))
                return std::nullopt;
            return static_cast<int64_t> (number);
        }
        case SettingsJson::value_t::string:
        {
            const auto& text = value.get_ref<const std::string&>();
            // from_chars accepts neither leading blanks nor a plus sign, so both are stepped over
            // first. " +42px" gives 42, "3.9" gives 3, "abc" and a blank text give 0, and a lone
            // "+" leaves an empty range, which also gives 0.
            auto start = text.find_first_not_of (" \t\r\n");
            if (start == std::string::npos)
                return 0;
            if (text[start] == '+')
                ++start;
            int64_t number = 0;
            const auto [end, error] = std::from_chars (text.data() + start, text.data() + text.size(), number);
            if (error == std::errc::result_out_of_range)
                return std::nullopt;
            return error == std::errc() ? number : 0;
        }
        default: return std::nullopt;
    }
}

int32_t getJsonInt (const SettingsJson& root, const juce::String& key, int32_t defaultValue)
{
    const auto* found = findJsonPath (root, key);
    const auto number = found != nullptr ? integerOf (*found) : std::nullopt;
    // The range is checked before narrowing: 3000000000 fits 64 bits but not 32, so it gives the
    // default. A text without a leading number still counts as 0, not as the default.
    if (! number || *number < std::numeric_limits<int32_t>::min() || *number > std::numeric_limits<int32_t>::max())
        return defaultValue;
    return static_cast<int32_t> (*number);
}

int64_t getJsonInt64 (const SettingsJson& root, const juce::String& key, int64_t defaultValue)
{
    const auto* found = findJsonPath (root, key);
    const auto number = found != nullptr ? integerOf (*found) : std::nullopt;
    return number.value_or (defaultValue);
}

std::string getJsonStdString (const SettingsJson& root, const juce::String& key, const std::string& defaultValue)
{
    const auto value = getJsonPath (root, key);
    // Only an absent or null value is void. A stored empty text is returned as it is, and a stored
    // true reads as "1".
    return value.isVoid() ? defaultValue : utf8 (value.toString());
}

juce::String getJsonString (const SettingsJson& root, const juce::String& key, const juce::String& defaultValue)
{
    const auto value = getJsonPath (root, key);
    return value.isVoid() ? defaultValue : value.toString();
}

std::optional<juce::String> getJsonString (const SettingsJson& root, const juce::String& key)
{
    const auto value = getJsonPath (root, key);
    return value.isVoid() ? std::nullopt : std::optional (value.toString());
}

// The framework's rules decide: a number is true unless it is 0, and a text is true when it is
// "true" or "yes" in either case or starts with a nonzero integer.
std::optional<bool> getJsonBool (const SettingsJson& root, const juce::String& key)
{
    const auto value = getJsonPath (root, key);
    return value.isVoid() ? std::nullopt : std::optional (static_cast<bool> (value));
}

// Returns a copy, so changing it does not alter root.
std::optional<SettingsJson> getJsonObject (const SettingsJson& root, const juce::String& key)
{
    const auto* found = findJsonPath (root, key);
    return found != nullptr && found->is_object() ? std::optional (*found) : std::nullopt;
}

std::string toSettingsFileText (const SettingsJson& root)
{
    // With the replace handler, invalid UTF-8 becomes the replacement character; the default
    // handler would throw and the save would fail.
    const auto text = root.dump (2, ' ', false, SettingsJson::error_handler_t::replace);

    std::string crlf;
    crlf.reserve (text.size() + text.size() / 16);
    for (const char c : text)
    {
        // dump escapes line breaks inside texts, so a raw line feed here is one of the layout's
        // own and adding the carriage return leaves the values unchanged.
        if (c == '\n')
            crlf += '\r';
        crlf += c;
    }
    return crlf;
}
} // namespace kwcore
