#pragma once

#include <CoreLib/logging/LogArgument.h>
#include <CoreLib/logging/LogList.h>

#include <cstdint>
#include <string>

namespace Tandrel
{
/** One deferred log line: a printf-style format (not owned: pass a literal), up to 16 tagged
    arguments, the logging thread's id and the logging moment. Entries live in the pool of the
    lock-free logger; the logger thread formats and writes them. */
class alignas (16) LogEntry
{
public:
    static constexpr int maxArguments = 16;

    LogEntry() noexcept = default;
    /** Releases the arguments and unlinks the entry from every list it is still on. */
    ~LogEntry();

    LogEntry (const LogEntry&) = delete;
    LogEntry& operator= (const LogEntry&) = delete;

    /** Stores n and clears the kinds of arguments n..15 (all 16 for a negative n). A count outside 0..16
        is stored unchanged and formats as an empty message, the format's literal text included. */
    void setArgumentCount (int n) noexcept;

    /** The message formatted printf-style from the format and the first argumentCount arguments.
        Formatting problems never throw; a conversion without an argument renders as nothing. */
    std::string formatMessage() const;

    /** Formats the message and writes it as a framework log line with this entry's thread and time. */
    void writeEntry() const;

    /** Releases the string members of all 16 arguments. */
    void releaseArguments() noexcept;

    struct Link
    {
        LogList* owner = nullptr;
        LogEntry* previous = nullptr;
        LogEntry* next = nullptr;
    };

    Link links[LogList::numSlots];
    uint64_t threadId = 0;
    int64_t time = 0;
    const char* format = "";
    int32_t argumentCount = 0;
    LogArgument arguments[maxArguments];
};

/** The slot of the lock-free logger under its other name: the same record. */
using LogMessage = LogEntry;
} // namespace Tandrel
