#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace kwcore
{
/** Names that a Linux folder holds but the customers' systems (Windows, macOS) refuse or merge. A payload
    is staged here and installed there, so such a name would fail or overwrite another file on install. */
namespace PortableNames
{
/** Why Windows cannot hold this one path component, as the start of an error line ending in the path, or
    nothing: a control character, a trailing dot or space, or a device name (CON, PRN, AUX, NUL, COM1-9,
    LPT1-9) with any extension. */
std::optional<juce::String> problemWith (const juce::String& name);

/** The text under which case-insensitive file systems see a path: two paths with the same key name one
    file there. */
juce::String caseKey (const juce::String& path);
} // namespace PortableNames
} // namespace kwcore
