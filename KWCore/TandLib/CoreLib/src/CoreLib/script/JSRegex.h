#pragma once

#include <juce_core/juce_core.h>

namespace Tandrel
{
class ScriptEngine;

/** The "Regex" script object: "replace"(text, pattern, replacement) with the ECMAScript grammar,
    byte by byte. An invalid pattern fails the script run with an error naming "Regex.replace". */
class JSRegex : public juce::DynamicObject
{
public:
    JSRegex();

    /** Registers a new JSRegex under "Regex". */
    static void registerWith (ScriptEngine& engine);

    /** Every match of pattern in text replaced by the expanded replacement; throws std::regex_error
        for an invalid pattern. */
    static std::string replace (const std::string& text, const std::string& pattern, const std::string& replacement);
};
} // namespace Tandrel
