/*
 * Declares the converter between a control's float value and its text with a unit. One Units
 * object holds the currently chosen pair of functions with its unit names and decimal places, and
 * callers fetch that pair through getFunctions. The static functions need no object; most of them
 * come in pairs that match the two signatures in Functions. Note lengths travel as one packed int,
 * which the small inline helpers take apart.
 */
#pragma once

#include <CoreLib/units/ValueUnit.h>

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <variant>

namespace Tandrel
{
class JSEngineFactory;
class StreamLibraryServer;
class ScriptEngine;

/** Turns a control's value into text with a unit and typed text back into a value, by a type text:
    a type key ("dB", "time", "frequency,1", ...), a list of names, a pair of functions or a script URL. */
class Units
{
public:
    struct Functions
    {
        // The static conversions such as percentToText and textToPercent have exactly these
        // signatures, so they can be assigned here directly. noteLengthToBeats takes a packed
        // length as well and would need a lambda around it.
        std::function<ValueUnit (float value, int decimalPlaces)> toText;
        std::function<float (const ValueUnit&)> fromText;
    };

    using Source = std::variant<std::monostate, juce::StringArray, Functions>;

    // Both arguments are kept as references, so they must outlive this object.
    Units (JSEngineFactory& engineFactory, StreamLibraryServer& streamServer);
    // ScriptEngine is only forward-declared here, and unique_ptr needs the complete type to delete
    // it. The destructor therefore has to be defined where that type is complete.
    ~Units();

    Units (const Units&) = delete;
    Units& operator= (const Units&) = delete;

    // An omitted source holds std::monostate, the variant's first alternative.
    void setConversionType (const juce::String& type, const Source& source = {});

    const Functions& getFunctions() const noexcept { return functions; }
    const juce::String& getCurrentType() const noexcept { return currentType; }
    const juce::StringArray& getUnits() const noexcept { return units; }
    int getDecimalPlaces() const noexcept { return decimalPlaces; }
    const juce::Result& getScriptResult() const noexcept { return scriptResult; }

    // The static conversions.
    static ValueUnit valueToText (float v, int decimals);
    static float textToValue (const ValueUnit& vu);
    static ValueUnit percentToText (float v, int decimals);
    static float textToPercent (const ValueUnit& vu);
    static ValueUnit decibelsToText (float gain, int decimals);
    static float textToDecibels (const ValueUnit& vu);
    static ValueUnit panToText (float v, int decimals);
    static float textToPan (const ValueUnit& vu);
    static ValueUnit widthToText (float v, int decimals);
    static float textToWidth (const ValueUnit& vu);
    static ValueUnit switchToText (float v, int decimals);
    static float textToSwitch (const ValueUnit& vu);
    static ValueUnit tuneToText (float v, int decimals);
    static float textToTune (const ValueUnit& vu);
    static ValueUnit timeToText (float seconds, int decimals);
    static float textToTime (const ValueUnit& vu);
    static ValueUnit frequencyToText (float hertz, int decimals);
    static float textToFrequency (const ValueUnit& vu);
    static float textToBeat (const ValueUnit& vu);
    static ValueUnit harmonyToText (float v, int decimals);
    static float textToHarmony (const ValueUnit& vu);

    // Note lengths: index in bits 0-15, triplet bit 16, dotted bit 17.
    static juce::String noteLengthName (int index);
    // For example, 0x10005 gives index 5 with the triplet flag set and the dotted flag clear.
    static int noteLengthIndex (int packed) noexcept { return packed & 0xffff; }
    static bool isTripletNoteLength (int packed) noexcept { return (packed & 0x10000) != 0; }
    static bool isDottedNoteLength (int packed) noexcept { return (packed & 0x20000) != 0; }
    static int parseNoteLength (const juce::String& text);
    static juce::String noteLengthToText (int packed);
    static float noteLengthToBeats (int packed, float x);
    static float beatsToNoteLengths (int packed, float x);

    // Harmony names.
    static juce::StringArray harmonyShortName (int index);
    static juce::StringArray harmonyLongName (int index);
    static int textToHarmonyIndex (const juce::String& text);
    static int harmonyIndexFromLongName (const juce::String& text);

    static double characterSimilarity (const char* a, const char* b);

private:
    void useJSConversion (const juce::String& url);
    ScriptEngine* getScriptEngine();

    JSEngineFactory& engineFactory;
    StreamLibraryServer& streamServer;
    // Members are destroyed in reverse order, so functions goes before this engine; keep that
    // order if a conversion refers to the engine.
    std::unique_ptr<ScriptEngine> scriptEngine;
    juce::Result scriptResult = juce::Result::ok();
    Functions functions;
    juce::String currentType;
    juce::StringArray units;
    int decimalPlaces = 2;
};
} // namespace Tandrel
