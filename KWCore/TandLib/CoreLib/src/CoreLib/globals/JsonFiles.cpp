/*
 * Parses JSON from a stream, a file or a text and reports the outcome through an optional result.
 * The text variant alone has a second try, in the script engine.
 */
#include <CoreLib/globals/JsonFiles.h>
#include <CoreLib/script/ScriptEngine.h>

namespace Tandrel
{
juce::var parseJsonResource (juce::InputStream& stream, juce::Result* result)
{
    return parseJson (stream.readEntireStreamAsString(), result);
}

juce::var loadJsonFile (const juce::File& file, juce::Result* result)
{
    // Checked first, because a missing file would load as empty text and the caller would not
    // learn that loading was what failed.
    if (! file.existsAsFile())
    {
        if (result != nullptr)
            *result = juce::Result::fail ("Unable to load JSON file");
        return {};
    }
    return parseJson (file.loadFileAsString(), result);
}

juce::var parseJsonOrScript (const juce::String& text, juce::Result* result)
{
    // Kept locally, since result may be null and the JSON error is needed again for the joined
    // message.
    auto jsonOutcome = juce::Result::ok();
    auto value = parseJson (text, &jsonOutcome);
    // Text nested too deeply is refused as it is: the script engine's parser would recurse into it
    // without a limit.
    if (jsonOutcome.wasOk() || isNestedTooDeeply (text))
    {
        if (result != nullptr)
            *result = jsonOutcome;
        return value;
    }

    // A new engine for each call keeps definitions made by one text out of the next.
    ScriptEngine engine;
    auto scriptOutcome = juce::Result::ok();
    value = engine.evaluate (text, &scriptOutcome);
    if (result != nullptr)
        *result = scriptOutcome.wasOk() ? scriptOutcome
                                        : juce::Result::fail (jsonOutcome.getErrorMessage() + " / " + scriptOutcome.getErrorMessage());
    return value;
}
} // namespace Tandrel
