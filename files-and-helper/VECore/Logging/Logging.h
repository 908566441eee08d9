#pragma once

#include <VECore/Logging/JuceStringFormatter.h>

#include <juce_core/juce_core.h>

#include <spdlog/spdlog.h>

#include <memory>
#include <string>
#include <vector>

/** The process-wide log: one logger named "default logger", the library's default logger, writing every
    line to standard output and to a rotating log file with one backup. Everything else logs through
    spdlog's default-logger calls (spdlog::info ("... {}", value)). */
namespace VECore::Logging
{
/** The name under which the logger is registered. */
inline constexpr const char* loggerName = "default logger";

/** The line pattern of every sink; lines end with CR LF. */
inline constexpr const char* linePattern = "%Y-%m-%d %H:%M:%S.%f [%t] [%L] %v";
inline constexpr const char* lineEnd = "\r\n";

/** The level for a level name, compared exactly: "trace", "debug", "info", "warning" or "warn", "error" or
    "err", "critical", "off". Any other name gives off; known is set to whether the name was recognised. */
spdlog::level::level_enum levelFromName (const std::string& levelName, bool* known = nullptr);

/** Sets up the process log: standard output plus the rotating file logFile, limit (sizeMiB + 1) MiB, one
    backup. The previous run's log becomes the backup. When the file cannot be opened the log goes to
    standard output alone. An unknown level name silences the log and says so once on standard error.
    May be called again: the new logger is made whole first and then replaces the default logger in one
    step, so that a line logged meanwhile on another thread is never lost; the earlier logger is flushed
    and kept alive for threads that may still write through it. */
void initialise (const juce::String& logFile, const std::string& levelName, size_t sizeMiB);

/** Creates the logger "default logger" over the sinks, asynchronous (the library's thread pool re-created
    with 8192 slots and one thread; writers block when it is full) or synchronous, at the named level. */
std::shared_ptr<spdlog::logger> makeDefaultLogger (const std::vector<spdlog::sink_ptr>& sinks,
                                                   const std::string& levelName,
                                                   bool asynchronous);

/** Logs "Operating System: <name>" at info level. */
void logOperatingSystem();

/** Flushes the default logger. */
void flush();

/** Flushes, then shuts the library's loggers and threads down. A plain synchronous standard-output logger
    stays behind as default logger, so that later log calls are harmless. */
void shutdown();

/** The backup file for number index beside the log: for kw.log and 1, kw.1.log. */
juce::File rotatedLogFileName (const juce::File& logFile, size_t index);
} // namespace VECore::Logging
