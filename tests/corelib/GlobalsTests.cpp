/*
 * Checks small helpers for versions, numbers, note names, JSON values, constant names, build data,
 * the trash and value ramps. Many tests are tables of inputs and results run through one loop,
 * which prints the input on failure so that the broken row can be found. Merged JSON values are
 * compared as text. Tests that need files make their own temporary folder, and the trash test also
 * redirects the home folder through the environment, so it must run inside its fixture.
 */
#include <CoreLib/globals/BuildInfo.h>
#include <CoreLib/globals/ConstantNames.h>
#include <CoreLib/globals/FileHelpers.h>
#include <CoreLib/globals/JsonFiles.h>
#include <CoreLib/globals/NoteNames.h>
#include <CoreLib/globals/Values.h>
#include <CoreLib/globals/Versions.h>

#include "../support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
juce::var json (const char* text) { return juce::JSON::fromString (text); }
// Both sides of a comparison pass through the same writer, so spacing cannot matter. The order of
// properties can: an expected object has to list them in the order in which they were added.
std::string dump (const juce::var& v) { return juce::JSON::toString (v, true).toStdString(); }

TEST (Globals, Versions)
{
    // Each part takes eight bits, the first one at the top; missing parts count as 0.
    EXPECT_EQ (Tandrel::versionToInt ("1.2.3.4"), 0x01020304);
    EXPECT_EQ (Tandrel::intToVersion (0x01020304), "1.2.3.4");
    EXPECT_EQ (Tandrel::intToVersion (0xff000001u), "255.0.0.1");
    EXPECT_EQ (Tandrel::versionToInt ("1,2"), 0x01020000);
    EXPECT_EQ (Tandrel::versionToInt ("1.300"), 300 << 16); // the spilled bit of 300 meets the 1 already there
    EXPECT_EQ (Tandrel::splitVersion (" 1 . 2,,3 "), juce::StringArray ({ "1", "2", "3" }));

    // Valid means exactly three parts, digits only, each from 0 to 255. 4294967296 is 2 to the
    // power 32 and would wrap to 0 in 32 bits, so the range test has to hold for long numbers too.
    const struct { const char* text; bool valid; } cases[] = {
        { "1.2.3", true }, { "1.2.3.4", false }, { "1.2.256", false }, { "1.a.3", false }, { "1.2", false },
        { "0.0.255", true }, { "1.2.-3", false },
        // leading zeros do not change the value of a part
        { "01.02.03", true }, { "1.2.0003", true }, { "000.000.000", true }, { "1.2.000255", true },
        { "1.2.00000000000000000007", true }, { "1.2.0256", false }, { "1.2.99999999999", false },
        { "1.2.4294967296", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (Tandrel::isValidVersion (c.text), c.valid) << c.text;
    EXPECT_TRUE (Tandrel::versionHasHighThirdPart ("1.2.100.0"));
    EXPECT_FALSE (Tandrel::versionHasHighThirdPart ("1.2.100"));
    EXPECT_FALSE (Tandrel::versionHasHighThirdPart ("1.2.99.0"));
}

TEST (Globals, ByteSizesAndNumbers)
{
    // The next unit starts above 1024, not at it: 1024 stays in bytes, while 1025 KB become 1025 /
    // 1024 = 1.0009765625 MB. The largest 64-bit value is one short of 2 to the power 64 and
    // rounds to 16 EB as a double.
    const struct { juce::uint64 bytes; double value; const char* unit; } scales[] = {
        { 0, 0, "bytes" }, { 1024, 1024, "bytes" }, { 1536, 1.5, "KB" }, { 1023ull << 10, 1023, "KB" }, { 1025ull << 10, 1.0009765625, "MB" },
        { 3ull << 30, 3, "GB" }, { ~0ull, 16, "EB" },
    };
    for (const auto& s : scales)
    {
        const auto [value, unit] = Tandrel::scaleBytes (s.bytes);
        EXPECT_NEAR (value, s.value, 1e-9) << s.bytes;
        EXPECT_EQ (unit, s.unit) << s.bytes;
    }
    EXPECT_EQ (Tandrel::formatBytes (1536, 3), "1.5 KB");
    // 123456 / 1024 is 120.5625. The number is cut, not rounded, and the limit counts characters
    // including the point; digits before the point stay even beyond the limit.
    EXPECT_EQ (Tandrel::formatBytes (123456, 3), "120 KB");
    EXPECT_EQ (Tandrel::formatBytes (10, 0), "10 bytes");
    EXPECT_EQ (Tandrel::formatSignificant (123456.7, 3), "123456");
    EXPECT_EQ (Tandrel::formatSignificant (1.25, 2), "1"); // "1." loses its point
    EXPECT_EQ (Tandrel::formatSignificant (1.25, 3), "1.2");
    EXPECT_EQ (Tandrel::formatSignificant (10.5, 3), "10");
    EXPECT_EQ (Tandrel::countDigits (0), 1);
    EXPECT_EQ (Tandrel::countDigits (-123), 3);
    EXPECT_EQ (Tandrel::countDigits (2147483647), 10);
    EXPECT_EQ (Tandrel::splitIntoChunks (7, 3), juce::Array<int> ({ 3, 3, 1 }));
    EXPECT_EQ (Tandrel::splitIntoChunks (3, 0), juce::Array<int> ({ 1, 1, 1 }));
    EXPECT_TRUE (Tandrel::splitIntoChunks (0, 5).isEmpty());
    EXPECT_TRUE (Tandrel::splitIntoChunks (-4, 5).isEmpty());
}

TEST (Globals, NoteNames)
{
    // The flag sets the number of the lowest octave: true gives c4 = (4 + 1) * 12 = 60, false
    // gives C3 = (3 + 2) * 12 = 60. Without an octave the note lies in the lowest one. Bad names
    // give -1, but a good name above the MIDI range is not clipped: b9 is 10 * 12 + 11 = 131.
    const struct { const char* name; bool minusOne; int note; } cases[] = {
        { "c4", true, 60 }, { "C3", false, 60 }, { "c#3", false, 61 }, { "db3", false, 61 }, { "c-1", true, 0 },
        { "c", true, 0 }, { "c", false, 0 }, { "h3", true, -1 }, { " C 4 ", true, 60 }, { "c#+3", false, 61 },
        { "db-1", true, 1 }, { "cx3", true, -1 }, { "c#x3", true, -1 }, { "c10", true, -1 }, { "", true, -1 },
        { "g9", true, 127 }, { "b9", true, 131 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (Tandrel::noteNameToMidiNote (c.name, c.minusOne), c.note) << c.name;

    // Each row types one character behind the current text; an empty result means it is refused. e
    // and B take no sharp, a minus can follow the letter or the sharp, and after an octave digit a
    // further digit is refused.
    const struct { const char* current; const char* typed; bool accepted; } filter[] = {
        { "", "g", true }, { "", "G", true }, { "", "3", false }, { "", "h", false },
        { "c", "#", true }, { "c", "0", true }, { "c", "8", true }, { "c", "9", false }, { "e", "#", false },
        { "B", "#", false }, { "c#", "#", false }, { "c", "-", true }, { "c#", "-", true }, { "c-", "-", false },
        { "c4", "1", false }, { "c#-", "2", true }, { "c#-2", "1", false },
    };
    for (const auto& f : filter)
        EXPECT_EQ (Tandrel::filterNoteNameInput (f.current, f.typed), f.accepted ? juce::String (f.typed) : juce::String())
            << f.current << " + " << f.typed;

    const char* text = "123abc";
    EXPECT_EQ (Tandrel::readDecimal (text), 123);
    EXPECT_STREQ (text, "abc");
    EXPECT_EQ (Tandrel::readDecimal (text), 0);
    const char* huge = "99999999999999999999";
    Tandrel::readDecimal (huge); // no overflow fault
    EXPECT_STREQ (huge, "");
}

TEST (Globals, ResolveAndReadProperty)
{
    // Braces hold an expression, a colon a note name, a dollar sign hex digits. A broken
    // expression gives void, while a bad note or hex number comes back as the text it was. :C3 is
    // (3 + 1) * 12 = 48, so octaves start at -1 here.
    EXPECT_EQ ((int) Tandrel::resolveValue ("{1+2}"), 3);
    EXPECT_TRUE (Tandrel::resolveValue ("{1+}").isVoid());
    EXPECT_EQ ((int) Tandrel::resolveValue (":C3"), 48);
    EXPECT_EQ (Tandrel::resolveValue (":zz").toString(), ":zz");
    EXPECT_EQ ((int) Tandrel::resolveValue ("$ff"), 255);
    EXPECT_EQ ((int) Tandrel::resolveValue (" $FF "), 255);
    EXPECT_EQ (Tandrel::resolveValue ("$fg").toString(), "$fg");
    EXPECT_EQ (Tandrel::resolveValue ("plain").toString(), "plain");
    EXPECT_EQ ((int) Tandrel::resolveValue (7), 7);

    const auto object = json (R"({"n": "{2*4}", "list": [10, 20, 30], "empty": [], "flag": "1", "f": 0.5})");
    int n = 0;
    Tandrel::readProperty (n, object, "n");
    EXPECT_EQ (n, 8);
    int missing = 42;
    // An absent property leaves the variable's value in place, so callers can preset their
    // default.
    Tandrel::readProperty (missing, object, "nothing");
    EXPECT_EQ (missing, 42);
    juce::String kept = "$10";
    Tandrel::readProperty (kept, object, "nothing"); // the current content is resolved as well
    EXPECT_EQ (kept, "16");
    float f = 0;
    Tandrel::readProperty (f, object, "f");
    EXPECT_FLOAT_EQ (f, 0.5f);
    bool flag = false;
    Tandrel::readProperty (flag, object, "flag");
    EXPECT_TRUE (flag);

    // Indexes wrap around the three entries: 4 lands on 1, -1 and -4 on the last, -3 on the first.
    // A plain % keeps the minus sign in C++, so negative indexes need an extra step.
    const struct { int index; int expected; } indexed[] = { { 0, 10 }, { 4, 20 }, { -1, 30 }, { -4, 30 }, { -3, 10 } };
    for (const auto& c : indexed)
    {
        int value = 0;
        Tandrel::readProperty (value, object, "list", c.index);
        EXPECT_EQ (value, c.expected) << c.index;
    }
    double unchanged = 1.5;
    Tandrel::readProperty (unchanged, object, "empty", 3);
    EXPECT_DOUBLE_EQ (unchanged, 1.5);
    juce::var whole;
    Tandrel::readProperty (whole, object, "n", 2); // not an array: the property itself
    EXPECT_EQ ((int) whole, 8);
}

TEST (Globals, MergeAndAppend)
{
    // Mode 0 replaces the array, mode 1 overwrites from the front and keeps the rest, mode 2
    // appends.
    const struct { int mode; const char* expected; } modes[] = { { 0, "[9]" }, { 1, "[9,2,3]" }, { 2, "[1,2,3,9]" } };
    for (const auto& m : modes)
    {
        auto target = json ("[1,2,3]");
        Tandrel::mergeArrays (target, json ("[9]"), m.mode);
        EXPECT_EQ (dump (target), dump (json (m.expected))) << m.mode;
    }
    auto longer = json ("[1]");
    Tandrel::mergeArrays (longer, json ("[7,8]"), 1);
    EXPECT_EQ (dump (longer), dump (json ("[7,8]")));

    auto target = json (R"({"a": {"x": 1}, "b": [1]})");
    // The mode also reaches nested values: object a gains y and keeps x, and array b is appended
    // to because of mode 2.
    Tandrel::mergeValues (target, json (R"({"a": {"y": 2}, "b": [2], "c": 3})"), 2);
    EXPECT_EQ (dump (target), dump (json (R"({"a": {"x": 1, "y": 2}, "b": [1, 2], "c": 3})")));
    Tandrel::mergeValues (target, juce::var(), 0);
    Tandrel::mergeValues (target, 5, 0); // a non-object source changes nothing
    EXPECT_TRUE (target.isObject());
    juce::var array = json ("[1]");
    // A single value is added to an array even in mode 0, but takes the place of another single
    // value, as below.
    Tandrel::mergeValues (array, "x", 0);
    EXPECT_EQ (dump (array), dump (json (R"([1, "x"])")));
    juce::var scalar = 1;
    Tandrel::mergeValues (scalar, "x", 0);
    EXPECT_EQ (scalar.toString(), "x");

    EXPECT_EQ (dump (Tandrel::appendInt (json ("[1]"), 2)), dump (json ("[1,2]")));
    EXPECT_EQ (dump (Tandrel::appendInt (1, 2)), dump (json ("[1,2]")));
    EXPECT_EQ ((int) Tandrel::appendInt ("x", 2), 2);

    const auto record = Tandrel::makePropertyObject ("child", juce::Identifier ("text"), 5);
    EXPECT_EQ (dump (record), dump (json (R"({"target": "child", "property": "text", "value": 5})")));
    EXPECT_EQ (Tandrel::makeObjectPtr (nullptr)->getProperties().size(), 0);
}

TEST (Globals, ApproximatelyEqualAndMatchers)
{
    // With a whole number on the left, 1.5 is cut to 1 and the tolerance plays no part: 1 fits and
    // 2 does not, even with tolerance 10. Between doubles the tolerance counts, inside arrays and
    // objects as well, though their sizes must agree. Undefined does not even equal itself.
    const struct { juce::var a, b; double tolerance; bool equal; } cases[] = {
        { 1.0, 1.05, 0.1, true }, { 1.0, 1.5, 0.1, false }, { 1, 1.5, 1.0, true }, { 1, 1.5, 10.0, true },
        { 2, 1.5, 10.0, false }, { "1.5", 1.5, 0.0, true }, { "a", "a", 0, true }, { "a", "A", 0, false },
        { juce::var(), juce::var(), 0, true }, { juce::var::undefined(), juce::var::undefined(), 0, false },
        { json ("[1.0, 2]"), json ("[1.01, 2]"), 0.1, true }, { json ("[]"), json ("[]"), 0, true },
        { json ("[1]"), json ("[1, 2]"), 0, false }, { json (R"({"a": 1.0})"), json (R"({"a": 1.04})"), 0.05, true },
        { json (R"({"a": 1})"), json (R"({"a": 1, "b": 2})"), 0, false }, { true, 1, 0, true },
    };
    for (const auto& c : cases)
        EXPECT_EQ (Tandrel::approximatelyEqual (c.a, c.b, c.tolerance), c.equal) << c.a.toString() << " ~ " << c.b.toString();

    EXPECT_TRUE (Tandrel::matchesEqual ("Hello", "hello"));
    EXPECT_TRUE (Tandrel::matchesStart ("Hello", "HE"));
    EXPECT_TRUE (Tandrel::matchesEnd ("Hello", "LO"));
    EXPECT_TRUE (Tandrel::matchesContains ("Hello", "ell"));
    EXPECT_TRUE (Tandrel::matchesEqual (json (R"(["A", "b"])"), "a"));
    EXPECT_TRUE (Tandrel::matchesStart (json (R"(["A", "b"])"), "a"));
    EXPECT_TRUE (Tandrel::matchesEnd (json (R"(["A", "b"])"), "B"));
    EXPECT_TRUE (Tandrel::matchesContains (json (R"(["A", "b"])"), "b"));
    EXPECT_FALSE (Tandrel::matchesContains (json (R"(["Abc"])"), "b"));
    EXPECT_TRUE (Tandrel::matchesEqual (json ("[]"), ""));
    EXPECT_FALSE (Tandrel::matchesContains (json ("[]"), ""));

    const struct { const char* text; bool value; } bools[] = {
        { "x", true }, { "X", true }, { "Yes", true }, { "TRUE", true }, { "o", false }, { "no", false },
        { "False", false }, { "0.7", true }, { "0.4", false }, { "", false }, { "maybe", false },
    };
    for (const auto& b : bools)
        EXPECT_EQ (Tandrel::textToBool (b.text), b.value) << b.text;
}

TEST (Globals, JsonFilesAndScripts)
{
    kwtest::TempDir dir ("globals");
    const auto file = dir.write ("a.json", R"({"a": [1, 2]})");
    auto result = juce::Result::ok();
    EXPECT_EQ (Tandrel::loadJsonFile (juce::File (file.string()), &result)["a"].size(), 2);
    EXPECT_TRUE (result.wasOk());

    EXPECT_TRUE (Tandrel::loadJsonFile (juce::File (file.string() + ".missing"), &result).isVoid());
    EXPECT_EQ (result.getErrorMessage(), "Unable to load JSON file");
    EXPECT_TRUE (Tandrel::loadJsonFile (juce::File (dir.path().string()), &result).isVoid());
    EXPECT_TRUE (result.failed());

    // 6 is the length of the text, and false means the stream reads the literal in place without a
    // copy.
    juce::MemoryInputStream stream ("[true]", 6, false);
    EXPECT_TRUE ((bool) Tandrel::parseJsonResource (stream, &result)[0]);

    EXPECT_EQ ((int) Tandrel::parseJsonOrScript ("{\"a\": 1}", &result)["a"], 1);
    EXPECT_TRUE (result.wasOk());
    EXPECT_EQ ((int) Tandrel::parseJsonOrScript ("6 * 7", &result), 42);
    EXPECT_TRUE (result.wasOk());
    Tandrel::parseJsonOrScript ("6 *", &result);
    EXPECT_TRUE (result.failed());
    EXPECT_TRUE (result.getErrorMessage().contains (" / ")) << result.getErrorMessage();
}

TEST (Globals, ConstantNamesAndStringArrays)
{
    // With true, a prefix the name already starts with is not repeated. The rest, " Room #2",
    // becomes "_ROOM__2" and is joined by one more underscore, hence the double one after BIG.
    EXPECT_EQ (Tandrel::toConstantName ("Big Room #2", "BIG", true), "BIG__ROOM__2");
    EXPECT_EQ (Tandrel::toConstantName ("Big Room #2", "BIG", false), "BIG_BIG_ROOM__2");
    EXPECT_EQ (Tandrel::toConstantNameSharpAsS ("C#-1.x", "", false), "CS_1_X");
    // The literal is split because b is a hex digit and would be read as part of \xa4. The umlaut
    // and the exclamation mark leave nothing behind, unlike space, # or a dot, which become
    // underscores.
    EXPECT_EQ (Tandrel::toConstantName ("a\xc3\xa4" "b!", "", false), "AB");
    EXPECT_EQ (Tandrel::commonPrefixLength ("Bx", "BIG", true), 0); // one common character is not enough

    juce::StringArray target { "a", "b", "c" };
    Tandrel::retainStrings (target, { "c", "a" });
    EXPECT_EQ (target, juce::StringArray ({ "a", "c" }));
    Tandrel::retainStrings (target, {});
    EXPECT_TRUE (target.isEmpty());
    EXPECT_TRUE (Tandrel::containsAny ({ "a", "b" }, { "x", "b" }));
    EXPECT_FALSE (Tandrel::containsAny ({ "a" }, {}));
    EXPECT_TRUE (Tandrel::containsAll ({ "a" }, { "a", "b" }));
    EXPECT_FALSE (Tandrel::containsAll ({ "a", "z" }, { "a", "b" }));
}

TEST (Globals, BuildInfo)
{
    const auto built = Tandrel::getBuildTime();
    EXPECT_GE (built.getYear(), 2024);
    EXPECT_EQ (built.getSeconds(), 0);
    EXPECT_LE (built.toMilliseconds(), juce::Time::getCurrentTime().toMilliseconds());
    EXPECT_EQ (Tandrel::monthIndex ("dec"), 11);
    // Months count from 0, and an unknown name also gives 0, so it cannot be told from January.
    EXPECT_EQ (Tandrel::monthIndex ("Foo"), 0);

    // This checkout has no framework submodule: the empty object.
    const auto own = Tandrel::getGitInfo();
    ASSERT_TRUE (own.isObject());
    EXPECT_EQ (own.getDynamicObject()->getProperties().size(), 0);

    kwtest::TempDir tree ("gitinfo");
    tree.write ("repo/.git/modules/submodules/TandrelLib/HEAD", "  ref: refs/heads/main \n");
    tree.write ("repo/.git/modules/submodules/TandrelLib/refs/heads/main", "0123abcd\n");
    // The search starts at this file and climbs to the folder that holds .git. HEAD names a ref,
    // the ref's file holds the commit, and the white space around both is trimmed.
    const auto source = tree.write ("repo/src/deep/Globals.cpp", "");
    const auto info = Tandrel::getGitInfo (juce::File (source.string()));
    EXPECT_EQ (info["commit"].toString(), "0123abcd");
    EXPECT_EQ (info["ref"].toString(), "refs/heads/main");

    // HEAD holds a commit here instead of naming a ref, which gives the empty object, as does a
    // folder that does not exist.
    tree.write ("detached/.git/modules/submodules/TandrelLib/HEAD", "0123abcd\n");
    EXPECT_EQ (Tandrel::getGitInfo (juce::File ((tree / "detached").string())).getDynamicObject()->getProperties().size(), 0);
    EXPECT_EQ (Tandrel::getGitInfo (juce::File ((tree / "nowhere").string())).getDynamicObject()->getProperties().size(), 0);
}

/** Points HOME (and the XDG folders) at a private folder for one test. */
struct HomeFixture : ::testing::Test
{
    kwtest::TempDir home { "home" };
    std::string saved[4];
    const char* names[4] = { "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME" };

    void SetUp() override
    {
        for (int i = 0; i < 4; ++i)
        {
            const char* v = std::getenv (names[i]);
            // getenv gives null for an unset variable, and a std::string must not be built from
            // null.
            saved[i] = v != nullptr ? v : "";
        }
        // The environment belongs to the whole process. The final 1 makes setenv replace a value
        // already set.
        setenv ("HOME", home.path().c_str(), 1);
        setenv ("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
        setenv ("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
        setenv ("XDG_CACHE_HOME", (home / ".cache").c_str(), 1);
    }
    void TearDown() override
    {
        // googletest runs this after a failed test too, so later tests do not inherit the private
        // folder.
        for (int i = 0; i < 4; ++i)
            setenv (names[i], saved[i].c_str(), 1);
    }
};

TEST_F (HomeFixture, TrashWithUniqueName)
{
    kwtest::TempDir work ("trash");
    const auto first = work.write ("song.wav", "x");

    // No bin: false, and the file has already been renamed in its folder.
    EXPECT_FALSE (Tandrel::trashWithUniqueName (juce::File (first.string())));
    EXPECT_FALSE (std::filesystem::exists (first));
    // Counted, because an empty folder would let the loop pass without a single check.
    int renamed = 0;
    for (const auto& entry : std::filesystem::directory_iterator (work.path()))
    {
        const auto name = entry.path().filename().string();
        // Checks the front and the length: "song{}.wav" has 10 characters and 36 more are
        // inserted, so 46 in all.
        EXPECT_TRUE (name.rfind ("song{", 0) == 0 && name.size() == std::string ("song{}.wav").size() + 36) << name;
        ++renamed;
    }
    EXPECT_EQ (renamed, 1);

    std::filesystem::create_directories (home / ".local/share/Trash/files");
    const auto second = work.write ("take.wav", "y");
    EXPECT_TRUE (Tandrel::trashWithUniqueName (juce::File (second.string())));
    EXPECT_FALSE (std::filesystem::exists (second));
    int trashed = 0;
    for (const auto& entry : std::filesystem::directory_iterator (home / ".local/share/Trash/files"))
    {
        EXPECT_EQ (entry.path().extension(), ".wav");
        ++trashed;
    }
    EXPECT_EQ (trashed, 1);

    EXPECT_FALSE (Tandrel::trashWithUniqueName (juce::File ((work / "absent.wav").string())));
}

TEST (Globals, Ramp)
{
    // Start values other than 0 show that step and scale are really set to 0 by the calls below.
    float current = 0, offset = 1, scale = 1, step = 1;
    Tandrel::computeRamp (1, 0, 0, current, offset, scale, step);
    EXPECT_EQ (current, 1);
    EXPECT_EQ (step, 0);

    current = 0;
    // With 0.1 as second argument the ramp is a straight line: step is (1 - 0) / 4 = 0.25 and
    // scale is not used.
    Tandrel::computeRamp (1, 0.1f, 4, current, offset, scale, step);
    EXPECT_FLOAT_EQ (step, 0.25f);
    EXPECT_EQ (scale, 0);

    current = 0;
    Tandrel::computeRamp (2, 3.0f, 10, current, offset, scale, step);
    // Here the value after n steps is offset minus scale times step to the power n: 0 at the start
    // and 2, the target, after 10.
    EXPECT_NEAR (offset - scale * std::pow (step, 0), 0.0, 1e-5);
    EXPECT_NEAR (offset - scale * std::pow (step, 10), 2.0, 1e-4);
}
} // namespace
