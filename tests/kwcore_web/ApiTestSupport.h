#pragma once

#include <StandIn.h>

#include <kwcore/api/Client.h>
#include <kwcore/folders/SystemFolders.h>
#include <kwcore/http/Http.h>
#include <kwcore/http/HttpMaker.h>
#include <kwcore/settings/AppData.h>

#include <gtest/gtest.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kwtest
{
/** Every log line written while it exists, with its level. */
class LogCapture
{
public:
    struct Line
    {
        spdlog::level::level_enum level;
        std::string text;
    };

    LogCapture() : sink (std::make_shared<Sink>()), logger (target())
    {
        previousLevel = logger->level();
        // Lowered to trace because the logger drops lines below its level before a sink sees them.
        logger->set_level (spdlog::level::trace);
        // The logger's sink list has no lock of its own, so a capture should begin and end while
        // no other thread is logging.
        logger->sinks().push_back (sink);
    }

    ~LogCapture()
    {
        auto& sinks = logger->sinks();
        // Removes this capture's own sink by pointer, leaving the regular sinks and those of other
        // captures in place.
        sinks.erase (std::remove (sinks.begin(), sinks.end(), sink), sinks.end());
        logger->set_level (previousLevel);
    }

    std::vector<Line> lines() const
    {
        // Returns a copy made under the lock, so a test can walk the lines while other threads go
        // on logging.
        std::lock_guard guard (sink->linesLock);
        return sink->captured;
    }

    /** Index of the first line containing the text (at the level when given), or -1. */
    int find (const std::string& text, std::optional<spdlog::level::level_enum> level = {}) const
    {
        const auto all = lines();
        for (size_t i = 0; i < all.size(); ++i)
            if (all[i].text.find (text) != std::string::npos && (! level || all[i].level == *level))
                return static_cast<int> (i);
        return -1;
    }

    int count (const std::string& text) const
    {
        const auto all = lines();
        return static_cast<int> (std::count_if (all.begin(), all.end(), [&] (const Line& l) { return l.text.find (text) != std::string::npos; }));
    }

    std::string all() const
    {
        std::string text;
        for (const auto& line : lines())
            text += line.text + "\n";
        return text;
    }

private:
    struct Sink : spdlog::sinks::base_sink<std::mutex>
    {
        // Guards the captured lines for readers outside the sink; the mutex in base_sink covers
        // only the logging calls.
        mutable std::mutex linesLock;
        std::vector<Line> captured;

        void sink_it_ (const spdlog::details::log_msg& msg) override
        {
            std::lock_guard guard (linesLock);
            // The message only refers to the logger's buffer and is valid just for this call, so
            // its text is copied. It is the bare payload, without the time or level that a pattern
            // would add.
            captured.push_back ({ msg.level, std::string (msg.payload.data(), msg.payload.size()) });
        }
        void flush_() override {}
    };

    // Prefers the logger registered under this name and falls back to spdlog's default one, so
    // capturing also works where no such logger was set up.
    static std::shared_ptr<spdlog::logger> target()
    {
        if (auto logger = spdlog::get ("default logger"))
            return logger;
        return spdlog::default_logger();
    }

    std::shared_ptr<Sink> sink;
    std::shared_ptr<spdlog::logger> logger;
    spdlog::level::level_enum previousLevel = spdlog::level::info;
};

/** Folder lookups for a settings store that never touches the disk. */
struct NoFolders : kwcore::Tandrel::SystemFolders
{
    kwcore::Tandrel::FolderList getPluginInstallPaths (int32_t, bool) const override { return {}; }
    juce::File getSettingsFolder() const override { return {}; }
};

/** A web-API client against the stand-in's TLS listener, identified by an installation id unique to the
    running test, so that its journal entries and scripted behaviours are its own. */
class ApiTest : public ::testing::Test
{
protected:
    static constexpr const char* uiVersion = "7.1.0-test";

    void SetUp() override
    {
        // A proxy set in the developer's environment must not come between the client and the
        // local server.
        for (const char* name : { "http_proxy", "https_proxy", "HTTPS_PROXY", "HTTP_PROXY", "all_proxy", "ALL_PROXY", "no_proxy" })
            ::unsetenv (name);
        KW_SKIP_UNLESS_TEST_CA_TRUSTED();
        guid = testPath ("");
        // Set before the client is made, so that the id is in place for its first request.
        appData.instanceGuid = guid;
        client = makeClient (0);
    }

    // Tests can make further clients with another downloader or listener. They receive pointers to
    // appData and maker, so they should not outlive the fixture.
    std::unique_ptr<kwcore::Api::Client> makeClient (int downloader, const std::string& listener = "https")
    {
        auto endpoint = kwcore::Http::Endpoint::makeSecure ("localhost", std::to_string (StandIn::get().port (listener)));
        endpoint.connection.downloader = downloader;
        return std::make_unique<kwcore::Api::Client> (&appData, &maker, endpoint);
    }

    /** Scripts a behaviour for this test's requests of the given name ("*" for all). */
    void script (const std::string& request, const nlohmann::json& behaviour) const
    {
        StandIn::get().script ("/api/" + guid + "/" + request, behaviour);
    }

    /** This test's web-API requests as the stand-in journaled them, oldest first. */
    nlohmann::json requests() const
    {
        auto mine = nlohmann::json::array();
        for (const auto& entry : StandIn::get().journal ("/api/"))
        {
            const auto& data = entry.value ("data", nlohmann::json());
            // The type is tested first because value throws on JSON that is not an object. Entries
            // without data, or with the id of another test, are passed over.
            if (data.is_object() && data.value ("instance_guid", "") == guid)
                mine.push_back (entry);
        }
        return mine;
    }

    std::vector<std::string> transports() const
    {
        std::vector<std::string> list;
        for (const auto& entry : requests())
            list.push_back (entry.value ("transport", ""));
        return list;
    }

    // The order of these members matters: appData is built from folders, and client, which is
    // given pointers to appData and maker, comes last and so is destroyed first.
    NoFolders folders;
    kwcore::AppData appData { uiVersion, folders };
    kwcore::HttpMaker maker { [] { return std::make_unique<kwcore::Http::Http>(); } };
    std::string guid;
    std::unique_ptr<kwcore::Api::Client> client;
};
} // namespace kwtest
