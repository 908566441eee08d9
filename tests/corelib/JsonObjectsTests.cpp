/*
 * Runs tables of queries and patches through JSONPointer, JSONPath and JSONPatch, and checks
 * comment stripping on its own. A row holds a document, a query or patch, and either the JSON
 * expected back or the exact error text. Result and expectation are both dumped to one-line text
 * before they are compared, so spacing in the tables does not matter but property order does.
 * Several rows record lenient behaviour that callers may rely on, such as blank pointer tokens
 * being skipped and unknown patch operations being ignored.
 */
#include <CoreLib/json/JSONPatch.h>
#include <CoreLib/json/JSONPath.h>
#include <CoreLib/json/JSONPointer.h>
#include <CoreLib/json/ParseJson.h>

#include <gtest/gtest.h>

namespace
{
// A document that does not parse marks the test as failed but does not stop it, since a function
// that returns a value cannot use ASSERT.
juce::var json (const char* text)
{
    auto result = juce::Result::ok();
    auto value = Tandrel::parseJson (text, &result);
    EXPECT_TRUE (result.wasOk()) << text << ": " << result.getErrorMessage();
    return value;
}

// Any JSON value, scalars included.
juce::var expected (const char* text)
{
    return juce::JSON::fromString (text);
}

// Values are compared as text because juce::var compares objects by identity, so two equal objects
// parsed separately would count as different.
std::string dump (const juce::var& v)
{
    return juce::JSON::toString (v, true).toStdString();
}

// One row for all three tables: query is a pointer, a patch in JSON or a path, depending on the
// test, and fails decides how expected is read.
struct Case
{
    const char* document;
    const char* query;
    const char* expected; // JSON of the value, or the error text
    bool fails;
};

TEST (JSONPointer, GetTable)
{
    // Empty and blank tokens are skipped, so "/a//b/ /1" walks a, b, 1 and gives 2, and "/" is the
    // whole document. "/01" counts as index 1. A walk that reaches a scalar stops there, so "/a/b"
    // gives 5. 18446744073709551617 is 2^64 + 1 and would wrap to index 1 in 64 bits; it has to be
    // reported as out of bounds instead of returning 20. "~0" is not unescaped to "~".
    const Case cases[] = {
        { R"({"a":1})", "", R"({"a": 1})", false },
        { R"({"a":1})", "/", R"({"a": 1})", false },
        { R"({"a":{"b":[1,2]}})", "/a//b/ /1", "2", false },
        { "[10,20]", "/2", "'get' : Array index out of bounds: 2 versus size = 2", true },
        { "[10,20]", "/-1", "'get' : Array index out of bounds: -1 versus size = 2", true },
        { "[10,20]", "/18446744073709551617", "'get' : Array index out of bounds: 18446744073709551617 versus size = 2", true },
        { "[10,20]", "/01", "20", false },
        { R"({"a":5})", "/a/b", "5", false },
        { R"({"a":1})", "/x", "'get' : Object property not found: x", true },
        { R"({"a~b":1})", "/a~0b", "'get' : Object property not found: a~0b", true },
    };
    for (const auto& c : cases)
    {
        auto result = juce::Result::ok();
        // Kept in a variable because a failed lookup is compared with the whole document below.
        const auto document = json (c.document);
        const auto value = Tandrel::JSONPointer (document).get (c.query, &result);
        EXPECT_EQ (result.failed(), c.fails) << c.query;
        if (c.fails)
        {
            EXPECT_EQ (result.getErrorMessage(), c.expected);
            EXPECT_EQ (dump (value), dump (document)) << "the whole document comes back";
        }
        else
            EXPECT_EQ (dump (value), dump (expected (c.expected))) << c.query;
    }
}

TEST (JSONPatch, OperationTable)
{
    // An index equal to the size is refused for "add"; appending needs "-". Removing a missing
    // property succeeds and changes nothing, while replacing one is an error. A single "test"
    // gives a boolean. In a list, a "test" that does not hold drops the earlier steps and returns
    // the original document without an error, so the added "b" is gone; one that holds returns the
    // patched document.
    const Case cases[] = {
        { "[1,2]", R"({"op":"add","path":"/2","value":3})", "'add' : Array index out of bounds: 2 versus size = 2", true },
        { "[1,2]", R"({"op":"add","path":"/-","value":3})", "[1,2,3]", false },
        { "[1,2]", R"({"op":"add","path":"/0","value":0})", "[0,1,2]", false },
        { "[1,2]", R"({"op":"remove","path":"/99999999999999999999"})", "'remove' : Array index out of bounds: 99999999999999999999 versus size = 2", true },
        { R"({"a":1})", R"({"op":"remove","path":"/x"})", R"({"a":1})", false },
        { R"({"a":1})", R"({"op":"remove","path":"/a"})", R"({})", false },
        { R"({"a":1})", R"({"op":"replace","path":"/x","value":2})", "'replace' : Object property not found: x", true },
        { R"({"a":1})", R"({"op":"replace","path":"/a","value":2})", R"({"a":2})", false },
        { R"({"a":1})", R"({"op":"add","path":"/a b","value":2})", "'add' : Object property not found: a b", true },
        { R"({"a":1})", R"({"op":"add","path":"/","value":2})", "'add' : final node was an empty token", true },
        { R"({"a":1})", R"({"op":"test","path":"/a","value":1})", "true", false },
        { R"({"a":1})", R"({"op":"test","path":"/a","value":2})", "false", false },
        { R"({"a":1})", R"({"op":"frobnicate","path":"/a"})", R"({"a":1})", false },
        { R"({"a":{"b":1},"c":{}})", R"({"op":"move","from":"/a/b","path":"/c/d"})", R"({"a":{},"c":{"d":1}})", false },
        { R"({"a":[1]})", R"({"op":"copy","from":"/a","path":"/b"})", R"({"a":[1],"b":[1]})", false },
        // A pointer that does not resolve gives the whole document to "copy" (kept as the framework does).
        { R"({"a":1})", R"({"op":"copy","from":"/zz","path":"/b"})", R"({"a":1,"b":{"a":1}})", false },
        { R"({"a":1})", R"([{"op":"add","path":"/b","value":2},{"op":"test","path":"/a","value":9}])", R"({"a":1})", false },
        { R"({"a":1})", R"([{"op":"add","path":"/b","value":2},{"op":"test","path":"/a","value":1}])", R"({"a":1,"b":2})", false },
    };
    for (const auto& c : cases)
    {
        auto result = juce::Result::ok();
        const auto document = json (c.document);
        // Copies of a juce::var share the same object, so a patch applied in place would show up
        // in the caller's document; the text taken here reveals that.
        const auto before = dump (document);
        const auto value = Tandrel::JSONPatch (document).apply (json (c.query), result);
        EXPECT_EQ (result.failed(), c.fails) << c.query;
        if (c.fails)
            EXPECT_EQ (result.getErrorMessage(), c.expected);
        else
            EXPECT_EQ (dump (value), dump (expected (c.expected))) << c.query;
        EXPECT_EQ (dump (document), before) << "the caller's document is never changed";
    }

    auto result = juce::Result::ok();
    // Checks the type itself: a lone "test" operation answers with a real boolean, not with the
    // document.
    EXPECT_TRUE (Tandrel::JSONPatch (json (R"({"a":1})")).apply (json (R"({"op":"test","path":"/a","value":1})"), result).isBool());
}

TEST (JSONPath, QueryTable)
{
    // Holds "price" at two depths, directly under "a" and inside an array element, so the
    // recursive search has to go through both objects and arrays.
    const char* doc = R"({"a":{"b":7,"price":1},"c":[10,20,{"price":2}],"q":"x"})";
    // Unlike a pointer, a path that finds nothing gives null without an error, whether a property
    // is missing or an index is too large. Errors are kept for malformed paths and for stepping
    // into a scalar, as "$.q.z" does with the string "x". "$..price" collects matches in document
    // order and drops duplicates, so two prices of 1 give [1]. A property name applied to an array
    // is looked up in each element, so "$.n" gives [1,2]. The leading "$" is optional.
    const Case cases[] = {
        { doc, "$", doc, false },
        { doc, "a", R"({"b":7,"price":1})", false },
        { doc, "$.a.b", "7", false },
        { doc, "$['a'].b", "7", false },
        { doc, "$.c[1]", "20", false },
        { "[5,6]", "$[1]", "6", false },
        { "[5,6]", "$[2]", "null", false },
        { "[5,6]", "$[99999999999999999999]", "null", false },
        { "[5,6]", "$[*]", "[5,6]", false },
        { doc, "$..price", "[1,2]", false },
        { R"({"a":{"price":1},"b":{"price":1}})", "$..price", "[1]", false },
        { R"({"a":1,"b":"x"})", "$.*", R"([1,"x"])", false },
        { doc, "$.nothing", "null", false },
        { doc, "$x.y", "Partial path should contain '.' or '[' at this position: .y", true },
        { doc, "$.q.z", "'get' : Root value should be an array or object type", true },
        { doc, "$.a.b c", "'get' : Root value is an object but the path is not a valid identifier: b c", true },
        { R"([{"n":1},{"n":2}])", "$.n", "[1,2]", false },
    };
    for (const auto& c : cases)
    {
        auto result = juce::Result::ok();
        const auto value = Tandrel::JSONPath (json (c.document)).get (c.query, result);
        EXPECT_EQ (result.failed(), c.fails) << c.query << " " << result.getErrorMessage();
        if (c.fails)
            EXPECT_EQ (result.getErrorMessage(), c.expected);
        else
            EXPECT_EQ (dump (value), dump (expected (c.expected))) << c.query;
    }

    // "$" returns a deep copy.
    auto document = json (R"({"a":[1]})");
    auto result = juce::Result::ok();
    auto copy = Tandrel::JSONPath (document).get ("$", result);
    // Plain copies of a var share one reference-counted array; with such a copy this add would
    // make the original's size 2.
    copy["a"].getArray()->add (2);
    EXPECT_EQ (document["a"].getArray()->size(), 1);
}

TEST (StripJsonComments, Steps)
{
    // Spaces beside punctuation disappear, a run between two words shrinks to one, and spaces
    // inside quotes stay. Text that ends with a quote still open gives an empty result.
    const struct { const char* in; const char* out; } cases[] = {
        { "{ \"a\" : 1 } // note", "{\"a\":1}" },
        { "{ /* block */ \"a\": [1, 2] }", "{\"a\":[1,2]}" },
        { "{\"a b\": \"c  d\"}", "{\"a b\":\"c  d\"}" },
        { "{\"u\": \"http://x\"}", "" }, // "//" inside a string is cut too, which leaves the quote open
        { "word  other", "word other" },
        { "\"open", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (Tandrel::stripJsonComments (c.in), juce::String (c.out)) << c.in;
}
} // namespace
