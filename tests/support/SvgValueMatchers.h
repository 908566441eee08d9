#pragma once

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

namespace kwtest
{
/** An array value of the items, as an id with several values gives one. */
inline juce::var varArray (std::initializer_list<juce::var> items)
{
    return juce::Array<juce::var> (items);
}

/** The same type (bool, int, int64, double, text, array, void) and the same value, arrays element by
    element; juce::var's own == converts between types, so an int would equal the text "2". */
inline ::testing::AssertionResult sameVar (const juce::var& actual, const juce::var& expected)
{
    const auto typeName = [] (const juce::var& v) -> juce::String {
        if (v.isVoid()) return "void";
        if (v.isBool()) return "bool";
        if (v.isInt()) return "int";
        if (v.isInt64()) return "int64";
        if (v.isDouble()) return "double";
        if (v.isString()) return "text";
        if (v.isArray()) return "array";
        return "other";
    };
    const auto show = [&] (const juce::var& v) { return typeName (v) + " " + juce::JSON::toString (v, true); };

    if (typeName (actual) != typeName (expected))
        return ::testing::AssertionFailure() << show (actual) << " is not " << show (expected);
    if (const auto* items = actual.getArray())
    {
        const auto* wanted = expected.getArray();
        if (items->size() != wanted->size())
            return ::testing::AssertionFailure() << show (actual) << " is not " << show (expected);
        for (int i = 0; i < items->size(); ++i)
            if (auto result = sameVar (items->getReference (i), wanted->getReference (i)); ! result)
                return result << " (element " << i << ")";
        return ::testing::AssertionSuccess();
    }
    if (! (actual == expected))
        return ::testing::AssertionFailure() << show (actual) << " is not " << show (expected);
    return ::testing::AssertionSuccess();
}
} // namespace kwtest
