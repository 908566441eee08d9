/*
 * Feeds small JSON lists through filtering and sorting and compares the surviving records by name.
 * records() parses the text, the filters or sortValues work on the list, and names() collects what
 * is left, so a case checks both selection and order. The table of filter cases uses sort mode 0,
 * which keeps the input order, while the sort cases call sortValues directly.
 */
#include <CoreLib/filters/ValueFilters.h>

#include <gtest/gtest.h>

#include <cmath>

namespace
{
juce::Array<juce::var> records (const char* text)
{
    // The text has to be a JSON array, since getArray() gives null for anything else. The array is
    // copied before the temporary var dies.
    return *juce::JSON::fromString (text).getArray();
}

juce::StringArray names (const juce::Array<juce::var>& list, const char* key = "name")
{
    juce::StringArray out;
    for (const auto& r : list)
        out.add (r[key].toString());
    return out;
}

// delta has neither tags, size nor free, which tests missing properties. 7 and "text" are not
// objects and appear in no result.
const char* const library = R"([
    {"name": "Alpha", "tags": ["Piano", "Soft"], "size": 10, "free": "yes"},
    {"name": "beta", "tags": ["Strings"], "size": 200, "free": "no"},
    {"name": "Gamma Keys", "tags": [], "size": 50, "free": "x"},
    7, "text",
    {"name": "delta"}
])";

TEST (ValueFilters, AddRemoveClear)
{
    Tandrel::ValueFilters filters;
    EXPECT_FALSE (filters.addFilter ("name", juce::var(), 0));
    EXPECT_FALSE (filters.addFilter (juce::Identifier(), "a", 0));
    EXPECT_TRUE (filters.addFilter ("name", "a", 0));
    EXPECT_TRUE (filters.addFilter ("name", "a", 1));
    EXPECT_TRUE (filters.addFilter ("name", "b", 0));
    // Removal goes by name and value, not by kind, so both "a" filters go and one of three is
    // left.
    EXPECT_TRUE (filters.removeFilter ("name", "a"));
    EXPECT_EQ (filters.size(), 1);
    EXPECT_FALSE (filters.removeFilter ("name", "a"));
    EXPECT_TRUE (filters.clearFilters());
    EXPECT_FALSE (filters.clearFilters());
}

TEST (ValueFilters, KindsAndMatchModes)
{
    const auto input = records (library);
    // Mode 0 wants all filters to match, mode 1 any one of them: "alpha" with size 200 gives
    // nothing in mode 0 but Alpha and beta in mode 1. A filter that decides nothing (kind 9, or a
    // range of just ",") lets everything pass in mode 0 and adds nothing in mode 1. Range ends are
    // inclusive: ",50" takes 10 and 50, and also delta, which has no size.
    const struct { std::vector<std::tuple<const char*, juce::var, int>> filters; int mode; const char* expected; } cases[] = {
        { {}, 0, "Alpha,beta,Gamma Keys,delta" },
        { {}, 1, "" },
        { { { "name", "A", 0 } }, 0, "Alpha,beta,Gamma Keys,delta" },
        { { { "tags", "piano", 0 } }, 0, "Alpha" },
        { { { "tags", "pia", 0 } }, 0, "" },
        { { { "name", "BETA", 1 } }, 0, "beta" },
        { { { "tags", "piano", 1 } }, 0, "Alpha" },
        { { { "name", "gam", 2 } }, 0, "Gamma Keys" },
        { { { "name", "keys", 3 } }, 0, "Gamma Keys" },
        { { { "tags", "soft", 3 } }, 0, "Alpha" },
        { { { "size", "20,100", 4 } }, 0, "Gamma Keys" },
        { { { "size", ",50", 4 } }, 0, "Alpha,Gamma Keys,delta" },
        { { { "size", "100,", 4 } }, 0, "beta" },
        { { { "size", ",", 4 } }, 0, "Alpha,beta,Gamma Keys,delta" },
        { { { "size", ",", 4 } }, 1, "" },
        { { { "free", "true", 5 } }, 0, "Alpha,Gamma Keys" },
        { { { "free", "o", 5 } }, 0, "beta,delta" },
        { { { "name", "x", 9 } }, 0, "Alpha,beta,Gamma Keys,delta" },
        { { { "name", "x", 9 } }, 1, "" },
        { { { "name", "alpha", 1 }, { "size", "200", 1 } }, 0, "" },
        { { { "name", "alpha", 1 }, { "size", "200", 1 } }, 1, "Alpha,beta" },
        { { { "name", "alpha", 1 } }, 2, "" },
    };
    for (const auto& c : cases)
    {
        Tandrel::ValueFilters filters;
        for (const auto& [name, value, kind] : c.filters)
            filters.addFilter (name, value, kind);
        // The old entry shows that the output is emptied before it is filled.
        juce::Array<juce::var> output { juce::var ("stale") };
        filters.filterAndSort (output, input, c.mode, 0, "name");
        EXPECT_EQ (names (output).joinIntoString (","), c.expected) << c.mode << " " << (c.filters.empty() ? "" : std::get<0> (c.filters[0]));
    }
}

