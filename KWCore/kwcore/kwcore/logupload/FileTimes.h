#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>

namespace kwcore
{
/** The last-modification time of a path in milliseconds since 1970-01-01 UTC (the system's finer time
    truncated), symbolic links followed; none when the path cannot be queried. The framework's own query
    gives whole seconds only on Linux, which would hide a file changed within the same second. */
std::optional<int64_t> modificationTimeMs (const juce::File& path);

/** The time of a folder: none when the path is missing, is no folder or cannot be queried. */
std::optional<int64_t> folderModificationTimeMs (const juce::File& folder);
} // namespace kwcore
