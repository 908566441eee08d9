#pragma once

#include <juce_core/juce_core.h>

namespace Tandrel
{
/** Answers path queries in a small "$"-rooted dialect ("$.a.b", "$[1]", "$['a']", "$..price", "$.*")
    over one document. */
class JSONPath
{
public:
    explicit JSONPath (const juce::var& document) : document (document) {}

    juce::var get (const juce::String& path, juce::Result& result) const;

    /** One direct segment applied to a value. A digits-only segment at or past an array's end gives void. */
    static juce::var directSegment (const juce::var& value, const juce::String& segment, juce::Result& result);

    /** The "JSONPath" script object: "get"(document, path). */
    class JSObject : public juce::DynamicObject
    {
    public:
        JSObject();
    };

private:
    juce::var document;
};

/** Strips "//" and block comments and the whitespace outside strings from JSON text. "//" inside a
    string is cut as well; an unclosed string makes the result empty. */
juce::String stripJsonComments (const juce::String& text);
} // namespace Tandrel
