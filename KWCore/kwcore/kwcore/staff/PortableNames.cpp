/*
 * Refuses a path component that Windows cannot hold and gives the key by which case-insensitive
 * file systems merge paths. problemWith returns the first problem it meets, so a name with several
 * gets one message.
 */
#include <kwcore/staff/PortableNames.h>

namespace kwcore::PortableNames
{
namespace
{
bool isDeviceName (const juce::String& name)
{
    // Windows sees the device in the part before the first dot, whatever spaces follow it.
    const auto stem = name.upToFirstOccurrenceOf (".", false, false).trimEnd().toUpperCase();
    if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL")
        return true;
    // The length test comes first, so stem[3] exists. "com1.txt" is refused, while "COM0" and
    // "COM10" pass.
    return stem.length() == 4 && (stem.startsWith ("COM") || stem.startsWith ("LPT")) && stem[3] >= '1' && stem[3] <= '9';
}
} // namespace

std::optional<juce::String> problemWith (const juce::String& name)
{
    for (auto p = name.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p < 0x20 || *p == 0x7f)
            return juce::String ("This path contains a control character: ");
    if (name.endsWithChar ('.') || name.endsWithChar (' '))
        return juce::String ("This path has a name ending in a dot or a space, which Windows cannot hold: ");
    if (isDeviceName (name))
        return juce::String ("This path uses a device name that Windows reserves: ");
    return std::nullopt;
}

juce::String caseKey (const juce::String& path) { return path.toLowerCase(); }
} // namespace kwcore::PortableNames
