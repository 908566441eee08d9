#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace kwcore
{
/** The count in decimal, then " file", then "s" unless the count is 1: "1 file", "0 files", "12 files". */
juce::String describeFileCount (uint64_t count);
} // namespace kwcore
