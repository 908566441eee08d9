/*
 * Turns version texts into packed integers and back, checks them, and formats byte counts for
 * display. The version functions that read text go through splitVersion, so commas and dots count
 * alike and empty parts vanish before anything is counted. formatBytes chains scaleBytes and
 * formatSignificant, which uses countDigits to decide how much of the number must stay.
 */
#include <CoreLib/globals/Versions.h>

namespace Tandrel
{
juce::StringArray splitVersion (const juce::String& version)
{
    auto parts = juce::StringArray::fromTokens (version, ",.", "");
    parts.trim();
    parts.removeEmptyStrings();
    return parts;
}

int versionToInt (const juce::String& version)
{
    const auto parts = splitVersion (version);
    juce::uint32 packed = 0;
    // A missing part reads as an empty text and so as 0: "1.2.3" packs to 0x01020300. Parts after
    // the fourth are ignored.
    for (int i = 0; i < 4; ++i)
        packed |= static_cast<juce::uint32> (parts[i].getIntValue()) << (24 - 8 * i);
    return static_cast<int> (packed);
}

juce::String intToVersion (unsigned int packed)
{
    return juce::String (packed >> 24) + "." + juce::String ((packed >> 16) & 0xff) + "."
           + juce::String ((packed >> 8) & 0xff) + "." + juce::String (packed & 0xff);
}

bool isValidVersion (const juce::String& version)
{
    const auto parts = splitVersion (version);
    if (parts.size() != 3)
        return false;
    for (const auto& part : parts)
    {
        if (! part.containsOnly ("0123456789"))
            return false;
        // Leading zeros do not count: "007" is 7. Longer digit runs are above 255 (and would overflow).
        const auto digits = part.trimCharactersAtStart ("0");
        // The length test comes first, so getIntValue sees at most three digits. "000" trims to an
        // empty text, which reads as 0 and passes.
        if (digits.length() > 3 || digits.getIntValue() >= 256)
            return false;
    }
    return true;
}

bool versionHasHighThirdPart (const juce::String& version)
{
    const auto parts = splitVersion (version);
    return parts.size() > 3 && parts[2].getIntValue() >= 100;
}

std::pair<double, juce::String> scaleBytes (juce::uint64 bytes)
{
    static const char* const units[] = { "bytes", "KB", "MB", "GB", "TB", "PB", "EB" };
    double value = static_cast<double> (bytes);
    int unit = 0;
    // The comparison is strict: 1024 stays in bytes, while 1536 becomes 1.5 KB.
    while (value > 1024.0 && unit < 6)
    {
        value /= 1024.0;
        ++unit;
    }
    return { value, units[unit] };
}

int countDigits (int value)
{
    // Widened first, because the absolute value of the lowest int does not fit an int.
    juce::int64 v = std::abs (static_cast<juce::int64> (value));
    int digits = 1;
    while (v >= 10)
    {
        v /= 10;
        ++digits;
    }
    return digits;
}

juce::String formatSignificant (double x, int significant)
{
    const juce::String general (x);
    if (significant <= 0)
        return general;
    const double whole = std::trunc (x);
    // Whole digits are not cut: 1234.5 with 3 gives "1234". The range test guards the cast to int.
    if (std::abs (whole) < 2147483647.0 && countDigits (static_cast<int> (whole)) > significant)
        return juce::String (static_cast<juce::int64> (whole));
    if (std::abs (whole) >= 2147483647.0)
        return juce::String (static_cast<juce::int64> (whole));
    // The point and a minus sign take up places too: 123.456 with 4 gives "123.", then "123".
    auto text = general.substring (0, significant);
    if (text.endsWithChar ('.'))
        text = text.dropLastCharacters (1);
    return text;
}

juce::String formatBytes (juce::uint64 bytes, int significant)
{
    const auto [value, unit] = scaleBytes (bytes);
    return formatSignificant (value, significant) + " " + unit;
}

juce::Array<int> splitIntoChunks (int total, int chunk)
{
    juce::Array<int> chunks;
    const int size = chunk >= 2 ? chunk : 1;
    // A total of 10 with chunks of 4 gives 4, 4, 2.
    for (int remaining = total; remaining > 0; remaining -= size)
        chunks.add (std::min (size, remaining));
    return chunks;
}
} // namespace Tandrel
