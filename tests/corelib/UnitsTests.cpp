/*
 * Checks how parameter values become text with a unit, and how text becomes a value again. The
 * fixture tests pick a conversion with setConversionType and then inspect or call the function
 * pair that Units holds for it, so the choice has to come first. Keys that end in .js are loaded
 * through the in-memory server, whose map must be filled before the key is set. The last test
 * needs no fixture, because it calls static functions for note lengths, harmonies and text
 * similarity.
 */
#include "CapturingLogger.h"

#include <CoreLib/script/ScriptEngine.h>
#include <CoreLib/streams/ResourceLibrary.h>
#include <CoreLib/units/Units.h>

#include <gtest/gtest.h>

#include <map>

namespace
{
/** A stream server over scripts held in memory, with the resource library's engines. */
struct ScriptServer : Tandrel::StreamLibraryServer
{
    std::map<juce::String, juce::String> scripts;

    std::shared_ptr<juce::InputStream> openStream (const juce::String& url) override
    {
        // An unknown URL is answered with a null stream, not an empty one. The tests depend on the
        // difference: a missing script is passed over silently, while an empty script logs an
        // error.
        auto found = scripts.find (url);
        if (found == scripts.end())
            return nullptr;
        // The size is counted in UTF-8 bytes, not characters, so scripts with non-ASCII text are
        // not cut short. The final true makes the stream copy the data, so it stays valid if the
        // map entry changes later.
        return std::make_shared<juce::MemoryInputStream> (found->second.toRawUTF8(), found->second.getNumBytesAsUTF8(), true);
    }
};

struct UnitsFixture : ::testing::Test
{
    // The order of these members matters: units is built from references to factory and server, so
    // both must be constructed before it and destroyed after it.
    Tandrel::ResourceLibrary factory;
    ScriptServer server;
    Tandrel::Units units { factory, server };

