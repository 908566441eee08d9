#pragma once

#include <juce_core/juce_core.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kwtest
{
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
