/*
 * Resolves slash-separated pointers against a juce::var tree: the text is split into tokens, then
 * walk descends one token at a time, by index in arrays and by unescaped name in objects. The
 * member get and the static getParent share that walk and differ in how many tokens they let it
 * take. A failure travels in the juce::Result, while the returned value is then the whole
 * document, so a caller must look at the result before using the value.
 */
#include <CoreLib/json/JSONPointer.h>
#include <CoreLib/json/JsonNames.h>
#include <CoreLib/script/NativeArguments.h>

namespace Tandrel
{
juce::StringArray JSONPointer::tokenise (const juce::String& pointer)
{
    juce::StringArray tokens;
    tokens.addTokens (pointer, "/", "");
    // Runs backwards so that a removal does not shift the tokens still to be checked: "/a//b" ends
    // as "a", "b".
    for (int i = tokens.size(); --i >= 0;)
        if (tokens[i].trim().isEmpty())
            tokens.remove (i);
    return tokens;
}

juce::String JSONPointer::unescape (const juce::String& token)
{
    // The order matters: "~01" has to become "~1", and replacing "~0" first would turn it into
    // "~1" and then into "/".
    return token.replace ("~1", "/").replace ("~0", "~");
}

juce::var JSONPointer::walk (const juce::var& document, const juce::StringArray& tokens, int count, juce::Result& result)
{
    juce::var current = document;
    for (int i = 0; i < count; ++i)
    {
        const auto& token = tokens[i];
        if (auto* array = current.getArray())
        {
            const auto index = digitsOnlyIndex (token);
            if (! index || *index >= array->size())
            {
                result = juce::Result::fail ("'get' : Array index out of bounds: " + token + " versus size = "
                                             + juce::String (array->size()));
                return document;
            }
            current = array->getReference (*index);
        }
        else if (auto* object = current.getDynamicObject())
        {
            const auto key = unescape (token);
            if (! isValidMemberName (key) || ! object->hasProperty (key))
            {
                result = juce::Result::fail ("'get' : Object property not found: " + token);
                return document;
            }
            current = object->getProperty (key);
        }
        // A scalar stays the current value and the walk goes on.
    }
    return current;
}

juce::var JSONPointer::get (const juce::String& pointer, juce::Result* result) const
{
    auto outcome = juce::Result::ok();
    const auto tokens = tokenise (pointer);
    auto value = walk (document, tokens, tokens.size(), outcome);
    if (result != nullptr)
        *result = outcome;
    return value;
}

juce::var JSONPointer::getParent (const juce::var& document, const juce::var& operation, const juce::Identifier& member,
                                  juce::Result& result, juce::String& lastToken)
{
    const auto tokens = tokenise (operation.getProperty (member, juce::var()).toString());
    lastToken = tokens.isEmpty() ? juce::String() : tokens[tokens.size() - 1];
    // Stops one token early: "/a/b/c" walks "a" and "b" and leaves "c" as the last token. With one
    // token or none the count is 0, so the document itself is the parent and no error arises.
    return walk (document, tokens, juce::jmax (0, tokens.size() - 1), result);
}

JSONPointer::JSObject::JSObject()
{
    setMethod ("get", [] (const juce::var::NativeFunctionArgs& a) -> juce::var {
        return guardNative ("JSONPointer.get", [&] {
            auto result = juce::Result::ok();
            auto value = JSONPointer (argument (a, 0)).get (argument (a, 1).toString(), &result);
            return result.failed() ? makeErrorObject (result.getErrorMessage()) : value;
        });
    });
}
} // namespace Tandrel
