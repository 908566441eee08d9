#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <unordered_map>

namespace Tandrel
{
/** Maps a member name's text to one identifier, so that repeated names share it. */
using IdentifierCache = std::unordered_map<std::string, juce::Identifier>;

/** The deepest nesting of arrays and objects that the readers accept. */
constexpr int maxJsonDepth = 1024;

/** Reads JSON text into values: a fast reader (simdjson) for documents that begin with "[" or "{",
    and JUCE's parser whenever the fast reader gives up. A text nested deeper than maxJsonDepth fails
    with a clear error. Never throws; the output is void on failure. */
juce::var parseJsonText (juce::var& output, const char* utf8, size_t length, IdentifierCache& cache,
                         juce::Result* result = nullptr);

/** True when the text nests arrays and objects deeper than maxJsonDepth (brackets inside strings do not
    count). Such text fails every reader here, and must not be handed to any other parser either. */
bool isNestedTooDeeply (const char* utf8, size_t length);
bool isNestedTooDeeply (const juce::String& text);

/** parseJsonText of the text with a fresh identifier cache. */
juce::var parseJson (const juce::String& text, juce::Result* result = nullptr);
} // namespace Tandrel
