/*
 * Runs the script engine, its built-in objects and some embedded scripts, and checks the results
 * from C++. Code passed to execute leaves functions and variables in the engine for later evaluate
 * and callFunction calls, so the order within a test matters. Failures come back through a result,
 * and some tests then use the same engine again to show that it survives. Text nested too deeply
 * or not valid UTF-8 must be refused before JUCE's script parser sees it. A resource library opens
 * embedded files by URL and creates engines that carry extra objects.
 */
#include <CoreLib/globals/JsonFiles.h>
#include <CoreLib/json/JSONPatch.h>
#include <CoreLib/json/JSONPath.h>
#include <CoreLib/json/JSONPointer.h>
#include <CoreLib/script/JSRegex.h>
#include <CoreLib/script/ScriptEngine.h>
#include <CoreLib/script/TandrelJS.h>
#include <CoreLib/streams/ResourceLibrary.h>

#include <EmbeddedResources.h>

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Records a failed evaluation but carries on, because the fatal ASSERT macros cannot be used in a
// function that returns a value.
double evaluateNumber (Tandrel::ScriptEngine& engine, const juce::String& code)
{
    auto result = juce::Result::ok();
    const auto value = engine.evaluate (code, &result);
    EXPECT_TRUE (result.wasOk()) << code << ": " << result.getErrorMessage();
    return static_cast<double> (value);
}

