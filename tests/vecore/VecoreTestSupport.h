/*
 * Lets tests read what was logged, keep a file open in another process, and inspect folders on
 * disk. A log capture swaps the process-wide default logger for one that writes into its sink;
 * when it ends, a new stdout logger takes over, not the one from before. The held file belongs to
 * a forked child, and the constructor waits for LinuxOpenFileProbe to see it, so a test can query
 * the probe right away.
 */
#pragma once

#include <VECore/Logging/Logging.h>

#include <platform/LinuxOpenFileProbe.h>

#include <Waiting.h>

#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/stdout_sinks.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace vetest
{
/** A sink that keeps every message (level and text). */
class CaptureSink : public spdlog::sinks::base_sink<std::mutex>
{
public:
    struct Line
    {
        spdlog::level::level_enum level;
        std::string text;
    };

    // Returns a copy made under the sink's lock, so a caller can walk it while other threads go on
    // logging.
    std::vector<Line> lines()
    {
        std::lock_guard<std::mutex> lock (mutex_);
        return captured;
    }

    // Takes no lock of its own: lines() locks the same std::mutex, and locking it twice in one
    // thread would deadlock.
    std::vector<std::string> texts()
    {
        std::vector<std::string> result;
        for (const auto& line : lines())
            result.push_back (line.text);
        return result;
    }

protected:
    // base_sink calls this with mutex_ already held, so it must not lock again. The payload is a
    // view that lasts only for the call, hence the copied string.
    void sink_it_ (const spdlog::details::log_msg& message) override
    {
        captured.push_back ({ message.level, std::string (message.payload.data(), message.payload.size()) });
    }
    void flush_() override {}

private:
    std::vector<Line> captured;
};

/** Makes a synchronous logger over a CaptureSink the default logger for its lifetime. */
class LogCapture
{
public:
    LogCapture() : sink (std::make_shared<CaptureSink>())
    {
        spdlog::set_default_logger (VECore::Logging::makeDefaultLogger ({ sink }, "trace", false));
    }

    ~LogCapture()
    {
        // A replacement is set because spdlog's free functions need a default logger, and later
        // tests may log through them.
        spdlog::set_default_logger (
            std::make_shared<spdlog::logger> ("", std::make_shared<spdlog::sinks::stdout_sink_mt>()));
    }

    std::vector<std::string> texts() { return sink->texts(); }
    std::vector<CaptureSink::Line> lines() { return sink->lines(); }

    // Shared with the logger, so the captured lines stay readable here even if a test installs
    // another logger.
    std::shared_ptr<CaptureSink> sink;
};

/** A child process (sh, then sleep) that holds a file open on descriptor 3 until it is destroyed. */
class HeldOpenFile
{
public:
    explicit HeldOpenFile (const std::filesystem::path& file)
    {
        pid = ::fork();
        // The path travels as $1 and not as script text, so spaces or quotes in it do no harm.
        // Both execs keep the process id, so the sleeping process that holds descriptor 3 is the
        // one fork returned. The 30 seconds bound its life if the destructor does not run, and
        // _exit ends a failed child without the parent's exit handlers.
        if (pid == 0)
        {
            ::execl ("/bin/sh", "sh", "-c", "exec 3<\"$1\"; exec sleep 30", "sh", file.c_str(), nullptr);
            ::_exit (127);
        }
        // wait until the descriptor is open
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (60);
        // Giving up after the deadline raises no error; the test's own check of the holders then
        // fails.
        while (std::chrono::steady_clock::now() < deadline && ! holds (file))
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }

    ~HeldOpenFile()
    {
        // With a failed fork pid is -1, and kill (-1) would signal every process this user may
        // signal. waitpid returns once the child has ended, so its descriptor is closed by then
        // and no zombie stays.
        if (pid > 0)
        {
            ::kill (pid, SIGKILL);
            int status = 0;
            ::waitpid (pid, &status, 0);
        }
    }

    bool holds (const std::filesystem::path& file) const
    {
        for (const int holder : plat::LinuxOpenFileProbe::instance().processesHolding (file))
            if (holder == pid)
                return true;
        return false;
    }

    pid_t pid = -1;
};

/** True when both existing paths are on the same file system. */
inline bool sameFileSystem (const std::filesystem::path& a, const std::filesystem::path& b)
{
    // Also false when either path cannot be examined.
    struct stat first {}, second {};
    return ::stat (a.c_str(), &first) == 0 && ::stat (b.c_str(), &second) == 0 && first.st_dev == second.st_dev;
}

inline juce::String js (const std::filesystem::path& path) { return juce::String::fromUTF8 (path.c_str()); }

/** Everything below a folder (relative paths with "/" for folders at the end), sorted. */
inline std::vector<std::string> listTree (const std::filesystem::path& folder)
{
    std::vector<std::string> entries;
    std::error_code error;
    // The error code keeps the iterator from throwing. A missing folder therefore gives an empty
    // list, and an error midway ends the walk with what was gathered so far.
    for (std::filesystem::recursive_directory_iterator it (folder, error), end; ! error && it != end; it.increment (error))
    {
        auto relative = it->path().lexically_relative (folder).string();
        // A link to a folder is listed without the slash, and the iterator does not descend into
        // it by default.
        if (it->is_directory() && ! it->is_symlink())
            relative += "/";
        entries.push_back (relative);
    }
    // Directory order is unspecified, so only a sorted list can be compared.
    std::sort (entries.begin(), entries.end());
    return entries;
}
} // namespace vetest