TEST (ValueFilters, SortModes)
{
    const auto input = records (R"([{"n": "item 10", "v": 3}, {"n": "Item 9", "v": 1}, {"n": "item 100", "v": 2}])");
    // 5 and 6 sort by text up and down, 9 and 10 by number, here on "v". The other modes listed
    // leave the input order.
    const struct { int mode; const char* expected; } cases[] = {
        { 5, "Item 9,item 10,item 100" }, { 6, "item 100,item 10,Item 9" }, { 7, "item 10,Item 9,item 100" },
        { 9, "Item 9,item 100,item 10" }, { 10, "item 10,item 100,Item 9" }, { 4, "item 10,Item 9,item 100" },
        { 0, "item 10,Item 9,item 100" }, { -5, "item 10,Item 9,item 100" }, { 13, "item 10,Item 9,item 100" },
        { 37, "item 10,Item 9,item 100" },
    };
    for (const auto& c : cases)
    {
        auto list = input;
        Tandrel::sortValues (list, c.mode, c.mode == 9 || c.mode == 10 ? "v" : "n", true);
        EXPECT_EQ (names (list, "n").joinIntoString (","), c.expected) << c.mode;
    }

    auto leading = records (R"([{"n": "10 - Ten"}, {"n": "9 - Nine"}, {"n": "Alpha"}])");
    Tandrel::sortValues (leading, 17, "n", false);
    EXPECT_EQ (names (leading, "n").joinIntoString (","), "9 - Nine,10 - Ten,Alpha");
    Tandrel::sortValues (leading, 18, "n", false);
    EXPECT_EQ (names (leading, "n").joinIntoString (","), "Alpha,10 - Ten,9 - Nine");

    // b and a tie at k = 1 and must keep their input order.
    auto stable = records (R"([{"n": "b", "k": 1}, {"n": "a", "k": 1}, {"n": "c", "k": 0}])");
    Tandrel::sortValues (stable, 9, "k", true);
    EXPECT_EQ (names (stable, "n").joinIntoString (","), "c,b,a");

    juce::Array<juce::var> withNaN;
    for (int i = 0; i < 40; ++i)
    {
        auto* record = new juce::DynamicObject();
        record->setProperty ("n", juce::String (i));
        // NaN is neither less nor greater than any number, which would break the consistent order
        // a sort needs. It has to count as smaller than the numbers: the 14 NaN records come first
        // and 38 last, as 39 is divisible by 3.
        record->setProperty ("k", i % 3 == 0 ? std::nan ("") : static_cast<double> (i));
        withNaN.add (juce::var (record));
    }
    Tandrel::sortValues (withNaN, 9, "k", false);
    EXPECT_TRUE (std::isnan ((double) withNaN[0]["k"]));
    EXPECT_EQ ((double) withNaN[39]["k"], 38.0);

    EXPECT_LT (Tandrel::compareLeadingNumbers ("2 - b", "2 - c"), 0);
    EXPECT_LT (Tandrel::compareLeadingNumbers (" - x", "Beta"), 0); // an empty cut part counts as digits
}

TEST (ValueFilters, HashMapInput)
{
    juce::HashMap<int, juce::var> map;
    map.set (1, juce::JSON::fromString (R"({"name": "b"})"));
    map.set (2, juce::JSON::fromString (R"({"name": "a"})"));
    Tandrel::ValueFilters filters;
    juce::Array<juce::var> output;
    // A hash map promises no order, so the names are sorted to get a fixed result.
    filters.filterAndSort (output, map, 0, 5, "name");
    EXPECT_EQ (names (output).joinIntoString (","), "a,b");
}
} // namespace
