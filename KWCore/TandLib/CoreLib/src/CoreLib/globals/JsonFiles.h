#pragma once

#include <CoreLib/json/ParseJson.h>

#include <juce_core/juce_core.h>

namespace Tandrel
{
/** The whole stream read as text and parsed as JSON. */
juce::var parseJsonResource (juce::InputStream& stream, juce::Result* result = nullptr);

/** The file parsed as JSON; "Unable to load JSON file" and void when it is not an existing file. */
juce::var loadJsonFile (const juce::File& file, juce::Result* result = nullptr);

/** JSON first; when that fails, the text evaluated as a script expression on a new engine. On failure
    the error is the JSON error + " / " + the script error. Text nested deeper than maxJsonDepth fails with
    the JSON error alone and is never run as a script. Runs script text: for compiled-in texts only,
    never for text from the web API, a file the user chose or the user's typing. */
juce::var parseJsonOrScript (const juce::String& text, juce::Result* result = nullptr);
} // namespace Tandrel