    // Converts with the current type and the decimal places parsed from its key. EXPECT_TRUE only
    // records a failure and carries on, so the pointer is tested again before the call, and a
    // missing function yields an empty ValueUnit.
    Tandrel::ValueUnit toText (float v)
    {
        EXPECT_TRUE (units.getFunctions().toText != nullptr);
        return units.getFunctions().toText ? units.getFunctions().toText (v, units.getDecimalPlaces()) : Tandrel::ValueUnit();
    }
    // The unit may be left empty when the text already contains it, as in "-6 dB". A missing
    // function gives -12345, which no case expects, so the comparison fails as well.
    float fromText (const juce::String& value, const juce::String& unit = {})
    {
        EXPECT_TRUE (units.getFunctions().fromText != nullptr);
        return units.getFunctions().fromText ? units.getFunctions().fromText ({ value, unit }) : -12345.0f;
    }
};

struct ToTextCase
{
    const char* type;
    float value;
    const char* text;
    const char* unit;
};

TEST_F (UnitsFixture, ValueToTextByTypeKey)
{
    // Several rows pin down rounding. 999.9 Hz shows "999" because it is cut, not rounded, and
    // 0.005188 is about -45.7 dB yet shows "-45", while "tune,0" rounds 2.5 to 3 and -2.5 to -3.
    // For multiBeat the value counts sixteenths and the unit is the largest note that divides it
    // evenly: 6 is 3 x 1/8, 12 is 3 x 1/4, and 5 stays 5 x 1/16.
    const ToTextCase cases[] = {
        { "%", 0.5f, "50", "%" }, { "%", -0.004f, "0", "%" },
        { "dB", 1.0f, "0.0", "dB" }, { "dB", 0.0f, "-\xe2\x88\x9e", "dB" }, { "dB", 0.00001f, "-\xe2\x88\x9e", "dB" },
        { "dB", 0.005188f, "-45", "dB" }, { "dB", 0.5f, "-6.0", "dB" },
        { "time", 0.05f, "50.0", "ms" }, { "time", 0.25f, "250", "ms" }, { "time", 12.0f, "12.0", "s" },
        { "time", 2.5f, "2.50", "s" }, { "time", 0.005f, "5.00", "ms" },
        { "pan", 0.5f, "C", "" }, { "pan", 0.0f, "L50", "" }, { "pan", 1.0f, "R50", "" }, { "pan", 7.0f, "R50", "" },
        { "width", 0.004f, "MONO", "" }, { "width", 0.5f, "50", "" },
        { "tune", 1.25f, "1.25", "st" }, { "tune,0", 2.5f, "3", "st" }, { "tune,0", -2.5f, "-3", "st" },
        { "value", 0.1f, "0.1", "" }, { "value", 1234567.0f, "1.23457e+06", "" },
        { "sw", 0.49f, "OFF", "" }, { "sw", 0.5f, "ON", "" },
        { "frequency", 999.9f, "999", "Hz" }, { "frequency", 1500.0f, "1.5", "kHz" }, { "frequency,1", 5.0f, "5.0", "Hz" },
        { "frequencySV2", 0.0f, "26", "Hz" }, { "frequencySV2", 1.0f, "19.9", "kHz" },
        { "beat", 1.5f, "1.50", "1/4" },
        { "multiBeat", 16.0f, "1", "1/1" }, { "multiBeat", 6.0f, "3", "1/8" }, { "multiBeat", 5.0f, "5", "1/16" },
        { "multiBeat", 8.0f, "1", "1/2" }, { "multiBeat", 12.0f, "3", "1/4" }, { "multiBeat", 0.0f, "0", "1/1" },
        { "1/16", 0.5f, "2.00", "1/16" },
        { "bw", 1.0f, "1.00", "oct" }, { "q", 0.707f, "0.71", "" },
        { "phase", 0.5f, "180", "deg" },
        { "bits", 17.0f, "OFF", "" }, { "bits", 3.4f, "3", "" },
        { "harmony", 21.0f, "+m7", "" }, { "harmony", -1.0f, "Invalid", "" }, { "harmony", 1.0f, "\xc2\xb1m2", "" },
        { "slope", 20.0f, "18", "dB/Oct" }, { "slope", 2.0f, "6", "dB/Oct" }, { "slope", -50.0f, "6", "dB/Oct" },
        { "brannnockReverseTime", 0.0f, "OFF", "" }, { "brannnockReverseTime", 1.0f, "2.00", "s" },
        { "brannnockReverseBeat", 0.6f, "1/4", "" }, { "brannnockReverseBeat", 0.1f, "1/16", "" },
        { "velmoraSpeed", 0.5f, "125", "ms" },
        { "marlithDelayTime", 1.0f, "2.00", "s" }, { "marlithDelayTime", 0.0f, "OFF", "" },
        { "marlithDelayBeat", 1.0f, "1/1", "" }, { "marlithDelayBeat", 0.05f, "1/128", "" }, { "marlithDelayBeat", 2.0f / 22, "1/64T", "" },
        { "quistelSpeed", 0.25f, "75", "%" }, { "quistelSpeed", 0.75f, "150", "%" },
        { "phaserSpeed,3", 0.5f, "4.000", "Hz" },
        { "delaySync", 3.0f, "1", "/16" }, { "delaySync", 8.0f, "", "" },
        { "eqBandType", 3.0f, "Low Shelf", "" }, { "eqBandType", 9.0f, "Unknown", "" },
        { "eqRoute", 1.0f, "POST", "" }, { "eqRoute", 5.0f, "OFF", "" },
    };
    for (const auto& c : cases)
    {
        // One Units object serves all rows, so each switch must fully replace the conversion
        // before it.
        units.setConversionType (c.type);
        const auto vu = toText (c.value);
        // The expected texts are decoded explicitly as UTF-8 because the infinity and plus-minus
        // signs are multi-byte sequences, which juce::String does not accept from a plain char
        // pointer.
        EXPECT_EQ (vu.value, juce::String::fromUTF8 (c.text)) << c.type << " " << c.value;
        EXPECT_EQ (vu.unit, juce::String::fromUTF8 (c.unit)) << c.type << " " << c.value;
    }
}

struct FromTextCase
{
    const char* type;
    const char* text;
    const char* unit;
    float expected;
};

TEST_F (UnitsFixture, TextToValueByTypeKey)
{
    // The unit can come inside the text or beside it: "-6 dB" gives 10^(-6/20) = 0.501187. An
    // unknown dB unit leaves the number as a plain gain, so "2" with "x" is 2.0. Pan is not
    // clamped: "R80" gives 0.5 + 0.80 = 1.3. Some types do not invert their display: "1/64t" gives
    // 1/64 x 2/3 = 1/96 of a whole note, although the position that displays "1/64T" is 2/22.
    const FromTextCase cases[] = {
        { "%", "50", "", 0.5f },
        { "dB", "-inf", "dB", 0.0f }, { "dB", "-INF", "dB", 0.0f }, { "dB", "-Inf dB", "", 0.0f }, { "dB", "-\xe2\x88\x9e", "dB", 0.0f },
        { "dB", "-6 dB", "", 0.501187f }, { "dB", "50%", "", 0.5f }, { "dB", "2", "x", 2.0f }, { "dB", "-120", "dB", 0.0f },
        { "time", "1 kms", "", 1.0f }, { "time", "250ms", "", 0.25f }, { "time", "3", "ms", 0.003f },
        { "pan", "C", "", 0.5f }, { "pan", "L20", "", 0.3f }, { "pan", "R80", "", 1.3f },
        { "width", "mono", "", 0.0f }, { "width", "40", "", 0.4f },
        { "sw", "on", "", 1.0f }, { "sw", "yes", "", 0.0f },
        { "frequency", "1.5 kHz", "", 1500.0f }, { "frequency", "440", "Hz", 440.0f }, { "frequency", "2", "kHz", 2000.0f },
        { "frequencySV2", "20 kHz", "", 1.0f }, { "frequencySV2", "26", "Hz", 0.000024f },
        { "beat", "2", "1/8", 1.0f }, { "beat", "2", "bar", 0.0f },
        { "multiBeat", "1", "1/1", 4.0f }, // not the inverse of 16 -> "1" "1/1"
        { "phase", "180", "", 0.5f },
        { "bits", "OFF", "", 17.0f }, { "bits", "12", "", 12.0f },
        { "harmony", "+M7", "", 22.0f },
        { "velmoraSpeed", "125", "", 0.5f }, { "velmoraSpeed", "500", "", 0.0f },
        { "quistelSpeed", "75", "", 0.25f }, { "quistelSpeed", "150", "", 0.75f },
        { "phaserSpeed", "4", "", 0.5f },
        { "brannnockReverseBeat", "1/4", "", 0.25f }, { "brannnockReverseTime", "off", "", 0.0f },
        { "brannnockReverseTime", "2 s", "", 1.0f },
        { "marlithDelayBeat", "1/64t", "", 1.0f / 96 }, { "marlithDelayTime", "2 s", "", 1.0f },
        { "eqBandType", "low pass", "", 4.0f }, { "eqBandType", "anything", "", 2.0f },
        { "eqRoute", "post", "", 1.0f }, { "eqRoute", "nonsense", "", 0.0f },
        { "value", "abc", "", 0.0f },
    };
    for (const auto& c : cases)
    {
        units.setConversionType (c.type);
        // The tolerance of 1e-5 absorbs float rounding but is still small enough to tell the
        // frequencySV2 result for 26 Hz, 0.000024, from zero.
        EXPECT_NEAR (fromText (juce::String::fromUTF8 (c.text), c.unit), c.expected, 1e-5) << c.type << " " << c.text;
    }
}

TEST_F (UnitsFixture, TypeTextsAndDecimalPlaces)
{
    // The number after the comma sets the decimal places, and the current type keeps the whole key
    // including that suffix.
    units.setConversionType ("frequency,1");
    EXPECT_EQ (units.getDecimalPlaces(), 1);
    EXPECT_EQ (units.getCurrentType(), "frequency,1");
    EXPECT_EQ (units.getUnits(), juce::StringArray ({ "Hz", "kHz" }));

    // Without a suffix the places return to the default of 2; the 1 from the previous key does not
    // linger.
    units.setConversionType ("frequency");
    EXPECT_EQ (units.getDecimalPlaces(), 2);

    // An unknown key is only half applied: its decimal places are taken and both functions and the
    // unit list are cleared, but the current type still names the last known key. Callers
    // therefore have to test the functions for null and cannot go by getCurrentType.
    units.setConversionType ("unknownKey,3");
    EXPECT_EQ (units.getDecimalPlaces(), 3);
    EXPECT_EQ (units.getCurrentType(), "frequency");
    EXPECT_EQ (units.getFunctions().toText, nullptr);
    EXPECT_EQ (units.getFunctions().fromText, nullptr);
    EXPECT_TRUE (units.getUnits().isEmpty());

    // A suffix that is not a number counts as 0 places, not as the default of 2.
    units.setConversionType ("frequency,abc");
    EXPECT_EQ (units.getDecimalPlaces(), 0);

    // A script URL in any case leaves the decimal places alone (and a missing script changes nothing).
    units.setConversionType ("dB,4");
    units.setConversionType ("missing.JS");
    EXPECT_EQ (units.getDecimalPlaces(), 4);
    EXPECT_EQ (units.getCurrentType(), "dB,4");
    EXPECT_NE (units.getFunctions().toText, nullptr);
}

TEST_F (UnitsFixture, ListsAndFunctionPairs)
{
    // The value is scaled by the number of entries and cut to an index: 0.99 x 4 = 3.96 picks
    // entry 3, "d". Exactly 1.0 gives index 4, past the end, and so an empty text.
    units.setConversionType ("list", juce::StringArray { "a", "b", "c", "d" });
    EXPECT_EQ (toText (0.99f).value, "d");
    EXPECT_EQ (toText (1.0f).value, "");
    EXPECT_EQ (toText (-0.3f).value, ""); // index -1
    // The way back is index divided by count, so "c" gives 2 / 4 = 0.5. The match is
    // case-sensitive, and text without a match gives 0, the same value as the first entry.
    EXPECT_FLOAT_EQ (fromText ("c"), 0.5f);
    EXPECT_FLOAT_EQ (fromText ("C"), 0.0f);
    EXPECT_EQ (units.getCurrentType(), "list");

    // Only one half of the pair is set. The other half must stay null after the switch, with no
    // built-in function filled in for it.
    Tandrel::Units::Functions pair;
    pair.toText = [] (float v, int) { return Tandrel::ValueUnit { juce::String (v * 3), "u" }; };
    units.setConversionType ("own", pair);
    EXPECT_EQ (toText (2.0f).unit, "u");
    EXPECT_EQ (units.getFunctions().fromText, nullptr);

    // An empty list is not a list: the type key decides.
    units.setConversionType ("sw", juce::StringArray());
    EXPECT_EQ (toText (1.0f).value, "ON");
}

TEST_F (UnitsFixture, DelaySyncLeavesNoTextToValueFunction)
{
    // Choosing frequency first installs a text-to-value function, so the null check below shows
    // that delaySync removes it and not merely that none was ever there.
    units.setConversionType ("frequency");
    units.setConversionType ("delaySync");
    EXPECT_EQ (toText (7.0f).unit, "/1");
    EXPECT_EQ (units.getFunctions().fromText, nullptr);
}

TEST_F (UnitsFixture, ScriptConversions)
{
    // valueToText returns a pair of text and unit, and textToValue receives such a pair, with the
    // text at index 0. The empty string in getUnits is there to show that blank units are dropped
    // from the list.
    server.scripts["conv/double.js"] = "function getUnits() { return [\"x\", \"\", \"y\"]; }\n"
                                       "function valueToText(v) { return [\"\" + (v * 2), \"x\"]; }\n"
                                       "function textToValue(a) { return parseFloat(a[0]) / 2; }\n";
    server.scripts["conv/empty.js"] = "";
    server.scripts["conv/broken.js"] = "function valueToText(v) { return ; ";
    server.scripts["conv/wrongkind.js"] = "function valueToText(v) { return 5; } function textToValue(a) { return \"no\"; }";

    // Created before the first conversion, so that the counts below cover everything the scripts
    // cause to be logged.
    kwtest::CapturingLogger capture;
    units.setConversionType ("conv/double.js");
    EXPECT_EQ (units.getCurrentType(), "conv/double.js");
    EXPECT_EQ (units.getUnits(), juce::StringArray ({ "x", "y" }));
    // Compared as a number, so the test does not depend on whether the script engine prints 3 or
    // 3.0.
    EXPECT_EQ (toText (1.5f).value.getDoubleValue(), 3.0);
    EXPECT_EQ (toText (1.5f).unit, "x");
    EXPECT_FLOAT_EQ (fromText ("8", "x"), 4.0f);
    EXPECT_EQ (capture.count(), 0u);

    units.setConversionType ("conv/empty.js");
    units.setConversionType ("conv/broken.js");
    const auto lines = capture.take();
    // This must be an ASSERT: the lines below index the vector and would read past its end if a
    // message were missing.
    ASSERT_EQ (lines.size(), 2u);
    EXPECT_TRUE (lines[0].endsWith (") Error: executing conv/empty.js : script is empty")) << lines[0];
    EXPECT_TRUE (lines[1].contains (") Error: executing conv/broken.js : ")) << lines[1];
    EXPECT_GT (lines[1].length(), lines[0].length() - 20);
    // The old conversion stays.
    EXPECT_EQ (units.getCurrentType(), "conv/double.js");
    EXPECT_EQ (toText (2.0f).value.getDoubleValue(), 4.0);

    // Functions that return the wrong kind of result do not make a script fail to load. The type
    // changes and nothing is logged; a number in place of the pair becomes empty text, and a
    // string in place of a number becomes 0.
    units.setConversionType ("conv/wrongkind.js");
    EXPECT_EQ (toText (1.0f).value, "");
    EXPECT_EQ (fromText ("1"), 0.0f);
    EXPECT_EQ (units.getCurrentType(), "conv/wrongkind.js");

    // A missing script changes nothing and logs nothing.
    units.setConversionType ("conv/none.js");
    EXPECT_EQ (units.getCurrentType(), "conv/wrongkind.js");
    // The count is still the two errors from before, so taking the lines did not reset it.
    EXPECT_EQ (capture.count(), 2u);
}

TEST (UnitsTables, NoteLengthsHarmoniesAndSimilarity)
{
    // Index 0 stands for no note length, and indices outside the table, here 13 and -1, give the
    // same empty name instead of reading out of bounds.
    EXPECT_EQ (Tandrel::Units::noteLengthName (0), "");
    EXPECT_EQ (Tandrel::Units::noteLengthName (6), "1/4");
    EXPECT_EQ (Tandrel::Units::noteLengthName (13), "");
    EXPECT_EQ (Tandrel::Units::noteLengthName (-1), "");

    // A packed note length holds the table index in its low bits, with 0x10000 for a triplet and
    // 0x20000 for a dotted note. "1/8T" is therefore 5 | 0x10000, and both flags together make
    // 0x30000. The T must come before the dot: "1/2.T" is rejected, and rejected text packs to 0.
    const struct { const char* text; int packed; const char* back; } notes[] = {
        { "1/4", 6, "1/4" }, { "1/8T", 5 | 0x10000, "1/8T" }, { "1/16.", 4 | 0x20000, "1/16." },
        { "1/2T.", 7 | 0x30000, "1/2T." }, { "1/2.T", 0, "" }, { "", 0, "" }, { "3/4", 0, "" },
    };
    for (const auto& n : notes)
    {
        EXPECT_EQ (Tandrel::Units::parseNoteLength (n.text), n.packed) << n.text;
        EXPECT_EQ (Tandrel::Units::noteLengthToText (n.packed), n.back) << n.text;
    }
    // Flags without a note index give no text, and neither does an index beyond the table.
    EXPECT_EQ (Tandrel::Units::noteLengthToText (0x30000), "");
    EXPECT_EQ (Tandrel::Units::noteLengthToText (20), "");

    // A quarter note is one beat, so two of them are 2 beats. A dot multiplies by 1.5 and a
    // triplet by 2/3, which makes three quarter triplets 2 beats.
    EXPECT_FLOAT_EQ (Tandrel::Units::noteLengthToBeats (6, 2.0f), 2.0f);
    EXPECT_FLOAT_EQ (Tandrel::Units::noteLengthToBeats (6 | 0x20000, 1.0f), 1.5f);
    EXPECT_NEAR (Tandrel::Units::noteLengthToBeats (6 | 0x10000, 3.0f), 2.0f, 1e-5);
    EXPECT_FLOAT_EQ (Tandrel::Units::noteLengthToBeats (0, 3.0f), 0.0f);
    // Index 8 is the whole note of 4 beats, so 8 beats hold 2 of them. Index 0 has no length and
    // returns 0 rather than dividing by zero.
    EXPECT_FLOAT_EQ (Tandrel::Units::beatsToNoteLengths (8, 8.0f), 2.0f);
    EXPECT_FLOAT_EQ (Tandrel::Units::beatsToNoteLengths (0, 8.0f), 0.0f);

    // Checks the round trip for indices 12 to 56, the last valid one; 57 is named "Invalid" below.
    // Text that is not recognised maps to 0, the same index as "None".
    for (int i = 12; i < 57; ++i)
        EXPECT_EQ (Tandrel::Units::textToHarmonyIndex (Tandrel::Units::harmonyShortName (i)[0]), i) << i;
    EXPECT_EQ (Tandrel::Units::textToHarmonyIndex (juce::String::fromUTF8 ("\xc2\xb1m2")), 1);
    EXPECT_EQ (Tandrel::Units::textToHarmonyIndex (juce::String::fromUTF8 ("\xc2\xb1zz")), 0);
    EXPECT_EQ (Tandrel::Units::textToHarmonyIndex ("None"), 0);
    EXPECT_EQ (Tandrel::Units::textToHarmonyIndex ("maj"), 0);
    EXPECT_EQ (Tandrel::Units::harmonyShortName (57)[0], "Invalid");
    EXPECT_EQ (Tandrel::Units::harmonyLongName (255)[0], " ");
    EXPECT_EQ (Tandrel::Units::harmonyLongName (22)[0], "Major 7thInversions");
    EXPECT_EQ (Tandrel::Units::harmonyIndexFromLongName ("dom #11"), 56);
    EXPECT_EQ (Tandrel::Units::harmonyIndexFromLongName ("nothing"), 0);

    // The score is the number of distinct characters in both texts divided by the number in
    // either. "abc" and "bcd" share b and c out of a, b, c and d, so 2 / 4 = 0.5. Order and
    // repetition do not count, which is why "aab" and "ba" score 1.
    EXPECT_DOUBLE_EQ (Tandrel::Units::characterSimilarity ("abc", "bcd"), 0.5);
    EXPECT_DOUBLE_EQ (Tandrel::Units::characterSimilarity ("", "abc"), 0.0);
    EXPECT_DOUBLE_EQ (Tandrel::Units::characterSimilarity ("xy", "ab"), 0.0);
    EXPECT_DOUBLE_EQ (Tandrel::Units::characterSimilarity ("aab", "ba"), 1.0);

    // A pair survives the trip through a var, while a var that holds a plain string gives an empty
    // ValueUnit.
    const auto pair = Tandrel::valueUnitToVar ({ "1", "dB" });
    EXPECT_EQ (Tandrel::varToValueUnit (pair).unit, "dB");
    EXPECT_EQ (Tandrel::varToValueUnit ("plain").value, "");
}
} // namespace
