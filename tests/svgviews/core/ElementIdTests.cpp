/*
 * Checks how an SVG element id is read as a name followed by typed properties, in the form
 * "name::key:value::key:value:value". parseId splits the id into tokens, decodes the escapes,
 * gives each value a type and writes the properties into a ValueTree while it returns the name.
 * The steps it builds on, such as decoding, splitting and typing, have their own tables here. The
 * last cases collect ids from a whole SVG document and apply a component's own id to it.
 */
#include <SvgValueMatchers.h>
#include <SvgViews/core/SVGManager.h>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using Tandrel::SVGManager;
using Tandrel::WideText;
using kwtest::sameVar;
using kwtest::varArray;

namespace
{
struct IdCase
{
    const char* name;
    juce::String id;
    juce::String expectedName;
    // The complete set of properties: the test also compares their number, so an extra property
    // fails the case.
    std::vector<std::pair<juce::String, juce::var>> expected;
};

TEST (ParseId, NamesAndPropertiesOfTheGrammar)
{
    // One value is stored bare and several become an array: "c::click:false:false" gives click =
    // [false, false], while "c::toggle:true:" gives plain true because the trailing colon adds no
    // item. Splitting comes before decoding, so the escaped colon in "a_x3A_b" ends up inside one
    // value and does not divide it. A token with no colon, or with an empty key, sets nothing, but
    // "k:" sets an empty text.
    const IdCase cases[] = {
        { "name without properties", "boundingBox::", "boundingBox", {} },
        { "token without colon", "text::_2_", "text", {} },
        { "name cut at its colon", "text:_1_", "text", {} },
        { "trailing underscore stays a space", "h_1_", "h 1 ", {} },
        { "empty name", "::genre:Label", "", { { "genre", "Label" } } },
        { "later key wins", "a::b:1::b:2", "a", { { "b", 2 } } },
        { "white space around name and tokens", " \ta  ::  k:v \r\n", "a", { { "k", "v" } } },
        { "key kept verbatim", "a::k :v", "a", { { "k ", "v" } } },
        { "two bools", "c::click:false:false", "c", { { "click", varArray ({ false, false }) } } },
        { "three texts", "c::items:one:two:three", "c", { { "items", varArray ({ "one", "two", "three" }) } } },
        { "trailing separator gives one value", "c::toggle:true:", "c", { { "toggle", true } } },
        { "empty value", "c::k:", "c", { { "k", "" } } },
        { "token without colon sets nothing", "c::k::x", "c", {} },
        { "decoded underscores make a text", "c::leading:10_1_", "c", { { "leading", "10 1" } } },
        { "leading underscore trimmed", "c::class:_DynamicIcon", "c", { { "class", "DynamicIcon" } } },
        { "escape in a value", "p::passwordChar:_x2A_", "p", { { "passwordChar", "*" } } },
        { "escaped colon stays in its value", "t::info:a_x3A_b", "t", { { "info", "a:b" } } },
        { "empty key sets nothing", "c:::v::k:1", "c", { { "k", 1 } } },
        { "escapes in the name", "Copy_Files__x28_Rather_than_rename_x29_", "Copy Files (Rather than rename)", {} },
        { "listen value of a page switcher",
          "progressSelector::genre:PageSwitcher::horizontal:true::wrap:false::spacing:0"
          "::listen:.._x2F_dynamicArea:cellCount:externalCellCount:",
          "progressSelector",
          { { "genre", "PageSwitcher" },
            { "horizontal", true },
            { "wrap", false },
            { "spacing", 0 },
            { "listen", varArray ({ "../dynamicArea", "cellCount", "externalCellCount" }) } } },
        { "colour text", "v::textColour:argb_x23_7F7F7F7F", "v", { { "textColour", "argb#7F7F7F7F" } } },
    };

    for (const auto& c : cases)
    {
        juce::ValueTree tree ("svgProperties");
        EXPECT_EQ (SVGManager::parseId (c.id, tree, nullptr), c.expectedName) << c.name;
        EXPECT_EQ (tree.getNumProperties(), static_cast<int> (c.expected.size())) << c.name;
        for (const auto& [key, value] : c.expected)
        {
            // A missing property reads as a void var, so its presence is checked separately from
            // its value.
            EXPECT_TRUE (tree.hasProperty (key)) << c.name << ": " << key;
            EXPECT_TRUE (sameVar (tree[juce::Identifier (key)], value)) << c.name << ": " << key;
        }
    }
}

// Logs the names of changed properties in the order in which the tree reports them.
struct Recorder : juce::ValueTree::Listener
{
    juce::StringArray changes;
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& p) override { changes.add (p.toString()); }
};

