/*
 * Checks bytes against the UTF-8 rules and turns them into text. sequenceLength judges one
 * sequence at a time, and the functions below walk the bytes by the length it returns. From there
 * the paths part: exactStringFromUtf8 refuses bad input, while displayableUtf8 repairs it and
 * stringFromUtf8 wraps that result in a juce::String.
 */
#include <CoreLib/text/Utf8Text.h>

namespace Tandrel
{
namespace
{
constexpr std::string_view replacementCharacter = "\xEF\xBF\xBD";

/** The length of the well-formed sequence at the start of the bytes (1 to 4), or 0 when it is malformed. */
size_t sequenceLength (std::string_view bytes) noexcept
{
    const auto byte = [&bytes] (size_t i) { return static_cast<unsigned char> (bytes[i]); };
    const auto inRange = [&] (size_t i, unsigned char low, unsigned char high)
    { return i < bytes.size() && byte (i) >= low && byte (i) <= high; };

    // Reads the first byte without a length test, so callers pass at least one byte; the loops
    // below test for empty first.
    const auto lead = byte (0);
    if (lead < 0x80)
        return 1;
    // C0 and C1 could only start overlong two-byte forms, so the range begins at C2.
    if (lead >= 0xC2 && lead <= 0xDF)
        return inRange (1, 0x80, 0xBF) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF)
    {
        // E0 needs A0..BF (no overlong forms), ED needs 80..9F (no surrogates).
        const unsigned char low = lead == 0xE0 ? 0xA0 : 0x80;
        const unsigned char high = lead == 0xED ? 0x9F : 0xBF;
        return inRange (1, low, high) && inRange (2, 0x80, 0xBF) ? 3 : 0;
    }
    if (lead >= 0xF0 && lead <= 0xF4)
    {
        // F0 needs 90..BF (no overlong forms), F4 needs 80..8F (nothing above U+10FFFF).
        const unsigned char low = lead == 0xF0 ? 0x90 : 0x80;
        const unsigned char high = lead == 0xF4 ? 0x8F : 0xBF;
        return inRange (1, low, high) && inRange (2, 0x80, 0xBF) && inRange (3, 0x80, 0xBF) ? 4 : 0;
    }
    return 0;
}
} // namespace

bool isValidUtf8 (std::string_view bytes) noexcept
{
    while (! bytes.empty())
    {
        const auto length = sequenceLength (bytes);
        if (length == 0)
            return false;
        bytes.remove_prefix (length);
    }
    return true;
}

std::optional<juce::String> exactStringFromUtf8 (std::string_view bytes)
{
    if (bytes.find ('\0') != std::string_view::npos || ! isValidUtf8 (bytes))
        return std::nullopt;
    // An empty view may hold a null data pointer, so it does not reach fromUTF8.
    if (bytes.empty())
        return juce::String();
    return juce::String::fromUTF8 (bytes.data(), static_cast<int> (bytes.size()));
}

std::string displayableUtf8 (std::string_view bytes)
{
    std::string text;
    text.reserve (bytes.size());
    while (! bytes.empty())
    {
        const auto length = sequenceLength (bytes);
        if (length == 0 || bytes.front() == '\0')
        {
            text += replacementCharacter;
            // One byte is dropped, not the whole broken sequence, so a good character right after
            // it is kept: E2 82 41 becomes two replacement characters and an A.
            bytes.remove_prefix (1);
            continue;
        }
        text.append (bytes.data(), length);
        bytes.remove_prefix (length);
    }
    return text;
}

juce::String stringFromUtf8 (std::string_view bytes)
{
    const auto text = displayableUtf8 (bytes);
    return text.empty() ? juce::String() : juce::String::fromUTF8 (text.data(), static_cast<int> (text.size()));
}
} // namespace Tandrel
