/*
 * Checks the layout of a log line: the local time in brackets, a tab, the thread id as sixteen hex
 * digits, then the message. Two tests collect the line through a capturing logger; the last one
 * removes the logger and redirects standard error to a temporary file to show that the line goes
 * there instead.
 */
#include "CapturingLogger.h"

#include <CoreLib/logging/LogLine.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

namespace
{
struct LineCase
{
    int year, month, day, hours, minutes, seconds, millis;
    juce::uint64 tid;
    const char* message;
    const char* expected;
};

TEST (LogLine, WritesOneLineWithTimeAndThread)
{
    // Months count from 0, so 11 is December. Day and hour are not padded, minutes and seconds
    // take two digits and milliseconds three: 1:02:09.007.
    const LineCase cases[] = {
        { 2025, 2, 5, 9, 7, 3, 45, 0x1a2c, "msg", "[5 Mar 2025 9:07:03.045]\t(tid:0000000000001a2c) msg" },
        { 2024, 11, 1, 0, 0, 0, 0, 1, "", "[1 Dec 2024 0:00:00.000]\t(tid:0000000000000001) " },
        { 2023, 0, 31, 23, 59, 59, 999, 0xffffffffffffffffull, "x y",
          "[31 Jan 2023 23:59:59.999]\t(tid:ffffffffffffffff) x y" },
        { 2030, 6, 9, 1, 2, 9, 7, 0xABCDEF, "\xc3\xa4", "[9 Jul 2030 1:02:09.007]\t(tid:0000000000abcdef) \xc3\xa4" },
    };

    for (const auto& c : cases)
    {
        kwtest::CapturingLogger logger;
        const juce::Time time (c.year, c.month, c.day, c.hours, c.minutes, c.seconds, c.millis, true);
        Tandrel::writeLogLine (c.message, c.tid, time);
        const auto lines = logger.take();
        ASSERT_EQ (lines.size(), 1u) << c.expected;
        EXPECT_EQ (lines[0], juce::String::fromUTF8 (c.expected));
    }
}

TEST (LogLine, ShortFormUsesKernelThreadIdAndNow)
{
    kwtest::CapturingLogger logger;
    const auto before = juce::Time::getCurrentTime();
    Tandrel::writeLogLine (juce::String ("hello"));
    const auto lines = logger.take();
    ASSERT_EQ (lines.size(), 1u);

    const auto tid = juce::String::toHexString (static_cast<juce::int64> (::gettid())).paddedLeft ('0', 16);
    EXPECT_TRUE (lines[0].contains ("]\t(tid:" + tid + ") hello")) << lines[0];
    // Only the day is compared, since the clock moves on between the two readings.
    EXPECT_TRUE (lines[0].startsWith ("[" + juce::String (before.getDayOfMonth()) + " ")) << lines[0];
    EXPECT_EQ (Tandrel::currentThreadId(), static_cast<juce::uint64> (::gettid()));
}

TEST (LogLine, WithoutLoggerGoesToStandardError)
{
    juce::Logger::setCurrentLogger (nullptr);
    // Flushed before the switch so that text buffered earlier does not land in the capture file.
    fflush (stderr);
    const int saved = dup (STDERR_FILENO);
    FILE* capture = tmpfile();
    ASSERT_NE (capture, nullptr);
    dup2 (fileno (capture), STDERR_FILENO);

    Tandrel::writeLogLine ("to-stderr-line", 0x42, juce::Time (2025, 2, 5, 9, 7, 3, 45, true));

    // Flush first, then restore: the other way round, buffered text would go to the real standard
    // error and be missed.
    fflush (stderr);
    dup2 (saved, STDERR_FILENO);
    close (saved);
    std::string text;
    // The redirected descriptor shares its file position with capture, so after the write it
    // stands at the end.
    rewind (capture);
    char buffer[256];
    while (size_t n = fread (buffer, 1, sizeof (buffer), capture))
        text.append (buffer, n);
    fclose (capture);

    EXPECT_NE (text.find ("[5 Mar 2025 9:07:03.045]\t(tid:0000000000000042) to-stderr-line"), std::string::npos) << text;
}
} // namespace
