#pragma once

#include <juce_core/juce_core.h>

namespace Tandrel
{
/** Applies JSON patch operations ("add", "remove", "replace", "copy", "move", "test") to a deep copy
    of one document; the caller's document is never changed. */
class JSONPatch
{
public:
    enum class Change
    {
        add,
        remove,
        replace
    };

    explicit JSONPatch (const juce::var& document) : document (document) {}

    /** An array of operations, or one operation (a single "test" gives its boolean). */
    juce::var apply (const juce::var& patch, juce::Result& result) const;

    static juce::var applyOperation (const juce::var& document, const juce::var& operation, juce::Result& result);
    static juce::var changeNode (Change kind, const juce::var& parent, const juce::String& token, const juce::var& value,
                                 juce::Result& result);

    /** The "JSONPatch" script object: "get"(document, patch). */
    class JSObject : public juce::DynamicObject
    {
    public:
        JSObject();
    };

private:
    juce::var document;
};
} // namespace Tandrel
