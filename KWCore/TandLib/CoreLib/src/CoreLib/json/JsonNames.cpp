/*
 * Holds the character and number checks that decide which tokens can name a member or index an
 * array, and builds the error object for scripts.
 */
#include <CoreLib/json/JsonNames.h>

namespace Tandrel
{
bool isValidMemberName (const juce::String& name)
{
    return name.isNotEmpty()
           && name.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-:#@$%");
}

bool isDigitsOnly (const juce::String& token)
{
    return token.containsOnly ("0123456789");
}

std::optional<int> digitsOnlyIndex (const juce::String& token, bool allowEmpty)
{
    if (! isDigitsOnly (token) || (token.isEmpty() && ! allowEmpty))
        return std::nullopt;
    // The 64-bit sum is tested after each digit, so it cannot overflow however long the token is:
    // 2147483647 is returned, 2147483648 gives nullopt.
    juce::int64 value = 0;
    for (auto c : token)
    {
        value = value * 10 + (c - '0');
        if (value > std::numeric_limits<int>::max())
            return std::nullopt;
    }
    return static_cast<int> (value);
}

juce::var makeErrorObject (const juce::String& message)
{
    auto* object = new juce::DynamicObject();
    object->setProperty ("error", message);
    return juce::var (object);
}
} // namespace Tandrel