TEST (ParseId, SetsPropertiesInTokenOrderAndSparesTheExcludedListener)
{
    juce::ValueTree tree ("svgProperties");
    Recorder excluded;
    Recorder other;
    tree.addListener (&excluded);
    tree.addListener (&other);

    // Properties are written one by one as their tokens are read, so b is reported twice and ends
    // as 3. The listener passed as the last argument is left out of these reports, which lets an
    // object fill its own tree without reacting to itself.
    SVGManager::parseId ("x::b:1::a:2::b:3", tree, &excluded);

    EXPECT_TRUE (excluded.changes.isEmpty());
    EXPECT_EQ (other.changes, juce::StringArray ({ "b", "a", "b" }));
    EXPECT_TRUE (sameVar (tree["b"], 3));
}

struct ValueCase
{
    WideText text;
    juce::var expected;
};

TEST (ParseValue, TypesNumbersBoolsAndTexts)
{
    // Whole numbers become int up to 2147483647 and int64 beyond; one too large for int64 stays
    // text, as does a decimal too large for a double (400 nines). Digits followed by a stray minus
    // or second point are read up to there ("12-3" is 12, "1.2.3" is 1.2), but a letter makes the
    // whole value text ("1e5", "34.f"). Bools match in any case and also when shortened ("ye",
    // "fal"), but not with extra letters. "0" and "1" stay numbers. Escapes are decoded first, so
    // "_x31__x32_" becomes "12" and then the number 12.
    const ValueCase cases[] = {
        { u"007", 7 },
        { u"-12", -12 },
        { u"2147483647", 2147483647 },
        { u"2147483648", juce::var (static_cast<juce::int64> (2147483648LL)) },
        { u"-2147483648", static_cast<int> (-2147483647 - 1) },
        { u"-2147483649", juce::var (static_cast<juce::int64> (-2147483649LL)) },
        { u"99999999999999999999", "99999999999999999999" },
        { u"12-3", 12 },
        { u"0.02", 0.02 },
        { u"1.2.3", 1.2 },
        { u"34.5-", 34.5 },
        { WideText (400, u'9') + u".5", juce::String::repeatedString ("9", 400) + ".5" },
        { u"-", "-" },
        { u".", "." },
        { u"-.", "-." },
        { u"--5", "--5" },
        { u"34.f", "34.f" },
        { u"1e5", "1e5" },
        { u"0", 0 },
        { u"1", 1 },
        { u"TRUE", true },
        { u"Yes", true },
        { u"t", true },
        { u"ye", true },
        { u"No", false },
        { u"f", false },
        { u"fal", false },
        { u"truex", "truex" },
        { u"nope", "nope" },
        { u"Show_logs", "Show logs" },
        { u"v_0.0.0", "v 0.0.0" },
        { u"_x31__x32_", 12 },
        { u"  _x20_ ", "" },
        { u"", "" },
        { u"argb_x23_7F7F7F7F", "argb#7F7F7F7F" },
    };
    for (const auto& c : cases)
        EXPECT_TRUE (sameVar (SVGManager::parseValue (c.text), c.expected))
            << Tandrel::fromWideText (c.text.substr (0, 40));
}

struct DecodeCase
{
    WideText text;
    WideText expected;
};

