#pragma once

#include <juce_core/juce_core.h>

#include <string>

namespace Tandrel
{
/** Element ids are parsed as UTF-16 text: an escape in an id stands for one 16-bit unit, so ids mean the
    same on every platform whatever the width of wchar_t. Any thread. */
using WideText = std::u16string;

/** The text as UTF-16 (characters beyond the basic plane become surrogate pairs). */
WideText toWideText (const juce::String& text);

/** The UTF-16 text as a juce::String. A surrogate that is not part of a pair becomes U+FFFD, so an
    escape such as "_xD800_" can never make the string invalid UTF-8. */
juce::String fromWideText (const WideText& text);

/** ASCII white space as ids use it: space, tab, line feed, vertical tab, form feed, carriage return. */
bool isIdWhiteSpace (char16_t c) noexcept;

/** The text without ASCII white space at either end. */
WideText trimIdWhiteSpace (const WideText& text);
} // namespace Tandrel
