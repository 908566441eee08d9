/*
 * Checks how a LogEntry turns a format text and an array of typed arguments into a message, and
 * how it writes that message with a stored thread id and time. Arguments carry their own kind, so
 * a conversion that does not match its value still gives readable text, where printf would have
 * undefined behaviour. Order matters: arguments are stored first and the count is set afterwards,
 * because setting it clears the slots from the count on. A count outside the valid range makes the
 * whole message empty.
 */
#include "CapturingLogger.h"

#include <CoreLib/logging/LogEntry.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>

namespace
{
struct EntryCase
{
    const char* name;
    const char* format;
    std::vector<Tandrel::LogArgument> arguments;
    std::string expected;
};

// A negative count stands for the number of arguments given, so this helper can claim too many
// arguments but cannot test a negative count; those tests fill an entry themselves. The arguments
// must fit the entry's fixed array, as the loop does not check.
std::string format (const char* text, const std::vector<Tandrel::LogArgument>& arguments, int count = -1)
{
    Tandrel::LogEntry entry;
    entry.format = text;
    for (size_t i = 0; i < arguments.size(); ++i)
        entry.arguments[i] = arguments[i];
    entry.setArgumentCount (count < 0 ? static_cast<int> (arguments.size()) : count);
    return entry.formatMessage();
}

TEST (LogEntry, FormatsByArgumentKind)
{
    static const char* const name = "ab";
    // The value's own type decides the output: tabs appear under %s and %d alike, and 2.5, "ab"
    // and 7 survive "%s %d %f" unchanged. An int of -1 stays 32 bits wide in hex, giving eight f
    // digits. A precision on %s cuts the text of a number too, so 12345 becomes "123". A star
    // takes one argument as the width: 4 and 7 give three spaces and a 7. A conversion without an
    // argument prints nothing.
    const EntryCase cases[] = {
        { "percent", "a%%b", {}, "a%b" },
        { "int and text", "%d %s", { 5, name }, "5 ab" },
        { "three tabs", "[%s]", { Tandrel::LogArgument::tabCount (3) }, "[\t\t\t]" },
        { "zero tabs", "[%d]", { Tandrel::LogArgument::tabCount (0) }, "[]" },
        { "negative tabs", "[%d]", { Tandrel::LogArgument::tabCount (-4) }, "[]" },
        { "char", "%c%c", { 72, 105 }, "Hi" },
        { "int64", "%lld", { 3000000000LL }, "3000000000" },
        { "hex of int32", "%x", { -1 }, "ffffffff" },
        { "width and flags", "[%5d|%-4s|%05.1f]", { 42, name, 3.14159 }, "[   42|ab  |003.1]" },
        { "float", "%.2f", { 1.5f }, "1.50" },
        { "double general", "%g", { 0.25 }, "0.25" },
        { "precision truncates text", "%.1s", { name }, "a" },
        { "precision truncates number text", "%.3s", { 12345 }, "123" },
        { "juce string", "<%s>", { juce::String (juce::CharPointer_UTF8 ("gr\xc3\xbc\xc3\x9f")) }, "<gr\xc3\xbc\xc3\x9f>" },
        { "pointer", "%p", { static_cast<const void*> (nullptr) }, "0x0" },
        { "star width", "[%*d]", { 4, 7 }, "[   7]" },
        { "no argument", "x=%d;", {}, "x=;" },
        { "mismatched types", "%s %d %f", { 2.5, name, 7 }, "2.5 ab 7" },
        { "null c string", "%s", { static_cast<const char*> (nullptr) }, "(null)" },
        { "trailing percent", "100%", {}, "100%" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (format (c.format, c.arguments), c.expected) << c.name;
}

TEST (LogEntry, PercentPRendersTheAddressOfACString)
{
    static const char* const text = "abc";
    char expected[32];
    // The address differs from run to run, so the expected text is built here, in lower-case hex
    // without padding.
    std::snprintf (expected, sizeof (expected), "0x%lx", reinterpret_cast<unsigned long> (text));
    EXPECT_EQ (format ("%p", { text }), expected);
}

TEST (LogEntry, ArgumentCountRules)
{
    // One argument is stored but 17 are claimed, which is out of range, so even the valid argument
    // is not printed.
    EXPECT_EQ (format ("%d", { 1 }, 17), "");

    Tandrel::LogEntry entry;
    entry.format = "%d%d%d%d";
    for (int i = 0; i < 4; ++i)
        entry.arguments[i] = i + 1;
    entry.setArgumentCount (4);
    EXPECT_EQ (entry.formatMessage(), "1234");
    // Lowering the count clears slots 2 and 3, so the last two conversions print nothing.
    entry.setArgumentCount (2);
    EXPECT_EQ (entry.formatMessage(), "12");
    EXPECT_EQ (entry.arguments[2].kind, Tandrel::LogArgument::none);

    entry.setArgumentCount (-3); // clears from argument 0: nothing before the array is touched
    EXPECT_EQ (entry.formatMessage(), "");
    // The count is stored as given, not clamped to 0.
    EXPECT_EQ (entry.argumentCount, -3);
    EXPECT_EQ (entry.threadId, 0u);
    EXPECT_EQ (entry.time, 0);
}

TEST (LogEntry, CountOutsideTheRangeGivesAnEmptyMessageEvenForLiteralText)
{
    const struct { int count; std::string expected; } cases[] = {
        { 0, "literal text" }, { -1, "" }, { -3, "" }, { 17, "" }, { 1000, "" },
    };
    for (const auto& c : cases)
    {
        Tandrel::LogEntry entry;
        entry.format = "literal text";
        // Every slot is filled first, so that a cleared one can be told from one that was never
        // set.
        for (int i = 0; i < Tandrel::LogEntry::maxArguments; ++i)
            entry.arguments[i] = i;
        entry.setArgumentCount (c.count);
        EXPECT_EQ (entry.formatMessage(), c.expected) << c.count;
        EXPECT_EQ (entry.argumentCount, c.count);
        // Arguments from the count on are cleared; a negative count clears them all.
        const int firstCleared = std::max (0, c.count);
        for (int i = 0; i < Tandrel::LogEntry::maxArguments; ++i)
            EXPECT_EQ (entry.arguments[i].kind == Tandrel::LogArgument::none, i >= firstCleared) << c.count << " argument " << i;
    }
}

TEST (LogEntry, WriteEntryUsesTheStoredThreadAndTime)
{
    kwtest::CapturingLogger capture;
    Tandrel::LogEntry entry;
    entry.format = "value %d";
    entry.arguments[0] = 9;
    entry.setArgumentCount (1);
    entry.threadId = 0xbeef;
    // Months count from 0, so 2 is March; the last argument selects local time, which is also what
    // the line shows.
    entry.time = juce::Time (2025, 2, 5, 9, 7, 3, 45, true).toMilliseconds();
    entry.writeEntry();
    const auto lines = capture.take();
    ASSERT_EQ (lines.size(), 1u);
    EXPECT_EQ (lines[0], "[5 Mar 2025 9:07:03.045]\t(tid:000000000000beef) value 9");

    // Slot 1 lies beyond the count of 1, and releasing must drop its text all the same.
    entry.arguments[1] = juce::String ("kept until released");
    entry.releaseArguments();
    EXPECT_TRUE (entry.arguments[1].text.isEmpty());
}
} // namespace
