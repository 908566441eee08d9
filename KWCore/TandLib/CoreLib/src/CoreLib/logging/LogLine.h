#pragma once

#include <juce_core/juce_core.h>

namespace Tandrel
{
/** The kernel id of the calling thread (gettid), the number the process log shows for a thread. */
juce::uint64 currentThreadId() noexcept;

/** Builds one framework log line:
    "[" date and 24-hour time with milliseconds "]\t(tid:" 16 hex digits ") " message. */
juce::String formatLogLine (const char* message, juce::uint64 threadId, juce::Time time);

/** Writes one framework log line with exactly one call of juce::Logger::writeToLog. With no logger
    installed JUCE sends it to its debug output (standard error on Linux). Safe on any thread. */
void writeLogLine (const char* message, juce::uint64 threadId, juce::Time time);

/** The same, stamped with the calling thread's id and the current time. */
void writeLogLine (const juce::String& message);
} // namespace Tandrel
