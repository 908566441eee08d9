/*
 * Converts parameter values to text with a unit and back, and names note lengths and harmonies.
 * setConversionType picks the pair of functions in use from a script, a list of names, functions
 * handed in by the caller or the built-in table, and sets the unit list to match. Script
 * conversions share one engine, made on first need and kept, because the stored functions go on
 * calling it. The static converters keep no state; the table refers to them, and some of its rows
 * combine them with a scaling of their own.
 */
#include <CoreLib/dsp/ParameterCurves.h>
#include <CoreLib/logging/LogLine.h>
#include <CoreLib/script/ScriptEngine.h>
#include <CoreLib/streams/JSEngineFactory.h>
#include <CoreLib/streams/StreamLibraryServer.h>
#include <CoreLib/units/Units.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <set>

namespace Tandrel
{
namespace
{
// fixed(x, n): n decimals when n > 0, else the general format.
juce::String fixed (double x, int n)
{
    // A negative count is treated as 0.
    return juce::String (x, n > 0 ? n : 0);
}

// general(x): the default stream format of a double (up to six significant digits).
juce::String general (double x)
{
    char buffer[64];
    std::snprintf (buffer, sizeof (buffer), "%g", x);
    return buffer;
}

juce::String intText (int k) { return juce::String (k); }

// Halves go away from zero, so 2.5 gives 3 and -2.5 gives -3; a cast after adding 0.5 would do
// this for positive values only.
int roundHalfAway (double x) { return static_cast<int> (std::round (x)); }

// The value text trimmed, with every space removed.
juce::String compactText (const ValueUnit& vu) { return vu.value.trim().removeCharacters (" "); }

bool endsWithIgnoringCase (const juce::String& text, const juce::String& end) { return text.endsWithIgnoreCase (end); }

// Lengths in rising order, where entry k belongs to the position k / 22 of a delay parameter. The
// search in "marlithDelayTime" relies on the rising order, and delayBeatNames uses the same
// indices.
const std::array<float, 23>& delayLengths()
{
    static const std::array<float, 23> table = { 0.0f, 1.0f / 128, 1.0f / 96, 3.0f / 256, 1.0f / 64, 1.0f / 48,
                                                 3.0f / 128, 1.0f / 32, 1.0f / 24, 3.0f / 64, 1.0f / 16, 1.0f / 12,
                                                 3.0f / 32, 1.0f / 8, 1.0f / 6, 3.0f / 16, 1.0f / 4, 1.0f / 3,
                                                 3.0f / 8, 1.0f / 2, 0.6667f, 3.0f / 4, 1.0f };
    return table;
}

// Runs parallel to delayLengths: entry 16 is "1/4" here and 0.25 there. Entries 0 and 1 share a
// name although their lengths are 0 and 1/128.
const char* const delayBeatNames[] = { "1/128", "1/128", "1/64T", "1/128.", "1/64", "1/32T", "1/64.", "1/32",
                                       "1/16T", "1/32.", "1/16", "1/8T", "1/16.", "1/8", "1/4T", "1/8.",
                                       "1/4", "1/2T", "1/4.", "1/2", "1/1T", "1/2.", "1/1" };

// The index is the harmony's value, so the order must not change: 0 is "None", 1 to 11 carry the
// plus-minus sign, and the rest follow from 12. The literal for "D5" is split because D is a hex
// digit and would otherwise be read as part of the escape before it.
const char* const harmonyShortNames[] = {
    "None", "\xc2\xb1m2", "\xc2\xb1M2", "\xc2\xb1m3", "\xc2\xb1M3", "\xc2\xb1P4", "\xc2\xb1" "D5", "\xc2\xb1P5",
    "\xc2\xb1m6", "\xc2\xb1M6", "\xc2\xb1m7", "\xc2\xb1M7", "8ve", "+m2", "+M2", "+m3", "+M3", "+P4", "+P5", "+m6",
    "+M6", "+m7", "+M7", "Maj", "min", "Aug5", "Maj7", "min7", "m/M7", "min P", "Maj P", "Ioni", "Dori", "Phry",
    "Lydi", "Mixo", "Aeol", "Locr", "Har m", "Mel m", "Sus2", "Sus4", "Maj6/9", "Dom7", "MinMaj7", "Maj7+9",
    "Min7+9", "MinMaj7+9", "Dom7#9", "HalfDim7", "Dim7", "Maj11", "Min11", "Dom11", "Maj#11", "Min#11", "Dom#11"
};

// Same indices as harmonyShortNames, so an entry added to one table needs its partner in the
// other.
const char* const harmonyLongNames[] = {
    "None", "Minor 2nd", "Major 2nd", "Minor 3rd", "Major 3rd", "Perfect 4th", "Dim 5th", "Perfect 5th",
    "Minor 6th", "Major 6th", "Minor 7th", "Major 7th", "Octave", "Minor 2nd Inversions", "Major 2nd Inversions",
    "Minor 3rd Inversions", "Major 3rd Inversions", "Perfect 4th Inversions", "Perfect 5th Inversions",
    "Minor 6th Inversions", "Major 6th Inversions", "Minor 7th Inversions", "Major 7thInversions", "Major Triad",
    "Minor Triad", "Aug 5th Triad", "Maj 7", "Min 7", "Minor/Major 7th Chord", "Minor Pentatonic",
    "Major Pentatonic", "Major", "Dorian", "Phrygian", "Lydian", "Mixolydian", "Minor", "Locrian",
    "Harmonic Minor", "Melodic Minor", "Sus 2", "Sus 4", "Maj 6/9", "Dom 7", "MinMaj 7", "Maj 7 +9", "Min 7 +9",
    "MinMaj 7 +9", "Dom 7 #9", "Half Dim 7", "Dim 7", "Maj 11", "Min 11", "Dom 11", "Maj #11", "Min #11", "Dom #11"
};
// The length of both name tables; the lookups test indices against it, so it has to grow with
// them.
constexpr int numHarmonies = 57;

ValueUnit vu (const juce::String& value, const juce::String& unit = {}) { return { value, unit }; }

float floatValue (const ValueUnit& v) { return v.value.getFloatValue(); }

// One built-in conversion: its key, both directions and the unit names it offers. Either function
// may be null, which leaves that direction empty unless setConversionType fills it in.
struct TypeRow
{
    const char* key;
    std::function<ValueUnit (float, int)> toText;
    std::function<float (const ValueUnit&)> fromText;
    std::vector<const char*> units;
    bool keepsFromText = false;
};

// Carries x from one range to the other without limiting it. The input range must not be empty,
// since its width is the divisor.
float linearMap (float x, float inLow, float inHigh, float outLow, float outHigh)
{
    return outLow + (x - inLow) * (outHigh - outLow) / (inHigh - inLow);
}

// The table is built on the first call and then shared. Its unit names are UTF-8 bytes, which
// setConversionType decodes when it copies them.
const std::vector<TypeRow>& typeRows()
{
    static const std::vector<TypeRow> rows = [] {
        std::vector<TypeRow> r;
        r.push_back ({ "%", Units::percentToText, Units::textToPercent, { "%" } });
        r.push_back ({ "dB", Units::decibelsToText, Units::textToDecibels, { "dB", "-inf", "-\xe2\x88\x9e" } });
        r.push_back ({ "time", Units::timeToText, Units::textToTime, { "kms", "ms", "s" } });
        r.push_back ({ "pan", Units::panToText, Units::textToPan, {} });
        r.push_back ({ "width", Units::widthToText, Units::textToWidth, {} });
        r.push_back ({ "tune", Units::tuneToText, Units::textToTune, { "st" } });
        r.push_back ({ "value", Units::valueToText, Units::textToValue, {} });
        r.push_back ({ "sw", Units::switchToText, Units::textToSwitch, {} });
        r.push_back ({ "frequency", Units::frequencyToText, Units::textToFrequency, { "Hz", "kHz" } });
        r.push_back ({ "frequencySV2",
                       [] (float v, int decimals) {
                           // The value is passed on as whole millionths, with the rest cut off:
                           // 0.5 becomes 500000. The way back multiplies by 0.000001.
                           const int n = static_cast<int> (static_cast<double> (v) * 1000000.0);
                           return Units::frequencyToText (normalisedFixedToValue (n), decimals);
                       },
                       [] (const ValueUnit& v) {
                           return static_cast<float> (valueToNormalisedFixed (Units::textToFrequency (v)) * 0.000001);
                       },
                       { "Hz", "kHz" } });
        r.push_back ({ "beat", [] (float v, int) { return vu (fixed (v, 2), "1/4"); }, Units::textToBeat, { "1/4", "1/8", "1/16" } });
        r.push_back ({ "multiBeat",
                       [] (float v, int) {
                           // The value counts sixteenths, and the largest unit that divides it is
                           // shown: 16 gives 1 of "1/1", 12 gives 3 of "1/4", 6 gives 3 of "1/8"
                           // and 5 stays 5 of "1/16". The tests must run from large to small for
                           // that.
                           const int a = static_cast<int> (v);
                           if (a % 16 == 0) return vu (intText (a / 16), "1/1");
                           if (a % 8 == 0) return vu (intText (a / 8), "1/2");
                           if (a % 4 == 0) return vu (intText (a / 4), "1/4");
                           if (a % 2 != 0) return vu (intText (a), "1/16");
                           return vu (intText (a / 2), "1/8");
                       },
                       Units::textToBeat, { "1/1", "1/2", "1/4", "1/8", "1/16" } });
        // The value is in quarter notes, so 0.75 is shown as 3.00 sixteenths, and textToBeat turns
        // that back into 0.75.
        r.push_back ({ "1/16", [] (float v, int) { return vu (fixed (v * 4.0, 2), "1/16"); }, Units::textToBeat, { "1/16" } });
        r.push_back ({ "bw", [] (float v, int) { return vu (fixed (v, 2), "oct"); }, floatValue, { "oct" } });
        r.push_back ({ "q", [] (float v, int) { return vu (fixed (v, 2)); }, floatValue, {} });
        // The value is a part of a full turn: 0.25 is shown as 90 degrees, and the factor for the
        // way back is 1/360.
        r.push_back ({ "phase", [] (float v, int) { return vu (intText (static_cast<int> (v * 360 + 0.5)), "deg"); },
                       [] (const ValueUnit& v) { return floatValue (v) * 0.0027777778f; }, { "deg", "rad", "cycle" } });
        // Values above 16 mean off, so the text "OFF" is read as 17, which is shown as "OFF"
        // again.
        r.push_back ({ "bits", [] (float v, int) { return v > 16 ? vu ("OFF") : vu (intText (static_cast<int> (v + 0.5))); },
                       [] (const ValueUnit& v) { return v.value.equalsIgnoreCase ("OFF") ? 17.0f : static_cast<float> (v.value.getIntValue()); },
                       { "bits" } });
        r.push_back ({ "harmony", Units::harmonyToText, Units::textToHarmony, {} });
        // Rounds down to a multiple of 6 and shows at least 6: a value of 13 gives 12, and 2 gives
        // 6.
        r.push_back ({ "slope", [] (float v, int) { return vu (fixed (std::floor (std::max (6.0f, v) / 6.0f) * 6.0f, 0), "dB/Oct"); },
                       floatValue, {} });
        r.push_back ({ "brannnockReverseTime",
                       [] (float v, int) {
                           if (v < 0.0078125f)
                               return vu ("OFF");
                           // Six points, 0.2 apart on the parameter, joined by straight lines. A
                           // value of 0.5 gives b = 2.5, halfway between 0.125 and 0.25, so y is
                           // 0.1875 and the text is 375 ms after doubling.
                           static const float t[] = { 0.0f, 0.0625f, 0.125f, 0.25f, 0.5f, 1.0f };
                           const float b = juce::jlimit (0.0f, 5.0f, v * 5.0f);
                           const int i = static_cast<int> (b);
                           // At the top of the range i is 5, so the next index is held at 5 to
                           // stay inside the table.
                           const float y = t[i] + (t[std::min (i + 1, 5)] - t[i]) * (b - static_cast<float> (i));
                           return Units::timeToText (2 * y, 2);
                       },
                       [] (const ValueUnit& v) {
                           if (v.value.trim().equalsIgnoreCase ("OFF"))
                               return 0.0f;
                           // Undoes the doubling and then finds the segment, highest first. 375 ms
                           // gives x = 0.1875, which lies halfway in the segment from 0.125 to
                           // 0.25 and so returns 0.5. Times over 2 s count as 2 s.
                           const float x = juce::jlimit (0.0f, 2.0f, Units::textToTime (v)) * 0.5f;
                           if (x >= 0.5f) return linearMap (x, 0.5f, 1.0f, 0.8f, 1.0f);
                           if (x >= 0.25f) return linearMap (x, 0.25f, 0.5f, 0.6f, 0.8f);
                           if (x >= 0.125f) return linearMap (x, 0.125f, 0.25f, 0.4f, 0.6f);
                           if (x >= 0.0625f) return linearMap (x, 0.0625f, 0.125f, 0.2f, 0.4f);
                           return linearMap (x, 0.0f, 0.0625f, 0.0f, 0.2f);
                       },
                       {} });
        r.push_back ({ "brannnockReverseBeat",
                       [] (float v, int) {
                           if (v < 0.0078125f)
                               return vu ("OFF");
                           // Picks the nearest of the steps 0.2 apart, so 0.6 gives step 3, "1/4".
                           // Steps 0 and 1 share the default case, which is why values from the
                           // "OFF" limit up to just under 0.3 read "1/16".
                           switch (static_cast<int> (v * 5 + 0.5f))
                           {
                               case 2: return vu ("1/8");
                               case 3: return vu ("1/4");
                               case 4: return vu ("1/2");
                               case 5: return vu ("1/1");
                               default: return vu ("1/16");
                           }
                       },
                       [] (const ValueUnit& v) {
                           const auto t = v.value.trim();
                           if (t.equalsIgnoreCase ("1/16")) return 0.0625f;
                           if (t.equalsIgnoreCase ("1/8")) return 0.125f;
                           if (t.equalsIgnoreCase ("1/4")) return 0.25f;
                           if (t.equalsIgnoreCase ("1/2")) return 0.5f;
                           if (t.equalsIgnoreCase ("1/1")) return 1.0f;
                           return 0.0f;
                       },
                       {} });
        // The scale runs backwards, from 150 ms at 0 to 100 ms at 1, so 125 ms is read as 0.5.
        // Typed times are limited to that range first.
        r.push_back ({ "velmoraSpeed", [] (float v, int) { return vu (intText (roundHalfAway (150.0 - 50.0 * v)), "ms"); },
                       [] (const ValueUnit& v) { return (juce::jlimit (100.0f, 150.0f, floatValue (v)) - 150.0f) * -1.0f / 50.0f; },
                       { "ms" } });
        r.push_back ({ "marlithDelayTime",
                       [] (float v, int) {
                           if (v < 0.0078125f)
                               return vu ("OFF");
                           const auto& d = delayLengths();
                           // The 23 lengths lie at 22 even steps with straight lines between them.
                           // A value of 0.5 gives e = 11, the length 1/12, and so 167 ms after
                           // doubling.
                           const float e = juce::jlimit (0.0f, 22.0f, v * 22.0f);
                           const int i = static_cast<int> (e);
                           const float y = d[(size_t) i] + (d[(size_t) std::min (i + 1, 22)] - d[(size_t) i]) * (e - static_cast<float> (i));
                           return Units::timeToText (2 * y, 2);
                       },
                       [] (const ValueUnit& v) {
                           if (v.value.trim().equalsIgnoreCase ("OFF"))
                               return 0.0f;
                           const auto& d = delayLengths();
                           const float g = juce::jlimit (0.0f, 2.0f, Units::textToTime (v)) * 0.5f;
                           constexpr float step = 0.045454547f;
                           // Goes down from the longest length and stops at the first segment that
                           // starts at or below g. Entry 0 is zero and g is not negative, so the
                           // last segment catches the shortest times.
                           for (int k = 22; k >= 1; --k)
                               if (g >= d[(size_t) k - 1])
                                   return linearMap (g, d[(size_t) k - 1], d[(size_t) k], (float) (k - 1) * step, (float) k * step);
                           return 0.0f;
                       },
                       {} });
        r.push_back ({ "marlithDelayBeat",
                       [] (float v, int) {
                           if (v < 0.0078125f)
                               return vu ("OFF");
                           // Rounds to the nearest of the 22 steps: 0.5 gives step 11, "1/8T".
                           const int step = static_cast<int> (v * 22 + 0.5f);
                           return vu (step >= 2 && step <= 22 ? delayBeatNames[step] : "1/128");
                       },
                       [] (const ValueUnit& v) {
                           const auto t = v.value.trim();
                           // Starts at 1, because entry 0 has the same name as entry 1 but the
                           // length 0.
                           for (int k = 1; k <= 22; ++k)
                               if (t.equalsIgnoreCase (delayBeatNames[k]))
                                   return delayLengths()[(size_t) k];
                           return 0.0f;
                       },
                       {} });
        r.push_back ({ "quistelSpeed",
                       [] (float v, int) {
                           // Two scales meet at 100 %: the lower half covers 50 to 100 and the
                           // upper half 100 to 200, so 0.25 gives 75 % and 0.75 gives 150 %. The
                           // way back splits at 100 for the same reason.
                           return vu (intText (v <= 0.5f ? static_cast<int> (v * 100 + 50) : static_cast<int> (v * 200)), "%");
                       },
                       [] (const ValueUnit& v) {
                           const float t = floatValue (v);
                           return t <= 100 ? (t - 50) / 100 : t / 200;
                       },
                       { "%" } });
        // The text direction is null because it needs the decimal places of a Units object;
        // setConversionType supplies it. The factor 0.125 undoes the 8 used there, so 4 Hz is read
        // as 0.5.
        r.push_back ({ "phaserSpeed", nullptr, [] (const ValueUnit& v) { return floatValue (v) * 0.125f; }, { "Hz" } });
        r.push_back ({ "delaySync",
                       [] (float v, int) {
                           static const char* const units[] = { "/64", "/32", "/16", "/8", "/4", "/2", "/1" };
                           const int k = static_cast<int> (v);
                           // The fraction is split between value and unit: 5 gives the value "1"
                           // with the unit "/4". Numbers outside 1 to 7 give empty text.
                           return k >= 1 && k <= 7 ? vu ("1", units[k - 1]) : vu ({});
                       },
                       nullptr, {} });
        r.push_back ({ "eqBandType",
                       [] (float v, int) {
                           static const char* const names[] = { "High Pass", "High Shelf", "Peak", "Low Shelf", "Low Pass" };
                           const int k = static_cast<int> (v);
                           return vu (k >= 0 && k <= 4 ? names[k] : "Unknown");
                       },
                       [] (const ValueUnit& v) {
                           const auto t = v.value.trim();
                           if (t.equalsIgnoreCase ("High Pass")) return 0.0f;
                           if (t.equalsIgnoreCase ("High Shelf")) return 1.0f;
                           if (t.equalsIgnoreCase ("Low Shelf")) return 3.0f;
                           if (t.equalsIgnoreCase ("Low Pass")) return 4.0f;
                           // "Peak" has no test of its own: it and unknown text both end here as
                           // 2.
                           return 2.0f;
                       },
                       {} });
        r.push_back ({ "eqRoute",
                       [] (float v, int) {
                           const int k = static_cast<int> (v);
                           // Numbers other than 0 and 1 read "OFF", while unknown text is taken as
                           // 0, "PRE", on the way back.
                           return vu (k == 0 ? "PRE" : k == 1 ? "POST" : "OFF");
                       },
                       [] (const ValueUnit& v) {
                           const auto t = v.value.trim();
                           if (t.equalsIgnoreCase ("POST")) return 1.0f;
                           if (t.equalsIgnoreCase ("OFF")) return 2.0f;
                           return 0.0f;
                       },
                       {} });
        return r;
    }();
    return rows;
}
} // namespace

// Both arguments are kept by reference, so they must outlive this object.
Units::Units (JSEngineFactory& factory, StreamLibraryServer& server) : engineFactory (factory), streamServer (server) {}

Units::~Units() = default;

// The sources are tried in a fixed order: a type ending in ".js" wins over whatever the source
// holds, then come a list of names, functions given by the caller and last the built-in table. An
// empty list of names falls through to the table.
void Units::setConversionType (const juce::String& type, const Source& source)
{
    if (type.endsWithIgnoreCase (".js"))
    {
        useJSConversion (type);
        return;
    }

    const int comma = type.indexOfChar (',');
    // "tune,3" gives the key "tune" with 3 decimals, and "tune" alone gets 2. Text after the comma
    // that is not a number counts as 0.
    decimalPlaces = comma >= 0 ? type.substring (comma + 1).trim().getIntValue() : 2;
    const auto key = comma >= 0 ? type.substring (0, comma) : type;

    if (const auto* names = std::get_if<juce::StringArray> (&source); names != nullptr && ! names->isEmpty())
    {
        currentType = type;
        units.clear();
        // The functions below capture this copy, so they stay valid after the caller's list is
        // gone.
        const juce::StringArray list = *names;
        const int n = list.size();
        functions.toText = [list, n] (float v, int) {
            // Name i of n sits at i / n: with four names, 0.5 gives index 2, the third name. An
            // index outside the list gives empty text.
            const int index = static_cast<int> (v * static_cast<float> (n));
            return ValueUnit { index >= 0 && index < n ? list[index] : juce::String(), {} };
        };
        functions.fromText = [list, n] (const ValueUnit& v) {
            const int index = list.indexOf (v.value);
            // Text that is not in the list is read as 0, the place of the first name.
            return index >= 0 ? static_cast<float> (index) / static_cast<float> (n) : 0.0f;
        };
        return;
    }

    if (const auto* given = std::get_if<Functions> (&source))
    {
        currentType = type;
        units.clear();
        functions = *given;
        return;
    }

    for (const auto& row : typeRows())
    {
        if (key != row.key)
            continue;

        currentType = type;
        if (juce::String (row.key) == "phaserSpeed")
        {
            // Reads decimalPlaces when it is called, through this object, so it must not be used
            // after the object is destroyed.
            functions.toText = [this] (float v, int) { return ValueUnit { fixed (v * 8.0, decimalPlaces), "Hz" }; };
        }
        else
        {
            functions.toText = row.toText;
        }
        // "delaySync" has no text-to-value direction: typed text must not be read with the previous
        // conversion's function, so it is emptied.
        functions.fromText = row.fromText;
        units.clear();
        for (const auto* unit : row.units)
            units.add (juce::String::fromUTF8 (unit));
        return;
    }

    // An unknown key leaves no conversion in either direction and no units, so the former
    // conversion cannot be applied by mistake.
    functions = {};
    units.clear();
}

// Makes the engine on first need and keeps it for the lifetime of this object. When the factory
// returns null nothing is stored, so the next call tries again.
ScriptEngine* Units::getScriptEngine()
{
    if (scriptEngine == nullptr)
        scriptEngine.reset (engineFactory.createEngine());
    return scriptEngine.get();
}

// Runs the script in the shared engine and binds both directions to functions it defines. The
// exits for a missing stream, an empty script, no engine or a failed run come before currentType,
// units and functions are changed, so the former selection stays in place.
void Units::useJSConversion (const juce::String& url)
{
    auto stream = streamServer.openStream (url);
    if (stream == nullptr)
        return;

    const auto script = stream->readEntireStreamAsString();
    if (script.isEmpty())
    {
        writeLogLine ("Error: executing " + url + " : script is empty");
        return;
    }

    auto* engine = getScriptEngine();
    if (engine == nullptr)
        return;

    const auto outcome = engine->execute (script);
    if (outcome.failed())
    {
        writeLogLine ("Error: executing " + url + " : " + outcome.getErrorMessage());
        return;
    }

    currentType = url;
    units.clear();
    // The unit list is optional: a reply that is not an array leaves it empty, and empty entries
    // are skipped.
    const auto list = engine->callFunction ("getUnits", nullptr, 0, &scriptResult);
    if (auto* array = list.getArray())
        for (const auto& element : *array)
            if (element.toString().isNotEmpty())
                units.add (element.toString());

    // The captured engine pointer stays good because scriptEngine is filled once and not replaced.
    // The script functions are looked up by name at the time of the call, so a script run later in
    // the same engine can redefine them.
    functions.toText = [this, engine] (float value, int) {
        const juce::var argument (static_cast<double> (value));
        return varToValueUnit (engine->callFunction ("valueToText", &argument, 1, &scriptResult));
    };
    functions.fromText = [this, engine] (const ValueUnit& v) {
        const juce::var argument = valueUnitToVar (v);
        const auto reply = engine->callFunction ("textToValue", &argument, 1, &scriptResult);
        // Replies that are neither numbers nor booleans, such as a string or undefined, count as
        // 0.
        return reply.isInt() || reply.isInt64() || reply.isDouble() || reply.isBool() ? static_cast<float> (reply) : 0.0f;
    };
}

ValueUnit Units::valueToText (float v, int) { return vu (general (v)); }
float Units::textToValue (const ValueUnit& v) { return floatValue (v); }

// Adding 0.5 before the cast rounds to the nearest whole percent: 0.256 gives 26.
ValueUnit Units::percentToText (float v, int) { return vu (intText (static_cast<int> (v * 100 + 0.5)), "%"); }
float Units::textToPercent (const ValueUnit& v) { return floatValue (v) * 0.01f; }

// Takes a linear gain, not decibels. Zero and negative gains have no logarithm and are set to -100
// dB, as is anything quieter. Above -10 dB one decimal is shown, so 0.5 gives -6.0; then whole
// numbers, so 0.05 gives -26; from -99 down the text is minus infinity.
ValueUnit Units::decibelsToText (float gain, int)
{
    const double db = gain > 0 ? std::max (-100.0, 20.0 * std::log10 (static_cast<double> (gain))) : -100.0;
    if (db > -10)
        return vu (fixed (db, 1), "dB");
    if (db > -99)
        return vu (intText (static_cast<int> (db)), "dB");
    return vu (juce::String::fromUTF8 ("-\xe2\x88\x9e"), "dB");
}

float Units::textToDecibels (const ValueUnit& v)
{
    const auto t = compactText (v);
    // A unit typed in the text wins over the one passed beside it.
    const juce::String unit = endsWithIgnoringCase (t, "%") ? juce::String ("%")
                              : endsWithIgnoringCase (t, "dB") ? juce::String ("dB")
                                                               : v.unit;
    if (unit == "dB")
    {
        if (v.value.startsWithIgnoreCase ("-inf") || v.value.startsWith (juce::String::fromUTF8 ("-\xe2\x88\x9e")))
            return 0.0f;
        // Drops letters and spaces but keeps "e" for exponents, so "-6 dB" is read as -6 and gives
        // a gain of about 0.5. At -100 or lower the result is 0, which matches the floor in
        // decibelsToText.
        const float d = v.value.retainCharacters ("0123456789e-.").getFloatValue();
        return d > -100 ? static_cast<float> (std::pow (10.0, d * 0.05)) : 0.0f;
    }
    if (unit == "%")
        return floatValue (v) * 0.01f;
    return floatValue (v);
}

ValueUnit Units::panToText (float v, int)
{
    // Position 0.25 gives p = 25 and the text "L25", 0.5 gives "C" and 1 gives "R50".
    const int p = static_cast<int> (juce::jlimit (0.0f, 1.0f, v) * 100 + 0.5f);
    if (p == 50)
        return vu ("C");
    return p < 50 ? vu ("L" + intText (50 - p)) : vu ("R" + intText (p - 50));
}

float Units::textToPan (const ValueUnit& v)
{
    int a = 0;
    if (v.value.startsWithIgnoreCase ("L"))
        a = -v.value.substring (1).getIntValue();
    else if (v.value.startsWithIgnoreCase ("R"))
        a = v.value.substring (1).getIntValue();
    // Text starting with neither letter leaves a at 0, which is the centre, 0.5. "L25" gives -25
    // and so 0.25.
    return static_cast<float> (a + 50) / 100.0f;
}

ValueUnit Units::widthToText (float v, int)
{
    // The fraction is cut off, so widths under one percent already read "MONO".
    const int w = static_cast<int> (v * 100);
    return w <= 0 ? vu ("MONO") : vu (general (w));
}

float Units::textToWidth (const ValueUnit& v)
{
    return v.value.trim().equalsIgnoreCase ("MONO") ? 0.0f : floatValue (v) * 0.01f;
}

ValueUnit Units::switchToText (float v, int) { return vu (v < 0.5f ? "OFF" : "ON"); }
float Units::textToSwitch (const ValueUnit& v) { return v.value.trim().equalsIgnoreCase ("ON") ? 1.0f : 0.0f; }

ValueUnit Units::tuneToText (float v, int decimals)
{
    // Without decimals the value is rounded to whole semitones; otherwise the caller's count is
    // used.
    return vu (decimals == 0 ? intText (roundHalfAway (v)) : fixed (v, decimals), "st");
}
float Units::textToTune (const ValueUnit& v) { return floatValue (v); }

ValueUnit Units::timeToText (float s, int)
{
    if (s >= 10)
        return vu (fixed (s, 1), "s");
    if (s >= 1)
        return vu (fixed (s, 2), "s");
    const double m = static_cast<double> (s) * 1000.0;
    if (m >= 100)
        return vu (intText (roundHalfAway (m)), "ms");
    if (m >= 10)
        return vu (fixed (m, 1), "ms");
    return vu (fixed (m, 2), "ms");
}

float Units::textToTime (const ValueUnit& v)
{
    const auto t = compactText (v);
    // The order of the tests matters, since "kms" also ends in "ms" and both end in "s". A
    // thousand milliseconds is a second, so "kms" needs no scaling.
    const juce::String unit = endsWithIgnoringCase (t, "kms")  ? juce::String ("s")
                              : endsWithIgnoringCase (t, "ms") ? juce::String ("ms")
                              : endsWithIgnoringCase (t, "s")  ? juce::String ("s")
                                                               : v.unit;
    const float value = floatValue (v);
    return unit == "ms" ? value * 0.001f : value;
}

// From 1000 up the text is in kHz with one decimal, so 1500 gives 1.5. From 10 up the fraction is
// cut off, so 440.7 gives 440; the caller's decimals count only below 10.
ValueUnit Units::frequencyToText (float f, int decimals)
{
    if (f >= 1000)
        return vu (fixed (f * 0.001, 1), "kHz");
    if (f >= 10)
        return vu (intText (static_cast<int> (f)), "Hz");
    return vu (fixed (f, decimals), "Hz");
}

float Units::textToFrequency (const ValueUnit& v)
{
    const auto t = compactText (v);
    // "kHz" is tested first because it also ends in "Hz".
    const juce::String unit = endsWithIgnoringCase (t, "kHz")  ? juce::String ("kHz")
                              : endsWithIgnoringCase (t, "Hz") ? juce::String ("Hz")
                                                               : v.unit;
    const float value = floatValue (v);
    return unit == "kHz" ? value * 1000.0f : value;
}

// The result is in quarter notes: 3 with the unit "1/16" gives 0.75. An unknown unit keeps the
// factor 0, so the result is 0.
float Units::textToBeat (const ValueUnit& v)
{
    float factor = 0;
    if (v.unit == "1/16") factor = 0.25f;
    else if (v.unit == "1/8") factor = 0.5f;
    else if (v.unit == "1/4") factor = 1.0f;
    else if (v.unit == "1/2") factor = 2.0f;
    else if (v.unit == "1/1") factor = 4.0f;
    return floatValue (v) * factor;
}

ValueUnit Units::harmonyToText (float v, int) { return vu (harmonyShortName (static_cast<int> (v))[0]); }
float Units::textToHarmony (const ValueUnit& v) { return static_cast<float> (textToHarmonyIndex (v.value)); }

juce::String Units::noteLengthName (int index)
{
    static const juce::StringArray names { "", "1/128", "1/64", "1/32", "1/16", "1/8", "1/4",
                                           "1/2", "1/1", "2/1", "4/1", "8/1", "16/1" };
    return index >= 0 && index < names.size() ? names[index] : juce::String();
}

// Packs a note length into one number: the table index in the low bits, 0x10000 for a triplet and
// 0x20000 for a dot. "1/8T" has index 5 and gives 0x10005. Text that matches no name gives 0 and
// loses its flags.
int Units::parseNoteLength (const juce::String& text)
{
    int flags = 0;
    auto rest = text;
    // The dot comes off before the T, the reverse of the order in which noteLengthToText appends
    // them.
    if (rest.endsWith ("."))
    {
        rest = rest.dropLastCharacters (1);
        flags |= 0x20000;
    }
    if (rest.endsWith ("T"))
    {
        rest = rest.dropLastCharacters (1);
        flags |= 0x10000;
    }
    for (int i = 0; i <= 12; ++i)
        if (noteLengthName (i) == rest)
            return i | flags;
    return 0;
}

juce::String Units::noteLengthToText (int packed)
{
    auto name = noteLengthName (noteLengthIndex (packed));
    // Index 0 and unknown indices have no name, and then no suffix is added either.
    if (name.isNotEmpty())
    {
        if (isTripletNoteLength (packed))
            name << "T";
        if (isDottedNoteLength (packed))
            name << ".";
    }
    return name;
}

namespace
{
// The length in quarter notes, 0 for an index outside 1 to 12. Index 6, "1/4", gives 1; 0x10005,
// an eighth triplet, gives 0.5 times two thirds, about 0.333. With both flags set the factors
// cancel out.
float noteLengthFactor (int packed)
{
    static const float beats[] = { 0, 1.0f / 32, 1.0f / 16, 1.0f / 8, 1.0f / 4, 1.0f / 2, 1, 2, 4, 8, 16, 32, 64 };
    const int index = Units::noteLengthIndex (packed);
    if (index < 1 || index > 12)
        return 0;
    float factor = Units::isDottedNoteLength (packed) ? 1.5f : 1.0f;
    if (Units::isTripletNoteLength (packed))
        factor *= 0.6666667f;
    return factor * beats[index];
}
} // namespace

float Units::noteLengthToBeats (int packed, float x) { return noteLengthFactor (packed) * x; }

float Units::beatsToNoteLengths (int packed, float x)
{
    const float factor = noteLengthFactor (packed);
    // Index 0 and unknown indices have the factor 0, which must not become the divisor. Otherwise
    // 2 beats in eighths give 2 / 0.5 = 4.
    return factor == 0 ? 0.0f : x / factor;
}

juce::StringArray Units::harmonyShortName (int index)
{
    // The result is an array with a single text; an index outside the table gives "Invalid".
    return juce::StringArray (index >= 0 && index < numHarmonies ? juce::String::fromUTF8 (harmonyShortNames[index])
                                                                 : juce::String ("Invalid"));
}

juce::StringArray Units::harmonyLongName (int index)
{
    if (index == 255)
        return juce::StringArray (" ");
    return juce::StringArray (index >= 0 && index < numHarmonies ? juce::String (harmonyLongNames[index]) : juce::String ("Invalid"));
}

int Units::textToHarmonyIndex (const juce::String& text)
{
    if (text == "None")
        return 0;
    if (text.startsWith (juce::String::fromUTF8 ("\xc2\xb1")))
    {
        // Same order as entries 1 to 11 of harmonyShortNames, hence i + 1 below. The comparison
        // respects case, which is what tells "m2" from "M2".
        static const char* const suffixes[] = { "m2", "M2", "m3", "M3", "P4", "D5", "P5", "m6", "M6", "m7", "M7" };
        for (int i = 0; i < 11; ++i)
            if (text.endsWith (suffixes[i]))
                return i + 1;
        return 0;
    }
    // Starts at 12 because the entries before it were handled above. Unknown text ends as 0, the
    // same as "None".
    for (int i = 12; i < numHarmonies; ++i)
        if (text == juce::String::fromUTF8 (harmonyShortNames[i]))
            return i;
    return 0;
}

int Units::harmonyIndexFromLongName (const juce::String& text)
{
    // Case is ignored here, unlike in the short names, where it separates minor from major.
    for (int i = 0; i < numHarmonies; ++i)
        if (text.equalsIgnoreCase (harmonyLongNames[i]))
            return i;
    return 0;
}

// Compares the sets of characters in two texts: the number they share divided by the number found
// in either. "abc" and "abd" share 2 of 4 and give 0.5. Order and repetition do not count, and a
// null text is an empty set.
double Units::characterSimilarity (const char* a, const char* b)
{
    auto characters = [] (const char* text) {
        std::set<int> set;
        if (text != nullptr)
            for (auto p = juce::CharPointer_UTF8 (text); ! p.isEmpty();)
                set.insert (static_cast<int> (p.getAndAdvance() & 0xff));
        return set;
    };
    const auto setA = characters (a);
    const auto setB = characters (b);
    size_t common = 0;
    for (int c : setA)
        common += setB.count (c);
    // Also covers two empty sets, where the division below would be 0 by 0.
    if (common == 0)
        return 0.0;
    const size_t all = setA.size() + setB.size() - common;
    return static_cast<double> (common) / static_cast<double> (all);
}
} // namespace Tandrel
