/*
 * Builds the text of a log line and hands it to the JUCE logger. Both writeLogLine overloads end
 * in the same call: the short one adds the calling thread's id and the current time, the long one
 * takes them from its caller, so a deferred entry keeps its original stamp.
 */
#include <CoreLib/logging/LogLine.h>

#include <sys/syscall.h>
#include <unistd.h>

namespace Tandrel
{
juce::uint64 currentThreadId() noexcept
{
    return static_cast<juce::uint64> (::syscall (SYS_gettid));
}

juce::String formatLogLine (const char* message, juce::uint64 threadId, juce::Time time)
{
    static const char* const monthNames[] = { "Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };
    // Keeps the index inside the twelve names.
    const int month = juce::jlimit (0, 11, time.getMonth());

    juce::String line;
    line.preallocateBytes (64);
    // Hours are not padded but the later fields are: 9:05:07.042. Thread id 255 becomes
    // 00000000000000ff.
    line << "[" << time.getDayOfMonth() << " " << monthNames[month] << " " << time.getYear() << " "
         << time.getHours() << ":" << juce::String (time.getMinutes()).paddedLeft ('0', 2) << ":"
         << juce::String (time.getSeconds()).paddedLeft ('0', 2) << "."
         << juce::String (time.getMilliseconds()).paddedLeft ('0', 3) << "]\t(tid:"
         << juce::String::toHexString (static_cast<juce::int64> (threadId)).paddedLeft ('0', 16) << ") "
         << juce::String::fromUTF8 (message != nullptr ? message : "");
    return line;
}

void writeLogLine (const char* message, juce::uint64 threadId, juce::Time time)
{
    juce::Logger::writeToLog (formatLogLine (message, threadId, time));
}

void writeLogLine (const juce::String& message)
{
    writeLogLine (message.toRawUTF8(), currentThreadId(), juce::Time::getCurrentTime());
}
} // namespace Tandrel