TEST (DecodeIllustratorName, EscapesAndUnderscores)
{
    // An escape is "_x", at least two hex digits and a closing underscore; other underscores
    // become one space each. In "Files__x28_Rather" the first underscore is therefore a space and
    // the second opens the escape for "(".
    const DecodeCase cases[] = {
        { u"a_x41_b", u"aAb" },
        { u"a_b_x41_c", u"a bAc" },
        { u"Show_logs", u"Show logs" },
        { u"_x2A_", u"*" },
        { u"Copy_Files__x28_Rather_than_rename_x29_", u"Copy Files (Rather than rename)" },
        { u"_x20AC_", u"\u20ac" },
        { u"a__b", u"a  b" },
        { u"h_1_", u"h 1 " },
        { u"no escapes", u"no escapes" },
        { u"_x41", u" x41" },            // no closing underscore: not an escape
        { u"_x4_", u" x4 " },            // one digit: not an escape
        { u"a_x00_b", u"ab" },           // code 0 removes the escape
        { u"_x_x41__", u" xA " },        // a decoded character is never read again
        { u"_xD800_", WideText (1, char16_t (0xd800)) }, // one 16-bit unit, even half a pair
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (SVGManager::decodeIllustratorName (c.text), c.expected) << Tandrel::fromWideText (c.text);
        // The juce::String form follows the same steps.
        EXPECT_EQ (SVGManager::decodeIllustratorName (Tandrel::fromWideText (c.text)), Tandrel::fromWideText (c.expected))
            << Tandrel::fromWideText (c.text);
    }
}

TEST (DecodeIllustratorName, SurrogatesNeverMakeAnInvalidString)
{
    // A pair of escapes is one character beyond the basic plane; half a pair becomes U+FFFD.
    EXPECT_EQ (SVGManager::decodeIllustratorName (juce::String ("_xD83D__xDE00_")), juce::String (juce::CharPointer_UTF8 ("\xf0\x9f\x98\x80")));
    const auto lone = SVGManager::decodeIllustratorName (juce::String ("a_xDC00_b"));
    // Limits the check to 100 bytes, which is ample for this short text.
    EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (lone.toRawUTF8(), 100));
    // The literal is cut before "b" because a hex escape in C++ takes every hex digit that follows
    // it, and b is one.
    EXPECT_EQ (lone, juce::String (juce::CharPointer_UTF8 ("a\xef\xbf\xbd" "b")));

    juce::ValueTree tree ("svgProperties");
    // Both the name and the value go through the same replacement, so neither can carry half a
    // pair into the tree.
    EXPECT_EQ (SVGManager::parseId ("x_xD800_::k:_xDFFF_", tree, nullptr), juce::String (juce::CharPointer_UTF8 ("x\xef\xbf\xbd")));
    EXPECT_EQ (tree["k"].toString(), juce::String (juce::CharPointer_UTF8 ("\xef\xbf\xbd")));
}

TEST (SplitValuesAndPopToken, ReadLikeDelimitedItems)
{
    // A separator at the very end adds no empty item, so "a:" has one item and ":" a single empty
    // one, while an empty item at the start or in the middle is kept. Empty text has no items at
    // all.
    const std::pair<WideText, std::vector<WideText>> splits[] = {
        { u"", {} },
        { u"a", { u"a" } },
        { u"a:b", { u"a", u"b" } },
        { u"a::b", { u"a", u"", u"b" } },
        { u":a", { u"", u"a" } },
        { u"a:", { u"a" } },
        { u":", { u"" } },
        { u"a:b:", { u"a", u"b" } },
    };
    for (const auto& [text, expected] : splits)
        EXPECT_EQ (SVGManager::splitValues (text, u':'), expected) << Tandrel::fromWideText (text);

    // popToken returns the part before the first separator and cuts that part and the separator
    // from the text it was given. With no separator it returns everything and leaves the text
    // unchanged, so a loop that waits for the text to become empty would never end on its last
    // token.
    WideText text = u"a::b::c";
    EXPECT_EQ (SVGManager::popToken (text, u"::"), u"a");
    EXPECT_EQ (text, u"b::c");
    text = u"no separator";
    EXPECT_EQ (SVGManager::popToken (text, u"::"), u"no separator");
    EXPECT_EQ (text, u"no separator");
    text = u"::x";
    EXPECT_EQ (SVGManager::popToken (text, u"::"), u"");
    EXPECT_EQ (text, u"x");
}

