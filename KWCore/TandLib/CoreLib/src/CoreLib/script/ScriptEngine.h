#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace Tandrel
{
/** The framework's JavaScript engine: JUCE's engine with the objects "Tandrel", "JSONPath", "JSONPatch",
    "JSONPointer" and "Regex" registered at construction, each a fresh instance owned by this engine.

    Script text runs with the engine's full power: evaluateJsonOrScript is for compiled-in texts only
    (SVG documents, resources), never for text from the web API, a file the user chose or the user's typing.
    Text that is not valid UTF-8 never reaches the engine: execute, evaluate and evaluateJsonOrScript fail
    with "The script text is not valid UTF-8". */
class ScriptEngine
{
public:
    ScriptEngine();
    ~ScriptEngine();

    juce::Result execute (const juce::String& script);

    /** Evaluates an expression. A short all-digit text is wrapped in brackets first; a failure is
        retried once in brackets, so an object literal reads as an expression. Never throws; a failed
        evaluation gives undefined and the engine's error. */
    juce::var evaluate (const juce::String& code, juce::Result* result = nullptr);

    /** Calls a global function defined by a script, with a void this-object. A name that is not such a
        function fails the result and gives undefined. */
    juce::var callFunction (const juce::String& name, const juce::var* arguments, int numArguments,
                            juce::Result* result = nullptr);
    juce::var callFunction (const juce::Identifier& name, const juce::var::NativeFunctionArgs& arguments,
                            juce::Result* result = nullptr);

    /** Adds or replaces a global object. */
    void registerNativeObject (const juce::Identifier& name, juce::DynamicObject* object);

    /** parseJson of the text; when that fails, the engine's own evaluation of the same text (no
        wrapping), except for text nested deeper than maxJsonDepth, which fails with the JSON error.
        For compiled-in texts only. */
    juce::Result evaluateJsonOrScript (const juce::String& text, juce::var& result);

    const juce::NamedValueSet& getRootObjectProperties() const noexcept;
    juce::JavascriptEngine& getEngine() noexcept { return *engine; }

private:
    std::unique_ptr<juce::JavascriptEngine> engine;
};
} // namespace Tandrel
