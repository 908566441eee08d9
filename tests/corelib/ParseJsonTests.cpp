/*
 * Checks the JSON reader and the regular expression replacement through tables of input and
 * expected output. A fast reader handles arrays and objects, and JUCE's parser takes over what
 * that reader gives up on, so that its error messages are reported. Text nested beyond a limit has
 * to fail before that recursive parser sees it. The tests look at both the returned value and the
 * optional result.
 */
#include <CoreLib/json/ParseJson.h>
#include <CoreLib/script/JSRegex.h>

#include <gtest/gtest.h>

#include <regex>

namespace
{
enum class Kind { int32, int64, dbl, string, boolean, isVoid };

// Asks for the exact stored type, because a var converts freely between numbers and a wrong kind
// would go unnoticed in a comparison of values.
bool hasKind (const juce::var& v, Kind kind)
{
    switch (kind)
    {
        case Kind::int32: return v.isInt();
        case Kind::int64: return v.isInt64();
        case Kind::dbl: return v.isDouble();
        case Kind::string: return v.isString();
        case Kind::boolean: return v.isBool();
        case Kind::isVoid: return v.isVoid();
    }
    return false;
}

TEST (ParseJson, MemberValueKinds)
{
    // The third column is the value written out again by JUCE, or the plain text for strings. The
    // integer limits decide the kind: 2147483648 is one past int32, and 9999999999999999999 is
    // past the int64 maximum of 9223372036854775807, so it becomes a double.
    const struct { const char* text; Kind kind; const char* shown; } cases[] = {
        { "3000000000", Kind::int64, "3000000000" },
        { "-2147483648", Kind::int32, "-2147483648" },
        { "2147483648", Kind::int64, "2147483648" },
        { "12", Kind::int32, "12" },
        { "12.0", Kind::dbl, "12.0" },
        { "1e2", Kind::dbl, "100.0" },
        { "12345678901234567890", Kind::dbl, "1.234567890123457e19" },
        { "9999999999999999999", Kind::dbl, "1.0e19" },
        { "-0", Kind::int32, "0" },
        { "true", Kind::boolean, "true" },
        { "false", Kind::boolean, "false" },
        { "null", Kind::isVoid, "" },
        { "nope", Kind::isVoid, "" }, // only the "n" is looked at
        { "\"\\u00e4\\n\"", Kind::string, "\xc3\xa4\n" },
        { "\"gr\xc3\xbc\xc3\x9f \xe2\x82\xac\"", Kind::string, "gr\xc3\xbc\xc3\x9f \xe2\x82\xac" },
    };
    for (const auto& c : cases)
    {
        auto result = juce::Result::ok();
        // Wrapped in an object because a bare scalar such as 42 is refused at the top level.
        const auto text = juce::String::fromUTF8 ((std::string ("{\"v\":") + c.text + "}").c_str());
        const auto object = Tandrel::parseJson (text, &result);
        ASSERT_TRUE (result.wasOk()) << c.text << result.getErrorMessage();
        ASSERT_TRUE (object.isObject()) << c.text;
        const auto v = object["v"];
        EXPECT_TRUE (hasKind (v, c.kind)) << c.text;
        // Compared directly, since JUCE's writer would add quotes and escapes.
        if (c.kind == Kind::string)
        {
            EXPECT_EQ (v.toString(), juce::String::fromUTF8 (c.shown));
        }
        else if (c.kind != Kind::isVoid)
        {
            EXPECT_EQ (juce::JSON::toString (v), juce::String (c.shown)) << c.text;
        }
    }
}

TEST (ParseJson, DocumentsAndFallback)
{
    auto result = juce::Result::ok();
    auto array = Tandrel::parseJson ("[1,2,3]", &result);
    ASSERT_TRUE (result.wasOk());
    ASSERT_TRUE (array.isArray());
    EXPECT_EQ (array.size(), 3);
    EXPECT_EQ ((int) array[2], 3);

    // A duplicate member keeps its first position and the second value.
    auto object = Tandrel::parseJson (R"({"a":1,"b":2,"a":3})", &result);
    ASSERT_TRUE (result.wasOk());
    ASSERT_EQ (object.getDynamicObject()->getProperties().size(), 2);
    EXPECT_EQ (object.getDynamicObject()->getProperties().getName (0).toString(), "a");
    EXPECT_EQ ((int) object["a"], 3);

    // Names whose string hashes collide ("Aa" and "BB") keep their own names.
    object = Tandrel::parseJson (R"({"Aa":1,"BB":2})", &result);
    // With a multiplier of 31 both names hash to 2112: 65 * 31 + 97 and 66 * 31 + 66.
    EXPECT_EQ ((int) object["Aa"], 1);
    EXPECT_EQ ((int) object["BB"], 2);

    // Not an array or object: JUCE's parser reads it and fails.
    const auto number = Tandrel::parseJson ("42", &result);
    EXPECT_TRUE (result.failed());
    EXPECT_TRUE (number.isVoid());

    // Empty text: void and ok.
    EXPECT_TRUE (Tandrel::parseJson ("  \n", &result).isVoid());
    // The result still held the failure from 42, so this shows that success is written and not
    // just left alone.
    EXPECT_TRUE (result.wasOk());

    // Broken structure: the fast reader gives up and JUCE's parser reports.
    EXPECT_TRUE (Tandrel::parseJson ("[1, 2", &result).isVoid());
    EXPECT_TRUE (result.failed());
    EXPECT_TRUE (result.getErrorMessage().isNotEmpty());

    // No result wanted.
    EXPECT_TRUE (Tandrel::parseJson ("{").isVoid());
}

TEST (ParseJson, DeepNestingFailsWithoutReachingTheRecursiveParser)
{
    // The first two depths sit on either side of the limit, and the last is deep enough to strain
    // the stack of a recursive parser.
    for (int depth : { 1024, 1025, 200000 })
    {
        const juce::String text = juce::String::repeatedString ("[", depth) + juce::String::repeatedString ("]", depth);
        auto result = juce::Result::ok();
        const auto value = Tandrel::parseJson (text, &result);
        if (depth <= Tandrel::maxJsonDepth)
        {
            EXPECT_TRUE (result.wasOk()) << depth;
            EXPECT_TRUE (value.isArray());
        }
        else
        {
            EXPECT_TRUE (result.failed()) << depth;
            EXPECT_TRUE (result.getErrorMessage().contains ("nested deeper than 1024")) << result.getErrorMessage();
            EXPECT_TRUE (value.isVoid());
        }
    }
    // A double quote inside a single-quoted string does not hide deep brackets.
    auto quoted = Tandrel::parseJson ("['\"', " + juce::String::repeatedString ("[", 100000) + "]");
    // A scan that took the double quote for the start of a string would skip the brackets behind
    // it and let them through.
    EXPECT_TRUE (quoted.isVoid());

    // Unbalanced deep text too.
    auto result = juce::Result::ok();
    EXPECT_TRUE (Tandrel::parseJson (juce::String::repeatedString ("{\"a\":", 100000), &result).isVoid());
    EXPECT_TRUE (result.failed());
}

TEST (Regex, ReplaceTable)
{
    // The text before a match starts at the end of the previous match, so the second b of abcbd
    // gets c and not abc. $0 stays literal, while $2 without such a group becomes empty. For aaa
    // the pattern matches the three letters and then the empty rest, hence two dashes.
    const struct { const char* text; const char* pattern; const char* replacement; const char* expected; } cases[] = {
        { "a-b-c", "-", "+", "a+b+c" },
        { "a-b-c", "(b)", "[$1]", "a-[b]-c" },
        { "a-b-c", "-", "$$", "a$b$c" },
        { "abc", "b", "<$&>", "a<b>c" },
        { "abcbd", "b", "[$`]", "a[a]c[c]d" },
        { "abc", "b", "[$']", "a[c]c" },
        { "abc", "(b)", "$01$2", "abc" },
        { "abc", "(b)", "$0|$00", "a$0|$00c" },
        { "abc", "b", "$x$", "a$x$c" },
        { "aaa", "a*", "-", "--" },
        { "\xc3\xa4x", ".", "_", "___" }, // byte by byte: two units for one non-ASCII character
        { "", "", "", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (Tandrel::JSRegex::replace (c.text, c.pattern, c.replacement), c.expected) << c.pattern << " " << c.replacement;

    EXPECT_THROW (Tandrel::JSRegex::replace ("abc", "(", "x"), std::regex_error);
}
} // namespace
