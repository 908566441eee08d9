#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace Tandrel
{
/** True for a non-empty name made only of the characters a member name can have. */
bool isValidMemberName (const juce::String& name);

/** The value of a digits-only token ("" excluded unless allowEmpty, which reads as 0); nullopt when
    the token is not digits only or its value does not fit a 32-bit signed integer. */
std::optional<int> digitsOnlyIndex (const juce::String& token, bool allowEmpty = false);

/** True when every character of the token is a decimal digit (the empty text included). */
bool isDigitsOnly (const juce::String& token);

/** The error value handed to scripts: {"error": message}. */
juce::var makeErrorObject (const juce::String& message);
} // namespace Tandrel
