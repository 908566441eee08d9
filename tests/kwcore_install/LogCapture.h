#pragma once

#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace kwtest
{
/** Collects the lines of the process log while it lives. */
class LogCapture
{
public:
    LogCapture() : sink (std::make_shared<spdlog::sinks::ringbuffer_sink_mt> (20000))
    {
        sink->set_pattern ("%v");
        spdlog::default_logger()->sinks().push_back (sink);
    }
    ~LogCapture()
    {
        auto& sinks = spdlog::default_logger()->sinks();
        sinks.erase (std::remove (sinks.begin(), sinks.end(), sink), sinks.end());
    }

    std::vector<std::string> lines() const { return sink->last_formatted(); }

    bool contains (const std::string& text) const
    {
        const auto all = lines();
        return std::any_of (all.begin(), all.end(), [&text] (const std::string& l) { return l.find (text) != std::string::npos; });
    }

    /** The index of the first line holding the text at or after `from`, or -1. */
    long find (const std::string& text, long from = 0) const
    {
        const auto all = lines();
        for (auto i = static_cast<size_t> (std::max (0L, from)); i < all.size(); ++i)
            if (all[i].find (text) != std::string::npos)
                return static_cast<long> (i);
        return -1;
    }

private:
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink;
};
} // namespace kwtest
