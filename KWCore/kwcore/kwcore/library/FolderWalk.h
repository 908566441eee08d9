#pragma once

#include <juce_core/juce_core.h>

#include <filesystem>
#include <functional>

namespace kwcore
{
/** Walks a folder tree for files: links are followed, every folder is entered once (so a link cycle ends),
    folders whose name starts with "." are not entered, and entries that cannot be read are passed over.
    onFile gets every entry that is not a folder, hidden names included (the caller decides); the walk stops
    when it returns false. A name that is not valid UTF-8 is given with U+FFFD in place of its bad bytes (the
    path is exact). */
void walkFiles (const juce::File& folder,
                const std::function<bool (const std::filesystem::path& path, const juce::String& name)>& onFile);
} // namespace kwcore