TEST (TandrelObject, MemberTable)
{
    Tandrel::ScriptEngine engine;
    // A missing second argument counts as 0, so min (3) gives 0. With limits the wrong way round,
    // limit (0.5, 1, 0) gives the lower one, 1. An input of 0.000000000001 would be -240 dB and
    // stops at the floor of -200. vf (0.3, 0.25) is 0.3 squared, and vf (0.3, 0.75) is the
    // mirrored curve, 1 - 0.7 * 0.7 = 0.51.
    const struct { const char* code; double expected; } cases[] = {
        { "Tandrel.abs(-2.5)", 2.5 },
        { "Tandrel.min(3)", 0 },
        { "Tandrel.max(-3)", 0 },
        { "Tandrel.min(4, 2)", 2 },
        { "Tandrel.max(4, 2)", 4 },
        { "Tandrel.limit(0.5, 1, 0)", 1 },
        { "Tandrel.limit(5, 0, 2)", 2 },
        { "Tandrel.limit(1.5, 0, 2)", 1.5 },
        { "Tandrel.a2db(0)", -200 },
        { "Tandrel.a2db(0.000000000001)", -200 },
        { "Tandrel.a2db(-1)", -200 },
        { "Tandrel.lin2db(1)", 0 },
        { "Tandrel.db2a(-6)", std::pow (10.0, -0.3) },
        { "Tandrel.db2lin(20)", 10 },
        { "Tandrel.unlerp(2, 2, 7)", 0.5 },
        { "Tandrel.luninterp(0, 4, 1)", 0.25 },
        { "Tandrel.lerp(1, 3, 0.5)", 2 },
        { "Tandrel.m2f(69)", 440 },
        { "Tandrel.f2m(440)", 69 },
        { "Tandrel.vf(0.3, 0.5)", 0.3 },
        { "Tandrel.vf(0.8, 0.5)", 0.8 },
        { "Tandrel.vf(0.3, 0.25)", 0.09 },
        { "Tandrel.vf(0.3, 0.75)", 0.51 },
        { "Tandrel.vf(1, 1)", 1 },
        { "Tandrel.vf(0.4, 0)", 0 },
        { "Tandrel.fmod(-7, 3)", -1 },
        { "Tandrel.sqr(3)", 9 },
        { "Tandrel.inv(4)", 0.25 },
        { "Tandrel.reciprocal(8)", 0.125 },
        { "Tandrel.pow(2, 10)", 1024 },
        { "Tandrel.log2(8) + Tandrel.log10(100)", 5 },
        { "Tandrel.floor(-1.5) + Tandrel.ceil(1.2)", 0 },
        { "Tandrel.PI + Tandrel.pi", 2 * 3.141592653589793 },
        { "Tandrel.E", std::exp (1.0) },
        { "Tandrel.textToFrequency([\"1.5\", \"kHz\"])", 1500 },
        { "Tandrel.textToDecibels(\"-6 dB\")", 0 }, // a plain string converts an empty text
        { "Tandrel.textToPan([\"L50\"])", 0 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (evaluateNumber (engine, c.code), c.expected, 1e-9) << c.code;

    EXPECT_TRUE (std::isnan (evaluateNumber (engine, "Tandrel.sqrt(-1)")));

    auto sr = engine.evaluate ("Tandrel.SR");
    EXPECT_TRUE (sr.isInt());
    EXPECT_EQ ((int) sr, 48000);
    EXPECT_TRUE (engine.evaluate ("Tandrel.sr").isInt());

    const auto decibels = engine.evaluate ("Tandrel.decibelsToText(1)");
    // The result is a pair of number text and unit, and an amplitude of 1 is 0 dB. ASSERT stops
    // the test before a value that is not an array gets indexed.
    ASSERT_TRUE (decibels.isArray());
    EXPECT_EQ (decibels[0].toString(), "0.0");
    EXPECT_EQ (decibels[1].toString(), "dB");
    const auto frequency = engine.evaluate ("Tandrel.frequencyToText(5)");
    EXPECT_EQ (frequency[0].toString(), "5.00");
}

TEST (ScriptEngine, EvaluateWrapping)
{
    Tandrel::ScriptEngine engine;
    const struct { const char* code; bool ok; double expected; } cases[] = {
        { "42", true, 42 },
        { " 7 ", true, 7 },
        { "1 + 2", true, 3 },
        { "", false, 0 },
        { "   ", false, 0 },
        { "1 +", false, 0 },
        { "              1 + 2                  ", true, 3 }, // 32 or more characters: not trimmed, still fine
    };
    for (const auto& c : cases)
    {
        // Starts as a success, so the failing cases show that evaluate writes the error.
        auto result = juce::Result::ok();
        const auto value = engine.evaluate (c.code, &result);
        EXPECT_EQ (result.wasOk(), c.ok) << "'" << c.code << "'";
        if (c.ok)
            EXPECT_EQ ((double) value, c.expected) << c.code;
        else
        {
            EXPECT_TRUE (value.isUndefined()) << c.code;
            EXPECT_TRUE (result.getErrorMessage().isNotEmpty());
        }
    }

    // Starts as a failure to show that success overwrites it. Read as a plain statement, the brace
    // would open a block; here it has to give an object.
    auto result = juce::Result::fail ("x");
    const auto object = engine.evaluate ("{\"a\": 1}", &result);
    EXPECT_TRUE (result.wasOk());
    ASSERT_TRUE (object.isObject());
    EXPECT_EQ ((int) object["a"], 1);

    // A 32-character text of digits is not wrapped but still evaluates.
    EXPECT_EQ ((double) engine.evaluate ("00000000000000000000000000000001"), 1.0);
}

TEST (ScriptEngine, CallFunction)
{
    Tandrel::ScriptEngine engine;
    // The object cyclic holds itself, so a search that followed members into nested objects
    // without a check would not end. It stays in place for the failing lookups below.
    ASSERT_TRUE (engine.execute ("function twice (x) { return x * 2; } var notAFunction = 3; var cyclic = {}; cyclic.self = cyclic;").wasOk());

    const juce::var argument (21);
    auto result = juce::Result::fail ("x");
    EXPECT_EQ ((int) engine.callFunction ("twice", &argument, 1, &result), 42);
    EXPECT_TRUE (result.wasOk());

    // Covers a name that is not defined, a number, an object, a keyword and an empty name; each
    // has to fail and give undefined.
    for (const char* missing : { "missing", "notAFunction", "cyclic", "typeof", "" })
    {
        result = juce::Result::ok();
        const auto value = engine.callFunction (missing, &argument, 1, &result);
        EXPECT_TRUE (result.failed()) << missing;
        EXPECT_TRUE (value.isUndefined()) << missing;
    }

    // The argument pack keeps a reference to this variable, so it needs a name and must outlive
    // the call.
    const juce::var thisObject;
    const juce::var::NativeFunctionArgs args (thisObject, &argument, 1);
    EXPECT_EQ ((int) engine.callFunction (juce::Identifier ("twice"), args, &result), 42);
    engine.execute ("cyclic.self = 0;"); // lets the reference-counted cycle go
}

TEST (ScriptEngine, BuiltInObjectsAreDistinctAndReplaceable)
{
    Tandrel::ScriptEngine engine;
    // A reference to the live properties, which is why the last check below sees the replacement
    // without asking again.
    const auto& root = engine.getRootObjectProperties();
    EXPECT_NE (dynamic_cast<Tandrel::TandrelJS*> (root["Tandrel"].getDynamicObject()), nullptr);
    EXPECT_NE (dynamic_cast<Tandrel::JSONPath::JSObject*> (root["JSONPath"].getDynamicObject()), nullptr);
    EXPECT_NE (dynamic_cast<Tandrel::JSONPatch::JSObject*> (root["JSONPatch"].getDynamicObject()), nullptr);
    EXPECT_NE (dynamic_cast<Tandrel::JSONPointer::JSObject*> (root["JSONPointer"].getDynamicObject()), nullptr);
    EXPECT_NE (dynamic_cast<Tandrel::JSRegex*> (root["Regex"].getDynamicObject()), nullptr);
    EXPECT_FALSE (engine.evaluate ("JSONPath == JSONPatch || JSONPatch == JSONPointer || JSONPath == JSONPointer"));

    Tandrel::ScriptEngine other;
    // A second engine gets a Tandrel object of its own, so a property set on it by one engine's
    // scripts does not show up in the other.
    EXPECT_NE (other.getRootObjectProperties()["Tandrel"].getDynamicObject(), root["Tandrel"].getDynamicObject());

    engine.registerNativeObject ("Regex", new juce::DynamicObject());
    EXPECT_EQ (dynamic_cast<Tandrel::JSRegex*> (root["Regex"].getDynamicObject()), nullptr);
}

TEST (ScriptEngine, ScriptObjectsFromScripts)
{
    Tandrel::ScriptEngine engine;
    // The JSON helpers report a bad path as an object with an error member, so the run itself
    // succeeds, as checked below. Index 2 of a two-element array is the first one out of range.
    // Regex.replace without arguments gives empty text.
    const struct { const char* code; const char* expected; } cases[] = {
        { "JSONPointer.get({\"a\": [1, 2]}, \"/a/1\")", "2" },
        { "JSONPointer.get([10, 20], \"/2\").error", "'get' : Array index out of bounds: 2 versus size = 2" },
        { "JSONPatch.get({\"a\": 1}, {\"op\": \"replace\", \"path\": \"/x\", \"value\": 2}).error",
          "'replace' : Object property not found: x" },
        { "JSONPath.get({\"a\": {\"b\": 5}}, \"$.a.b\")", "5" },
        { "Regex.replace(\"a-b-c\", \"(b)\", \"[$1]\")", "a-[b]-c" },
        { "Regex.replace()", "" },
    };
    for (const auto& c : cases)
    {
        auto result = juce::Result::ok();
        EXPECT_EQ (engine.evaluate (c.code, &result).toString(), juce::String (c.expected)) << c.code;
        EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
    }
}

TEST (ScriptEngine, InvalidPatternFailsTheRunAndTheProcessLivesOn)
{
    Tandrel::ScriptEngine engine;
    // The open group makes a direct call throw std::regex_error; from a script it must end as a
    // failed run and not leave the engine as an exception.
    const auto outcome = engine.execute ("var r = Regex.replace(\"abc\", \"(\", \"x\");");
    EXPECT_TRUE (outcome.failed());
    EXPECT_TRUE (outcome.getErrorMessage().contains ("Regex.replace")) << outcome.getErrorMessage();

    auto result = juce::Result::ok();
    EXPECT_TRUE (engine.evaluate ("Regex.replace(\"abc\", \"[\", \"x\")", &result).isUndefined());
    EXPECT_TRUE (result.failed());
    EXPECT_EQ ((int) engine.evaluate ("1 + 1"), 2);
}

TEST (ScriptEngine, EvaluateJsonOrScript)
{
    Tandrel::ScriptEngine engine;
    juce::var value;
    // Text that parses as JSON is taken as it is, and other text is run as a script. 2 * 21 goes
    // the second way, and an unfinished 2 * fails both.
    EXPECT_TRUE (engine.evaluateJsonOrScript ("{\"a\": [1]}", value).wasOk());
    EXPECT_TRUE (value["a"].isArray());
    EXPECT_TRUE (engine.evaluateJsonOrScript ("2 * 21", value).wasOk());
    EXPECT_EQ ((int) value, 42);
    EXPECT_TRUE (engine.evaluateJsonOrScript ("2 *", value).failed());
}

TEST (ScriptEngine, TextNestedTooDeeplyIsRefusedWithoutRunningTheScriptParser)
{
    // The engine's parser recurses once per bracket without a limit: these texts must not reach it.
    const juce::String texts[] = {
        juce::String::repeatedString ("[", 100000),
        juce::String::repeatedString ("[", 100000) + juce::String::repeatedString ("]", 100000),
        juce::String::repeatedString ("{\"a\":", 100000) + "1" + juce::String::repeatedString ("}", 100000),
        "x = " + juce::String::repeatedString ("[", 1025) + juce::String::repeatedString ("]", 1025),
    };
    // A slash between two messages would mean that the script parser ran after the JSON reader had
    // refused the text, so its absence shows that the fallback was skipped.
    const auto expectRefused = [] (const juce::Result& result, const juce::var& value, const char* entry) {
        EXPECT_TRUE (result.failed()) << entry;
        EXPECT_TRUE (result.getErrorMessage().startsWith ("JSON text is nested deeper than 1024 levels")) << entry << ": " << result.getErrorMessage();
        EXPECT_FALSE (result.getErrorMessage().contains (" / ")) << entry << ": no script error joined";
        EXPECT_TRUE (value.isVoid() || value.isUndefined()) << entry;
    };
    for (const auto& text : texts)
    {
        // The texts reach 600001 characters, so the trace shows the first 12.
        SCOPED_TRACE (text.substring (0, 12).toStdString());
        Tandrel::ScriptEngine engine;
        juce::var value;
        const auto outcome = engine.evaluateJsonOrScript (text, value);
        expectRefused (outcome, value, "evaluateJsonOrScript");

        auto result = juce::Result::ok();
        const auto parsed = Tandrel::parseJsonOrScript (text, &result);
        expectRefused (result, parsed, "parseJsonOrScript");
    }

    // Nesting up to the limit still falls through to the script as before.
    Tandrel::ScriptEngine engine;
    juce::var value;
    // The parentheses make this invalid as JSON, so it has to run as a script. The index takes off
    // one of the ten levels, which leaves an array and not the number 7.
    const auto shallow = "(" + juce::String::repeatedString ("[", 10) + "7" + juce::String::repeatedString ("]", 10) + ")[0]";
    EXPECT_TRUE (engine.evaluateJsonOrScript (shallow, value).wasOk());
    EXPECT_TRUE (value.isArray());
}

TEST (ScriptEngine, TextThatIsNotUtf8NeverReachesTheEngine)
{
    const auto expectRefused = [] (const juce::Result& result, const char* entry) {
        EXPECT_TRUE (result.failed()) << entry;
        EXPECT_TRUE (result.getErrorMessage().contains ("not valid UTF-8")) << entry << ": " << result.getErrorMessage();
    };
    Tandrel::ScriptEngine engine;
    // JUCE's tokenizer reads past the end of such texts while it skips the comment. In the second, the cut
    // sequence is last: JUCE's own byte count (getNumBytesAsUTF8) decodes it as the end and misses it.
    for (const std::string bytes : { std::string ("//\xc2/\xf8\x90"), std::string ("p/*\xe0") })
    {
        SCOPED_TRACE (bytes.substr (0, 3));
        // In these bytes 0xc2 needs a continuation byte and gets a slash, 0xf8 cannot start a
        // sequence, and 0xe0 is cut off by the end of the text.
        const auto text = juce::String::fromUTF8 (bytes.data(), static_cast<int> (bytes.size()));
        expectRefused (engine.execute (text), "execute");
        auto result = juce::Result::ok();
        EXPECT_TRUE (engine.evaluate (text, &result).isUndefined());
        expectRefused (result, "evaluate");
        juce::var value;
        expectRefused (engine.evaluateJsonOrScript (text, value), "evaluateJsonOrScript");
        EXPECT_TRUE (value.isUndefined());
        Tandrel::parseJsonOrScript (text, &result);
        expectRefused (result, "parseJsonOrScript");
    }
    auto result = juce::Result::ok();
    Tandrel::parseJson (juce::String::fromUTF8 ("\"\xf8", 2), &result);
    expectRefused (result, "parseJson");

    // The engine is still usable, and valid text beyond ASCII still runs.
    EXPECT_TRUE (engine.execute (juce::String::fromUTF8 ("var s = \"gr\u00fc\u00dfe\"; // \u00e9t\u00e9")).wasOk());
    // The length counts characters: the word has 5 of them but takes 7 bytes in UTF-8.
    EXPECT_EQ (engine.evaluate ("s.length").toString(), "5");
}

TEST (ShippedScripts, RunOnThisEngine)
{
    Tandrel::ResourceLibrary library;
    // The first two URLs differ in their directory, yet both have to find the same embedded
    // script.
    const struct { const char* url; juce::var input; juce::var expected; } cases[] = {
        { "views/KWSVGLibConversionFunctionPageScrolling.js", "a/b/c", "c" },
        { "KWSVGLibConversionFunctionPageScrolling.js", "single", "single" },
        { "x/UISVGLibExpressionDialOverFunction.js", 1, true },
        { "x/UISVGLibExpressionDialOverFunction.js", 2, false },
    };
    for (const auto& c : cases)
    {
        auto stream = library.openStream (c.url);
        ASSERT_NE (stream, nullptr) << c.url;
        std::unique_ptr<Tandrel::ScriptEngine> engine (library.createEngine());
        // Has to run before callFunction, because the script defines the function called property.
        ASSERT_TRUE (engine->execute (stream->readEntireStreamAsString()).wasOk()) << c.url;
        auto result = juce::Result::fail ("x");
        const auto value = engine->callFunction ("property", &c.input, 1, &result);
        EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
        // The expected type picks the comparison, since the scripts return either text or a truth
        // value.
        if (c.expected.isString())
            EXPECT_EQ (value.toString(), c.expected.toString());
        else
            EXPECT_EQ ((bool) value, (bool) c.expected) << c.url << " " << c.input.toString();
    }
}

TEST (ResourceLibrary, OpensResourcesByUrlWithoutCopying)
{
    Tandrel::ResourceLibrary library;
    int size = 0;
    // The dot of the file name is an underscore in the resource name, the mapping that
    // resourceNameForUrl is checked for below.
    const char* bytes = EmbeddedResources::findByName ("UISVGLibExpressionDialOverFunction_js", size);
    ASSERT_NE (bytes, nullptr);

    auto stream = library.openStream ("a/b/UISVGLibExpressionDialOverFunction.js");
    ASSERT_NE (stream, nullptr);
    auto* memory = dynamic_cast<juce::MemoryInputStream*> (stream.get());
    ASSERT_NE (memory, nullptr);
    // The same address shows that the stream reads the embedded bytes in place.
    EXPECT_EQ (memory->getData(), static_cast<const void*> (bytes));
    EXPECT_EQ (memory->getDataSize(), static_cast<size_t> (size));

    // An unknown or empty URL gives a null stream, so a caller has to test the pointer before
    // reading.
    EXPECT_EQ (library.openStream ("missing.json"), nullptr);
    EXPECT_EQ (library.openStream (""), nullptr);
    // Everything up to the last slash is dropped, including the dot in a.b, and the remaining dots
    // turn into underscores.
    EXPECT_EQ (Tandrel::ResourceLibrary::resourceNameForUrl ("a.b/c.d.e"), "c_d_e");
    EXPECT_EQ (Tandrel::ResourceLibrary::resourceNameForUrl ("plain"), "plain");
}

TEST (ResourceLibrary, EnginesGetTheLibraryObjectsAfterTheBuiltInOnes)
{
    Tandrel::ResourceLibrary library;
    // Reference-counted, because the same object is registered under two names.
    juce::DynamicObject::Ptr custom (new juce::DynamicObject());
    custom->setProperty ("answer", 42);
    // Added before createEngine, so that the new engine carries both objects.
    library.addScriptObject ("Custom", custom);
    library.addScriptObject ("Regex", custom); // replaces the built-in one in that engine

    std::unique_ptr<Tandrel::ScriptEngine> engine (library.createEngine());
    ASSERT_NE (engine, nullptr);
    EXPECT_EQ ((int) engine->evaluate ("Custom.answer"), 42);
    EXPECT_EQ ((int) engine->evaluate ("Regex.answer"), 42);
    // Built-in objects whose names were not taken over are still there.
    EXPECT_EQ ((int) engine->evaluate ("Tandrel.SR"), 48000);
}
} // namespace
