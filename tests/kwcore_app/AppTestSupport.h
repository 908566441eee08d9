#pragma once

#include <StandIn.h>

#include <TempDir.h>
#include <Waiting.h>

#include <kwcore/app/App.h>
#include <kwcore/pools/KeepAwake.h>

#include <VECore/Logging/Logging.h>
#include <platform/fakes/CountingPowerPolicy.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <thread>

namespace kwtest
{
template <typename T>
T await (std::future<T>& future, std::chrono::seconds limit = std::chrono::seconds (120))
{
    if (future.wait_for (limit) != std::future_status::ready)
        throw std::runtime_error ("no answer in time");
    return future.get();
}

/** Gives a file a modification time later than any this process gave before, so that the core's check of
    the shared properties file counts it as changed. */
inline bool markChangedLater (const juce::File& file)
{
    static std::atomic<int> step { 0 };
    return file.setLastModificationTime (juce::Time::getCurrentTime() + juce::RelativeTime::hours (1 + ++step));
}

/** One web-API library record as the service sends it, without files. */
inline nlohmann::json libraryJson (uint64_t versionId, uint64_t mapId, const std::string& group, const std::string& title,
                                   int sampler = 2, uint64_t bytesOnDisk = 1000, bool installed = false)
{
    return {
        { "product_id", 100 + versionId }, { "release_date", 1546300800 }, { "is_tovik", 0 },
        { "download_library_map_id", mapId }, { "internal_version_number", 1 }, { "order_id", 1 }, { "order_item_id", 1 },
        { "library_id", 300 + versionId }, { "library_version_id", versionId }, { "is_installed", installed ? 1 : 0 },
        { "is_resettable", 1 }, { "installation_folder", "Library " + std::to_string (versionId) }, { "sampler", sampler },
        { "tandrel_settings_key", "Key" + std::to_string (versionId) }, { "tandrel_plugin_id", "0" }, { "display_group", group },
        { "title_without_version_number", title }, { "range_name", "Standard" }, { "version_number", "1.0.0" },
        { "pack_shot_url", "" }, { "banner_url", "" }, { "html", "" }, { "delivery_media", 0 },
        { "bytes_uncompressed", bytesOnDisk / 2 }, { "bytes_to_download", bytesOnDisk / 2 }, { "bytes_required_on_disk", bytesOnDisk },
        { "size_fallback", bytesOnDisk / 2 }, { "image_url_pack_shot_1x", "" }, { "image_url_pack_shot_2x", "" },
        { "image_url_cinemascope_1x", "" }, { "image_url_cinemascope_2x", "" }, { "prerequisite_download_library_map_ids", nlohmann::json::array() },
        { "files", nlohmann::json::array() },
    };
}

/** A successful "getLibraries" reply (a vector, so that one library is not taken for the list itself). */
inline nlohmann::json librariesReply (const std::vector<nlohmann::json>& libraries)
{
    return { { "status", true }, { "error_message", "" }, { "libraries", nlohmann::json (libraries) } };
}

/** A core in a home folder of its own, talking to the stand-in's web API as an installation of its own. */
class AppTest : public ::testing::Test
{
protected:
    static constexpr const char* userEmail = "user@example.test";
    static constexpr const char* userPassword = "correct horse & battery=staple";
    static constexpr const char* staffEmail = "staff@example.test";
    static constexpr const char* staffPassword = "staff p\xc3\xa4ssword";

    void SetUp() override
    {
        for (const char* name : { "http_proxy", "https_proxy", "HTTPS_PROXY", "HTTP_PROXY", "all_proxy", "ALL_PROXY", "no_proxy" })
            ::unsetenv (name);
        home = std::make_unique<TempDir> ("kwapp");
        setHome (home->path());
        kwcore::setProcessPowerPolicy (power);
        makeApp();
    }

    void TearDown() override
    {
        app.reset();
        kwcore::setProcessPowerPolicy (nullptr);
    }

