#pragma once

#include <TempDir.h>

#include <kwcore/folders/UserPaths.h>
#include <kwcore/settings/Secrets.h>

#include <platform/LinuxAppFolders.h>
#include <platform/LinuxSecretStore.h>
#include <platform/LinuxUserAccounts.h>

#include <juce_core/juce_core.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kwtest
{
/** Sets or clears environment variables and puts the old values back at destruction. */
class ScopedEnvironment
{
public:
    ScopedEnvironment() = default;
    ScopedEnvironment (const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator= (const ScopedEnvironment&) = delete;

    ~ScopedEnvironment()
    {
        for (const auto& [name, value] : saved)
        {
            if (value)
                ::setenv (name.c_str(), value->c_str(), 1);
            else
                ::unsetenv (name.c_str());
        }
    }

    void set (const std::string& name, const std::string& value)
    {
        remember (name);
        ::setenv (name.c_str(), value.c_str(), 1);
    }

    void clear (const std::string& name)
    {
        remember (name);
        ::unsetenv (name.c_str());
    }

private:
    void remember (const std::string& name)
    {
        if (saved.count (name) != 0)
            return;
        const char* value = std::getenv (name.c_str());
        saved[name] = value != nullptr ? std::optional<std::string> (value) : std::nullopt;
    }

    std::map<std::string, std::optional<std::string>> saved;
};

/** An empty home folder for one test: HOME and the XDG folders point into it, no proxy or session-user
    variables are set, and the process-wide account, folder and secret lookups are fresh Linux ones. */
class EmptyHome
{
public:
    EmptyHome() : dir ("kw-home")
    {
        env.set ("HOME", dir.path().string());
        env.set ("XDG_CONFIG_HOME", (dir.path() / ".config").string());
        env.set ("XDG_DATA_HOME", (dir.path() / ".local/share").string());
        env.set ("XDG_CACHE_HOME", (dir.path() / ".cache").string());
        for (const char* name : { "SUDO_USER", "PKEXEC_UID", "https_proxy", "HTTPS_PROXY", "http_proxy", "all_proxy",
                                  "VST_PATH" })
            env.clear (name);
        kwcore::setUserAccounts (std::make_shared<plat::LinuxUserAccounts>());
        kwcore::setAppFolders (std::make_shared<plat::LinuxAppFolders>());
        kwcore::setSecretStore (nullptr);
    }

    ~EmptyHome()
    {
        kwcore::setUserAccounts (nullptr);
        kwcore::setAppFolders (nullptr);
        kwcore::setSecretStore (nullptr);
    }

    const std::filesystem::path& path() const { return dir.path(); }
    juce::File file (const std::string& relative = {}) const
    {
        return juce::File (juce::String::fromUTF8 ((dir.path() / relative).lexically_normal().c_str()));
    }

    ScopedEnvironment env;

private:
    TempDir dir;
};

/** Collects the lines logged through spdlog's default logger while it lives; the earlier logger is put
    back at destruction. */
class LogCapture
{
public:
    struct Line
    {
        spdlog::level::level_enum level;
        std::string text;
    };

    LogCapture() : previous (spdlog::default_logger())
    {
        auto logger = std::make_shared<spdlog::logger> ("capture", std::make_shared<Sink> (*this));
        logger->set_level (spdlog::level::trace);
        spdlog::set_default_logger (logger);
    }

    ~LogCapture() { spdlog::set_default_logger (previous); }

    std::vector<Line> lines() const
    {
        std::lock_guard guard (lock);
        return captured;
    }

    std::vector<std::string> texts() const
    {
        std::vector<std::string> result;
        for (const auto& line : lines())
            result.push_back (line.text);
        return result;
    }

    bool contains (spdlog::level::level_enum level, const std::string& text) const
    {
        for (const auto& line : lines())
            if (line.level == level && line.text == text)
                return true;
        return false;
    }

    bool mentions (const std::string& part) const
    {
        for (const auto& line : lines())
            if (line.text.find (part) != std::string::npos)
                return true;
        return false;
    }

private:
    class Sink final : public spdlog::sinks::base_sink<std::mutex>
    {
    public:
        explicit Sink (LogCapture& c) : capture (c) {}

    protected:
        void sink_it_ (const spdlog::details::log_msg& message) override
        {
            std::lock_guard guard (capture.lock);
            capture.captured.push_back ({ message.level, std::string (message.payload.data(), message.payload.size()) });
        }
        void flush_() override {}

    private:
        LogCapture& capture;
    };

    std::shared_ptr<spdlog::logger> previous;
    mutable std::mutex lock;
    std::vector<Line> captured;
};

/** Collects the framework logger's lines while it lives. */
class FrameworkLogCapture final : public juce::Logger
{
public:
    FrameworkLogCapture() { juce::Logger::setCurrentLogger (this); }
    ~FrameworkLogCapture() override { juce::Logger::setCurrentLogger (nullptr); }

    std::vector<std::string> lines() const
    {
        std::lock_guard guard (lock);
        return captured;
    }

protected:
    void logMessage (const juce::String& message) override
    {
        std::lock_guard guard (lock);
        captured.push_back (message.toStdString());
    }

private:
    mutable std::mutex lock;
    std::vector<std::string> captured;
};
} // namespace kwtest
