#pragma once

#include <juce_core/juce_core.h>

namespace Tandrel
{
/** Reads the value at a JSON pointer ("/a/0/b") in one document. */
class JSONPointer
{
public:
    explicit JSONPointer (const juce::var& document) : document (document) {}

    /** The value at the pointer. On the first error the walk stops, the result holds the error and
        the whole document comes back. A scalar met mid-way is kept and the walk goes on. */
    juce::var get (const juce::String& pointer, juce::Result* result = nullptr) const;

    /** The parent of the node named by operation[member] ("path" or "from") and its last token
        (empty when the pointer has no tokens). On an error the parent is the whole document. */
    static juce::var getParent (const juce::var& document, const juce::var& operation, const juce::Identifier& member,
                                juce::Result& result, juce::String& lastToken);

    /** The tokens of a pointer: split at "/", empty and whitespace-only tokens dropped. */
    static juce::StringArray tokenise (const juce::String& pointer);
    /** "~1" to "/", then "~0" to "~". */
    static juce::String unescape (const juce::String& token);

    /** The "JSONPointer" script object: "get"(document, pointer). */
    class JSObject : public juce::DynamicObject
    {
    public:
        JSObject();
    };

private:
    static juce::var walk (const juce::var& document, const juce::StringArray& tokens, int count, juce::Result& result);

    juce::var document;
};
} // namespace Tandrel
