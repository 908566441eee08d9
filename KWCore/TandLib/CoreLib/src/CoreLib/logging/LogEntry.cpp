/*
 * Turns a stored entry back into text. writeEntry calls formatMessage, which walks the format
 * once, parses each conversion by hand and leaves the rendering to LogArgument::render, then
 * passes the text to writeLogLine with the stored thread id and time. Arguments are consumed
 * strictly left to right, "*" widths and precisions included. The destructor drops the strings,
 * then leaves the lists.
 */
#include <CoreLib/logging/LogEntry.h>
#include <CoreLib/logging/LogLine.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace Tandrel
{
LogEntry::~LogEntry()
{
    releaseArguments();
    // The owner is read here without the list's lock; remove tests it again under the lock before
    // it unlinks.
    for (auto& link : links)
        if (link.owner != nullptr)
            link.owner->remove (this);
}

void LogEntry::setArgumentCount (int n) noexcept
{
    argumentCount = n;
    for (int i = n < 0 ? 0 : n; i < maxArguments; ++i)
        arguments[i].kind = LogArgument::none;
}

std::string LogEntry::formatMessage() const
{
    // This bound keeps takeArgument inside the arguments array, because setArgumentCount stores an
    // out-of-range count as it is.
    if (argumentCount < 0 || argumentCount > maxArguments)
        return {};

    std::string out;
    try
    {
        const char* f = format != nullptr ? format : "";
        int nextArgument = 0;
        auto takeArgument = [&]() -> const LogArgument* {
            return nextArgument < argumentCount ? &arguments[nextArgument++] : nullptr;
        };

        while (*f != 0)
        {
            if (*f != '%')
            {
                out += *f++;
                continue;
            }
            ++f;
            if (*f == '%')
            {
                out += '%';
                ++f;
                continue;
            }
            // A lone "%" at the end of the format is kept as text.
            if (*f == 0)
            {
                out += '%';
                break;
            }

            std::string flags;
            while (*f != 0 && std::strchr ("-+ #0", *f) != nullptr)
                flags += *f++;

            int width = -1;
            if (*f == '*')
            {
                ++f;
                // The argument is used up even when it is not an integer; the width then stays -1,
                // meaning none given.
                if (const auto* a = takeArgument(); a != nullptr && (a->kind == LogArgument::int32 || a->kind == LogArgument::int64))
                {
                    // A negative width means left-aligned, as in printf: -5 becomes the flag "-"
                    // and width 5. Clamping first also makes the negation below safe from
                    // overflow.
                    const int64_t w = std::clamp<int64_t> (a->value.i, -4096, 4096);
                    if (w < 0)
                        flags += '-';
                    width = static_cast<int> (w < 0 ? -w : w);
                }
            }
            else
            {
                // The first digit replaces the -1: "12" goes -1, 1, 12. Capping at each digit
                // keeps a long number from overflowing.
                while (std::isdigit (static_cast<unsigned char> (*f)))
                    width = std::min (4096, (width < 0 ? 0 : width) * 10 + (*f++ - '0'));
            }

            int precision = -1;
            if (*f == '.')
            {
                ++f;
                // A "." with no digits means precision 0, while -1 means no precision was given.
                precision = 0;
                if (*f == '*')
                {
                    ++f;
                    const auto* a = takeArgument();
                    precision = a != nullptr && (a->kind == LogArgument::int32 || a->kind == LogArgument::int64)
                                    ? static_cast<int> (std::clamp<int64_t> (a->value.i, -1, 4096))
                                    : -1;
                }
                else
                {
                    while (std::isdigit (static_cast<unsigned char> (*f)))
                        precision = std::min (4096, precision * 10 + (*f++ - '0'));
                }
            }

            // Length modifiers are skipped, since each argument carries its own kind.
            while (*f != 0 && std::strchr ("hlLqjzt", *f) != nullptr)
                ++f;

            if (*f == 0)
                break;
            const char conversion = *f++;

            if (const auto* a = takeArgument())
                a->render (out, flags, width, precision, conversion);
        }
    }
    catch (...)
    {
        // A formatting failure (out of memory) leaves the text produced so far.
    }
    return out;
}

void LogEntry::writeEntry() const
{
    const std::string message = formatMessage();
    writeLogLine (message.c_str(), threadId, juce::Time (time));
}

void LogEntry::releaseArguments() noexcept
{
    for (auto& argument : arguments)
        argument.release();
}
} // namespace Tandrel
