#include <CoreLib/json/JSONPatch.h>
#include <CoreLib/json/JSONPath.h>
#include <CoreLib/json/JSONPointer.h>
#include <CoreLib/json/ParseJson.h>
#include <CoreLib/script/JSRegex.h>
#include <CoreLib/script/ScriptEngine.h>
#include <CoreLib/script/TandrelJS.h>
#include <CoreLib/text/Utf8Text.h>

#include <cstring>
#include <string_view>

namespace Tandrel
{
namespace
{
/** JUCE's tokenizer and JSON reader decode the text without a bound: a malformed sequence near the end
    (a cut multi-byte character after "//", say) makes them read past the string's block. */
juce::Result checkText (const juce::String& text)
{
    // The stored bytes up to the terminator: getNumBytesAsUTF8 decodes, and stops early at a cut sequence.
    const char* const bytes = text.toRawUTF8();
    if (isValidUtf8 (std::string_view (bytes, std::strlen (bytes))))
        return juce::Result::ok();
    return juce::Result::fail ("The script text is not valid UTF-8");
}
} // namespace

ScriptEngine::ScriptEngine() : engine (std::make_unique<juce::JavascriptEngine>())
{
    registerNativeObject ("Tandrel", new TandrelJS());
    registerNativeObject ("JSONPath", new JSONPath::JSObject());
    registerNativeObject ("JSONPatch", new JSONPatch::JSObject());
    registerNativeObject ("JSONPointer", new JSONPointer::JSObject());
    JSRegex::registerWith (*this);
}

ScriptEngine::~ScriptEngine() = default;

juce::Result ScriptEngine::execute (const juce::String& script)
{
    if (auto checked = checkText (script); checked.failed())
        return checked;
    return engine->execute (script);
}

juce::var ScriptEngine::evaluate (const juce::String& code, juce::Result* result)
{
    if (auto checked = checkText (code); checked.failed())
    {
        if (result != nullptr)
            *result = checked;
        return juce::var::undefined();
    }
    juce::String c = code;
    if (c.length() < 32)
    {
        c = c.trim();
        if (c.containsOnly ("0123456789"))
            c = "(" + c + ")";
    }

    auto outcome = juce::Result::ok();
    auto value = engine->evaluate (c, &outcome);
    if (outcome.wasOk())
    {
        if (result != nullptr)
            *result = outcome;
        return value;
    }

    value = engine->evaluate ("(" + c + ")", &outcome);
    if (result != nullptr)
        *result = outcome;
    return outcome.wasOk() ? value : juce::var::undefined();
}

juce::var ScriptEngine::callFunction (const juce::String& name, const juce::var* arguments, int numArguments,
                                      juce::Result* result)
{
    const juce::var thisObject; // the arguments keep a reference to it
    const juce::var::NativeFunctionArgs args (thisObject, arguments, numArguments);
    return callFunction (juce::Identifier (name.isEmpty() ? juce::String ("?") : name), args, result);
}

juce::var ScriptEngine::callFunction (const juce::Identifier& name, const juce::var::NativeFunctionArgs& arguments,
                                      juce::Result* result)
{
    // JUCE 7 answers a missing function with undefined and success, after searching every object
    // reachable from the root. Only a function that a script defined at the root is called here.
    const auto& root = engine->getRootObjectProperties();
    const juce::var candidate = root[name];
    bool isScriptFunction = false;
    if (! candidate.isMethod())
    {
        const juce::var typeOf = root["typeof"];
        if (typeOf.isMethod())
        {
            const juce::var thisObject;
            const juce::var::NativeFunctionArgs query (thisObject, &candidate, 1);
            isScriptFunction = typeOf.getNativeFunction() (query).toString() == "function";
        }
    }

    if (! isScriptFunction)
    {
        if (result != nullptr)
            *result = juce::Result::fail ("Unknown function '" + name.toString() + "'");
        return juce::var::undefined();
    }
    return engine->callFunction (name, arguments, result);
}

void ScriptEngine::registerNativeObject (const juce::Identifier& name, juce::DynamicObject* object)
{
    engine->registerNativeObject (name, object);
}

juce::Result ScriptEngine::evaluateJsonOrScript (const juce::String& text, juce::var& result)
{
    if (auto checked = checkText (text); checked.failed())
    {
        result = juce::var::undefined();
        return checked;
    }
    auto outcome = juce::Result::ok();
    result = parseJson (text, &outcome);
    if (outcome.wasOk() || isNestedTooDeeply (text))
        return outcome; // too deep for the engine's parser as well, which would recurse without a limit
    result = engine->evaluate (text, &outcome);
    return outcome;
}

const juce::NamedValueSet& ScriptEngine::getRootObjectProperties() const noexcept
{
    return engine->getRootObjectProperties();
}
} // namespace Tandrel