TEST (VarConversions, BoolAndClampedFloat)
{
    // Among texts, exactly "true" or one that reads as a nonzero whole number is true; "yes" and
    // "True" are false here, unlike in parseValue. 0.5 counts as false because it is cut to 0. In
    // 1 << 40 the low 32 bits are all zero, so the case would fail if the value were narrowed to
    // int first.
    const std::pair<juce::var, bool> bools[] = {
        { true, true },          { false, false },           { "true", true },
        { "false", false },      { 2, true },                { 0, false },
        { "yes", false },        { "True", false },          { "1", true },
        { 0.5, false },          { juce::var (static_cast<juce::int64> (1) << 40), true },
        { juce::var(), false },
    };
    for (const auto& [value, expected] : bools)
        EXPECT_EQ (SVGManager::varToBool (value), expected) << juce::JSON::toString (value);

    // Values outside the range land on the nearer bound (5 gives 1, -3 gives 0), and a number held
    // as text is converted first.
    EXPECT_EQ (SVGManager::varToFloatClamped (5, 0.0f, 1.0f), 1.0f);
    EXPECT_EQ (SVGManager::varToFloatClamped (-3, 0.0f, 1.0f), 0.0f);
    EXPECT_EQ (SVGManager::varToFloatClamped (0.25, 0.0f, 1.0f), 0.25f);
    EXPECT_EQ (SVGManager::varToFloatClamped ("0.75", 0.0f, 1.0f), 0.75f);
}

TEST (CollectingWalks, GenreNamesAndClassIdsInDocumentOrder)
{
    // The walk lists a parent before its children and goes on below elements that do not match,
    // such as "plain". The root counts too, which is why "V" is among the class ids.
    const auto xml = juce::parseXML (R"(<svg id="V::class:Generic">
        <g id="a_1::genre:X"><rect/></g>
        <g id="plain"><g id="c::genre:Y::value:1"><g id="deep::genre:Z"/></g></g>
        <g id="Icon::class:DynamicIcon"/>
      </svg>)");
    ASSERT_NE (xml, nullptr);

    // With true the result holds the decoded names ("a_1" becomes "a 1"); with false it holds the
    // ids exactly as written.
    EXPECT_EQ (SVGManager::collectGenreNames (*xml, true), juce::StringArray ({ "a 1", "c", "deep" }));
    EXPECT_EQ (SVGManager::collectGenreNames (*xml, false),
               juce::StringArray ({ "a_1::genre:X", "c::genre:Y::value:1", "deep::genre:Z" }));
    EXPECT_EQ (SVGManager::collectClassIds (*xml, true), juce::StringArray ({ "V", "Icon" }));
    EXPECT_EQ (SVGManager::collectClassIds (*xml, false), juce::StringArray ({ "V::class:Generic", "Icon::class:DynamicIcon" }));
}

TEST (ApplyIdToComponent, TheComponentIdBecomesTheNameAndTheTreeGetsTheProperties)
{
    juce::Component component;
    component.setComponentID ("login_button::value:3::toggle:true");
    juce::ValueTree tree ("svgProperties");
    Recorder excluded;
    tree.addListener (&excluded);

    // The id is replaced by its decoded name, so afterwards the tree is the place where the
    // properties are found.
    SVGManager::applyIdToComponent (component, tree, &excluded);

    EXPECT_EQ (component.getComponentID(), "login button");
    EXPECT_TRUE (sameVar (tree["value"], 3));
    EXPECT_TRUE (sameVar (tree["toggle"], true));
    EXPECT_TRUE (excluded.changes.isEmpty());
}
} // namespace
