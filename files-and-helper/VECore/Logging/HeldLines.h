#pragma once

#include <VECore/Logging/JuceStringFormatter.h>

#include <spdlog/spdlog.h>

#include <string>
#include <utility>
#include <vector>

namespace VECore::Logging
{
/** Log lines kept back so that work done side by side on several threads can show its lines in the order
    the same work would have logged them one after the other: each piece of work logs into its own
    HeldLines, and the lines are written out (or dropped) later, piece by piece, in the chosen order.

    Only code that logs through Logging::info / Logging::error is held; it logs straight to the process log
    on a thread that holds nothing. A written-out line carries the time and thread of its writing.

    Threads: a HeldLines is filled by the one thread that holds it (Holding) and read or written out only
    after that thread let go of it; it has no lock of its own. */
class HeldLines
{
public:
    struct Line
    {
        spdlog::level::level_enum level;
        std::string text;
    };

    /** While it lives, the lines the constructing thread logs through Logging::info / Logging::error go
        into `lines` instead of the process log. Nests: the thread's earlier hold comes back at destruction. */
    class Holding
    {
    public:
        explicit Holding (HeldLines& lines);
        ~Holding();
        Holding (const Holding&) = delete;
        Holding& operator= (const Holding&) = delete;

    private:
        HeldLines* earlier;
    };

    /** The lines the calling thread holds now, or none. */
    static HeldLines* ofThisThread() noexcept;

    void add (spdlog::level::level_enum level, std::string text);
    const std::vector<Line>& lines() const noexcept { return held; }

    /** Logs every held line through the process log (or the calling thread's own hold), in order, and
        forgets them. */
    void writeOut();
    void clear() noexcept { held.clear(); }

private:
    std::vector<Line> held;
};

/** Logs through the process log, or into the lines the calling thread holds. */
template <typename... Args>
void log (spdlog::level::level_enum level, spdlog::format_string_t<Args...> format, Args&&... args)
{
    if (auto* lines = HeldLines::ofThisThread())
        lines->add (level, fmt::format (format, std::forward<Args> (args)...));
    else
        spdlog::log (level, format, std::forward<Args> (args)...);
}

template <typename... Args>
void info (spdlog::format_string_t<Args...> format, Args&&... args)
{
    log (spdlog::level::info, format, std::forward<Args> (args)...);
}

template <typename... Args>
void error (spdlog::format_string_t<Args...> format, Args&&... args)
{
    log (spdlog::level::err, format, std::forward<Args> (args)...);
}
} // namespace VECore::Logging
