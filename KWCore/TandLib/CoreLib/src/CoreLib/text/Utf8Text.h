#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <string>
#include <string_view>

namespace Tandrel
{
/** Bytes from outside (archive entry names, file names read from disk, texts from the services, environment
    values) become juce::String only through these. JUCE sizes a string by decoding it but copies the raw
    bytes, so malformed UTF-8 handed to juce::String::fromUTF8 or to the const char* constructor can write
    past the string's block; these check every byte first.

    Well-formed means RFC 3629: shortest forms only, no UTF-16 surrogates, nothing above U+10FFFF.
    All functions are pure and may be called from any thread. */

/** True when the bytes are well-formed UTF-8. A zero byte is well-formed. */
bool isValidUtf8 (std::string_view bytes) noexcept;

/** The text of bytes that are well-formed UTF-8 and hold no zero byte; nothing otherwise. For names and
    paths, where a changed text would name another thing. */
std::optional<juce::String> exactStringFromUtf8 (std::string_view bytes);

/** The text of the bytes with each malformed sequence and each zero byte replaced by U+FFFD. For messages
    and log lines, where the text only has to be shown. */
juce::String stringFromUtf8 (std::string_view bytes);

/** The bytes with each malformed sequence and each zero byte replaced by U+FFFD, as UTF-8. */
std::string displayableUtf8 (std::string_view bytes);
} // namespace Tandrel