    static void setHome (const std::filesystem::path& folder)
    {
        ::setenv ("HOME", folder.c_str(), 1);
        ::setenv ("XDG_CONFIG_HOME", (folder / ".config").c_str(), 1);
        ::setenv ("XDG_DATA_HOME", (folder / ".local/share").c_str(), 1);
        ::setenv ("XDG_CACHE_HOME", (folder / ".cache").c_str(), 1);
    }

    void makeApp()
    {
        app = std::make_unique<kwcore::App> ("7.1.0-test", uploaderFactory);
        guid = testPath ("");
        app->getAppData().instanceGuid = guid;
        app->setApiServer (kwcore::Http::Endpoint::makePlain ("127.0.0.1", std::to_string (StandIn::get().port ("http"))));
    }

    /** Scripts a behaviour for this installation's requests of the given name. */
    void script (const std::string& request, const nlohmann::json& behaviour) const
    {
        StandIn::get().script ("/api/" + guid + "/" + request, behaviour);
    }

    /** This installation's requests of the given name (all when empty), oldest first. */
    nlohmann::json requests (const std::string& name = {}) const
    {
        auto mine = nlohmann::json::array();
        for (const auto& entry : StandIn::get().journal ("/api/"))
        {
            const auto& data = entry.value ("data", nlohmann::json());
            if (data.is_object() && data.value ("instance_guid", "") == guid && (name.empty() || entry.value ("request", "") == name))
                mine.push_back (entry);
        }
        return mine;
    }

    kwcore::HelloResponse hello()
    {
        // Shared with the callback, which may still come after a failed wait.
        auto answer = std::make_shared<std::promise<kwcore::HelloResponse>>();
        auto future = answer->get_future();
        app->hello ([answer] (kwcore::HelloResponse r) { answer->set_value (std::move (r)); });
        return await (future);
    }

    kwcore::SimpleResponse login (const std::string& email = userEmail, const std::string& password = userPassword, bool refresh = false)
    {
        auto answer = std::make_shared<std::promise<kwcore::SimpleResponse>>();
        auto future = answer->get_future();
        app->login (juce::String::fromUTF8 (email.c_str()), juce::String::fromUTF8 (password.c_str()),
                    [answer] (kwcore::SimpleResponse r) { answer->set_value (std::move (r)); }, refresh);
        return await (future);
    }

    void refresh()
    {
        auto answer = std::make_shared<std::promise<void>>();
        auto future = answer->get_future();
        app->refreshLibraries ([answer] { answer->set_value(); });
        await (future);
    }

    /** Greeted, signed in as the plain user, and refreshed with the given libraries. */
    void signInWith (const std::vector<nlohmann::json>& libraries)
    {
        ASSERT_TRUE (hello().success);
        ASSERT_TRUE (login().success);
        script ("getLibraries", { { "reply", librariesReply (libraries) } });
        refresh();
        ASSERT_TRUE (app->haveLibrariesBeenReceived());
    }

    juce::File logFile() const { return app->getAppData().getLogFilePath(); }

    /** Everything in kw.log so far. */
    std::string logText() const
    {
        VECore::Logging::flush();
        return logFile().loadFileAsString().toStdString();
    }

    bool logged (const std::string& text) const { return logText().find (text) != std::string::npos; }

    bool eventuallyLogged (const std::string& text, std::chrono::milliseconds limit = std::chrono::seconds (60)) const
    {
        return eventually ([&] { return logged (text); }, limit);
    }

    /** How the core makes its diagnostic-log uploader; a fixture may set another before SetUp. */
    kwcore::AppImpl::LogUploaderFactory uploaderFactory = kwcore::makeLogUploader;
    std::unique_ptr<TempDir> home;
    std::shared_ptr<plat::fakes::CountingPowerPolicy> power = std::make_shared<plat::fakes::CountingPowerPolicy>();
    std::unique_ptr<kwcore::App> app;
    std::string guid;
};
} // namespace kwtest
