/*
 * Applies patch operations to copies of a JSON value and reports errors through a juce::Result.
 * apply runs a list in order, feeding the outcome of one operation to the next; for an edit,
 * applyOperation clones the document, finds the target's parent with JSONPointer and lets
 * changeNode edit it. Arrays and objects in a juce::var are shared by reference, so editing the
 * parent changes the clone that is returned.
 */
#include <CoreLib/json/JSONPatch.h>
#include <CoreLib/json/JSONPointer.h>
#include <CoreLib/json/JsonNames.h>
#include <CoreLib/script/NativeArguments.h>

namespace Tandrel
{
namespace
{
// The quotes belong to the text because it opens the error messages, as in "'add' : Array index
// out of bounds: 7 versus size = 3".
juce::String changeName (JSONPatch::Change kind)
{
    switch (kind)
    {
        case JSONPatch::Change::add: return "'add'";
        case JSONPatch::Change::remove: return "'remove'";
        case JSONPatch::Change::replace: break;
    }
    return "'replace'";
}
} // namespace

// Returns the value now in place or, for a removal, the old value, which "move" needs. When it
// sets a failure in result, the parent is left unchanged.
juce::var JSONPatch::changeNode (Change kind, const juce::var& parent, const juce::String& token, const juce::var& value,
                                 juce::Result& result)
{
    const auto name = changeName (kind);
    if (token.isEmpty())
    {
        result = juce::Result::fail (name + " : final node was an empty token");
        return {};
    }

    if (auto* array = parent.getArray())
    {
        const auto index = digitsOnlyIndex (token);
        if (index && *index < array->size())
        {
            switch (kind)
            {
                case Change::add: array->insert (*index, value); return value;
                case Change::remove: return array->removeAndReturn (*index);
                case Change::replace: array->set (*index, value); return value;
            }
        }
        // "-" names the place after the last element, so it is accepted for adding alone; the
        // other kinds go on to the error.
        if (kind == Change::add && token == "-")
        {
            array->add (value);
            return value;
        }
        result = juce::Result::fail (name + " : Array index out of bounds: " + token + " versus size = "
                                     + juce::String (array->size()));
        return {};
    }

    if (auto* object = parent.getDynamicObject())
    {
        const auto key = JSONPointer::unescape (token);
        // Checked before the property calls below turn the text into an Identifier.
        if (! isValidMemberName (key))
        {
            result = juce::Result::fail (name + " : Object property not found: " + token);
            return {};
        }
        switch (kind)
        {
            case Change::add:
                object->setProperty (key, value);
                return value;
            case Change::remove:
            {
                // Read before the removal, since the object no longer holds the value afterwards.
                auto old = object->getProperty (key);
                object->removeProperty (key);
                return old;
            }
            case Change::replace:
                if (! object->hasProperty (key))
                {
                    result = juce::Result::fail (name + " : Object property not found: " + token);
                    return {};
                }
                object->setProperty (key, value);
                return value;
        }
    }
    return {};
}

juce::var JSONPatch::applyOperation (const juce::var& document, const juce::var& operation, juce::Result& result)
{
    const auto op = operation.getProperty ("op", juce::var()).toString();
    const auto value = operation.getProperty ("value", juce::var());
    juce::String token;

    if (op == "add" || op == "remove" || op == "replace")
    {
        auto copy = document.clone();
        auto parent = JSONPointer::getParent (copy, operation, "path", result, token);
        // After a failed lookup the copy comes back unedited, so the caller must look at result.
        if (result.wasOk())
            changeNode (op == "add" ? Change::add : op == "remove" ? Change::remove : Change::replace, parent, token, value, result);
        return copy;
    }
    if (op == "copy")
    {
        auto copy = document.clone();
        // A deep copy of the source: adding the shared value (or, for a pointer that does not
        // resolve, the document itself) would tie the two places together or nest the document in itself.
        auto source = JSONPointer (copy).get (operation.getProperty ("from", juce::var()).toString()).clone();
        auto parent = JSONPointer::getParent (copy, operation, "path", result, token);
        if (result.wasOk())
            changeNode (Change::add, parent, token, source, result);
        return copy;
    }
    if (op == "move")
    {
        auto copy = document.clone();
        juce::var moved;
        auto from = JSONPointer::getParent (copy, operation, "from", result, token);
        // The removal comes before the target is looked up, so an index in "path" counts in the
        // shortened array: moving /0 to /1 in [a, b, c] gives [b, a, c]. The token of "from" must
        // also be used before the second lookup overwrites it.
        if (result.wasOk())
            moved = changeNode (Change::remove, from, token, {}, result);
        auto parent = JSONPointer::getParent (copy, operation, "path", result, token);
        if (result.wasOk())
            changeNode (Change::add, parent, token, moved, result);
        return copy;
    }
    if (op == "test")
    {
        const auto found = JSONPointer (document).get (operation.getProperty ("path", juce::var()).toString());
        return found == value;
    }
    return document;
}

juce::var JSONPatch::apply (const juce::var& patch, juce::Result& result) const
{
    if (auto* operations = patch.getArray())
    {
        auto current = document.clone();
        for (const auto& operation : *operations)
        {
            auto r = applyOperation (current, operation, result);
            // A boolean is taken as the outcome of a "test": true keeps the current state, false
            // drops the edits made so far. With {"a": 1}, adding /b and then testing /a for 5
            // returns {"a": 1}, and the test itself sets no failure in result.
            if (r.isBool())
            {
                if (! static_cast<bool> (r))
                    return document;
            }
            else
            {
                current = r;
            }
        }
        return current;
    }
    return applyOperation (document, patch, result);
}

JSONPatch::JSObject::JSObject()
{
    setMethod ("get", [] (const juce::var::NativeFunctionArgs& a) -> juce::var {
        return guardNative ("JSONPatch.get", [&] {
            auto result = juce::Result::ok();
            auto value = JSONPatch (argument (a, 0)).apply (argument (a, 1), result);
            // A script gets an error object in place of a partly patched copy.
            return result.failed() ? makeErrorObject (result.getErrorMessage()) : value;
        });
    });
}
} // namespace Tandrel
