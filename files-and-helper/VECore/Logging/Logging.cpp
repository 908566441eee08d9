#include <VECore/Logging/Logging.h>
#include <VECore/Filesystem/Filesystem.h>

#include <spdlog/async.h>
#include <spdlog/async_logger.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/stdout_sinks.h>

#include <chrono>
#include <fcntl.h>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace VECore::Logging
{
namespace
{
constexpr size_t asyncQueueSize = 8192;
constexpr size_t asyncThreads = 1;
constexpr size_t bytesPerMiB = 1024 * 1024;

/** Keeps the previous run's log as the backup: kw.log becomes kw.1.log, replacing an older backup.
    Best effort: a log that cannot be moved is appended to. */
void keepPreviousLog (const juce::File& logFile)
{
    if (! logFile.existsAsFile())
        return;
    const auto backup = rotatedLogFileName (logFile, 1);
    if (backup.exists())
    {
        Filesystem::setNormalAttributes (backup.getFullPathName());
        Filesystem::remove (backup.getFullPathName());
    }
    std::error_code ignored;
    std::filesystem::rename (Filesystem::toLibraryPath (logFile.getFullPathName()),
                             Filesystem::toLibraryPath (backup.getFullPathName()), ignored);
}

/** Makes the log file close-on-exec at every opening (also after a rotation), so that a program started by
    some other road than ours (which closes every descriptor) does not keep the log open. Debian's spdlog is
    a compiled library, so its SPDLOG_PREVENT_CHILD_FD switch cannot be turned on from here. */
spdlog::file_event_handlers closedOnExec()
{
    spdlog::file_event_handlers handlers;
    handlers.after_open = [] (const spdlog::filename_t&, std::FILE* file)
    {
        if (file == nullptr)
            return;
        const int fd = ::fileno (file);
        const int flags = ::fcntl (fd, F_GETFD);
        if (flags >= 0)
            ::fcntl (fd, F_SETFD, flags | FD_CLOEXEC);
    };
    return handlers;
}

/** A logger that a set-up replaced, with the thread pool that it writes through. */
struct RetiredLogger
{
    std::shared_ptr<spdlog::logger> logger;
    std::shared_ptr<spdlog::details::thread_pool> pool;
};

/** Replaced loggers stay alive for the rest of the process: another thread may have fetched the default
    logger just before it was replaced and still be writing through it (the library's log calls use a plain
    pointer to the default logger). Its lines then still reach its sinks. */
void retire (RetiredLogger earlier)
{
    // Write out what it holds: an asynchronous logger's flush is queued behind its lines, so once its queue
    // is empty every line logged before the swap has reached the sinks, which are then flushed here.
    earlier.logger->flush();
    if (earlier.pool != nullptr)
    {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds (5);
        while (earlier.pool->queue_size() > 0 && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    for (const auto& sink : earlier.logger->sinks())
        sink->flush();

    static std::mutex lock;
    static std::vector<RetiredLogger> retired;
    const std::lock_guard<std::mutex> guard (lock);
    retired.push_back (std::move (earlier));
}
} // namespace

spdlog::level::level_enum levelFromName (const std::string& levelName, bool* known)
{
    static const std::map<std::string, spdlog::level::level_enum> levels {
        { "trace", spdlog::level::trace }, { "debug", spdlog::level::debug },
        { "info", spdlog::level::info },   { "warning", spdlog::level::warn },
        { "warn", spdlog::level::warn },   { "error", spdlog::level::err },
        { "err", spdlog::level::err },     { "critical", spdlog::level::critical },
        { "off", spdlog::level::off },
    };
    const auto found = levels.find (levelName);
    if (known != nullptr)
        *known = found != levels.end();
    return found != levels.end() ? found->second : spdlog::level::off;
}

std::shared_ptr<spdlog::logger> makeDefaultLogger (const std::vector<spdlog::sink_ptr>& sinks,
                                                   const std::string& levelName,
                                                   bool asynchronous)
{
    std::shared_ptr<spdlog::logger> logger;
    if (asynchronous)
    {
        spdlog::init_thread_pool (asyncQueueSize, asyncThreads);
        logger = std::make_shared<spdlog::async_logger> (loggerName, sinks.begin(), sinks.end(),
                                                         spdlog::thread_pool(),
                                                         spdlog::async_overflow_policy::block);
    }
    else
        logger = std::make_shared<spdlog::logger> (loggerName, sinks.begin(), sinks.end());

    logger->set_level (levelFromName (levelName));
    return logger;
}

void initialise (const juce::String& logFile, const std::string& levelName, size_t sizeMiB)
{
    bool knownLevel = true;
    const auto level = levelFromName (levelName, &knownLevel);
    if (! knownLevel)
        std::fprintf (stderr, "Unknown log level \"%s\": logging is off\n", levelName.c_str());

    std::vector<spdlog::sink_ptr> sinks;
    sinks.push_back (std::make_shared<spdlog::sinks::stdout_sink_mt>());
    const size_t sizeLimit = (sizeMiB + 1) * bytesPerMiB;

    // The logger is made whole before it becomes the default one, and the default logger is swapped in
    // one step: a line logged meanwhile on another thread goes to the earlier logger or to the new one.
    RetiredLogger earlier { spdlog::default_logger(), spdlog::thread_pool() };
    std::shared_ptr<spdlog::logger> logger;
    try
    {
        const juce::File file (logFile);
        keepPreviousLog (file);
        sinks.push_back (std::make_shared<spdlog::sinks::rotating_file_sink_mt> (
            Filesystem::toLibraryPath (file.getFullPathName()).string(), sizeLimit, 1, false, closedOnExec()));
        logger = makeDefaultLogger (sinks, levelName, true);
    }
    catch (const std::exception&)
    {
        logger = makeDefaultLogger (sinks, levelName, false);
    }

    for (const auto& sink : logger->sinks())
    {
        sink->set_formatter (std::make_unique<spdlog::pattern_formatter> (
            linePattern, spdlog::pattern_time_type::local, lineEnd));
        sink->set_level (level);
    }

    spdlog::set_default_logger (logger); // also registers it under its name, replacing the earlier one
    if (earlier.logger != nullptr)
        retire (std::move (earlier));
    spdlog::flush_every (std::chrono::seconds (1));

    logOperatingSystem();
}

void logOperatingSystem()
{
    spdlog::info ("Operating System: {}", juce::SystemStats::getOperatingSystemName());
}

void flush()
{
    if (auto logger = spdlog::default_logger())
        logger->flush();
}

void shutdown()
{
    flush();
    spdlog::shutdown();
    spdlog::set_default_logger (std::make_shared<spdlog::logger> (
        "", std::make_shared<spdlog::sinks::stdout_sink_mt>()));
}

juce::File rotatedLogFileName (const juce::File& logFile, size_t index)
{
    return logFile.getSiblingFile (logFile.getFileNameWithoutExtension() + "." + juce::String (index)
                                   + logFile.getFileExtension());
}
} // namespace VECore::Logging
