/*
 * Gives transfer tests their expected bytes, a view of the log, an HTTP maker with a fixed
 * transport and proxy, and lists drawn from a request journal. LogCapture replaces the
 * process-wide default logger while it lives, so its lifetime must enclose the code whose lines
 * are wanted. The journal helpers keep one element per entry, in order, so positions match between
 * their results.
 */
#pragma once

#include "PipelineTestSupport.h"
#include <StandIn.h>

#include <kwcore/http/Http.h>
#include <kwcore/http/HttpMaker.h>

#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <sstream>

namespace kwtest
{
/** The stand-in's generated content: byte i of a resource is i mod 251. */
inline std::string generatedBytes (std::size_t offset, std::size_t length)
{
    std::string bytes (length, '\0');
    // The offset counts from the start of the resource, so a range can be checked alone: offset
    // 250 and length 3 give 250, 0, 1.
    for (std::size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<char> ((offset + i) % 251);
    return bytes;
}

/** Collects the lines of the process log while it lives. */
class LogCapture
{
public:
    LogCapture()
    {
        previous = spdlog::default_logger();
        auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt> (lines);
        sink->set_pattern ("%v");
        // Registering a name that is already taken throws, so the name is freed first; previous
        // keeps the old logger alive meanwhile.
        spdlog::drop ("default logger");
        logger = std::make_shared<spdlog::logger> ("default logger", sink);
        spdlog::register_logger (logger);
        spdlog::set_default_logger (logger);
    }

    ~LogCapture()
    {
        spdlog::drop ("default logger");
        spdlog::set_default_logger (previous);
    }

    std::string text()
    {
        logger->flush();
        return lines.str();
    }

    int count (const std::string& needle)
    {
        const auto all = text();
        int n = 0;
        // Stepping by one character also counts overlapping matches: "aa" occurs twice in "aaa".
        for (auto at = all.find (needle); at != std::string::npos; at = all.find (needle, at + 1))
            ++n;
        return n;
    }

private:
    // Declared before logger so that it is destroyed after it, as the sink writes to this stream
    // by reference.
    std::ostringstream lines;
    std::shared_ptr<spdlog::logger> logger;
    std::shared_ptr<spdlog::logger> previous;
};

/** A maker of asio engines with the given transport choice and proxy; the tests reach only loopback. */
inline kwcore::HttpMaker makeMaker (int32_t downloader, const std::string& proxy = {})
{
    // Variable names are case-sensitive, so both spellings go; the removal lasts for the rest of
    // the process.
    for (const char* name : { "http_proxy", "https_proxy", "all_proxy", "no_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "NO_PROXY" })
        ::unsetenv (name);
    kwcore::HttpMaker maker ([] { return std::make_unique<kwcore::Http::Http>(); });
    maker.connectionSettings.downloader = downloader;
    maker.connectionSettings.proxyAddress = proxy;
    return maker;
}

inline std::vector<std::string> transportsOf (const nlohmann::json& journal)
{
    std::vector<std::string> names;
    for (const auto& entry : journal)
        names.push_back (entry.value ("transport", ""));
    return names;
}

inline std::vector<std::string> rangesOf (const nlohmann::json& journal)
{
    std::vector<std::string> ranges;
    // Each entry must have a "range" key, because indexing a const object cannot add one; a null
    // value becomes an empty string.
    for (const auto& entry : journal)
        ranges.push_back (entry["range"].is_string() ? entry["range"].get<std::string>() : "");
    return ranges;
}
} // namespace kwtest
