/*
 * Words a file count for messages, with the singular for 1.
 */
#include <kwcore/staff/FileCount.h>

namespace kwcore
{
juce::String describeFileCount (uint64_t count) { return juce::String (count) + " file" + (count == 1 ? "" : "s"); }
} // namespace kwcore
