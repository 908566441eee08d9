#pragma once

#include <CoreTestSupport.h>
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
/** Gives a file a modification time later than any this process gave before, so that the core's check of
    the shared properties file counts it as changed. */
inline bool markChangedLater (const juce::File& file)
{
    static std::atomic<int> step { 0 };
    return file.setLastModificationTime (juce::Time::getCurrentTime() + juce::RelativeTime::hours (1 + ++step));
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
        clearProxyEnvironment();
        home = std::make_unique<TempDir> ("kwapp");
        useAsHome (home->path());
        kwcore::setProcessPowerPolicy (power);
        makeApp();
    }

    void TearDown() override
    {
        app.reset();
        kwcore::setProcessPowerPolicy (nullptr);
    }

    void makeApp()
    {
        app = std::make_unique<kwcore::App> ("7.1.0-test", uploaderFactory);
        app->getAppData().instanceGuid = installation.getGuid();
        // Every web-API request goes over TLS (the curl and URL-stream transports always use https), so the
        // core talks to the stand-in's TLS listener; a plain endpoint would leave only the last transport.
        app->setApiServer (kwcore::Http::Endpoint::makeSecure ("localhost", std::to_string (StandIn::get().port ("https"))));
    }

    /** Scripts a behaviour for this installation's requests of the given name. */
    void script (const std::string& request, const nlohmann::json& behaviour) const { installation.script (request, behaviour); }

    /** This installation's requests of the given name (all when empty), oldest first. */
    nlohmann::json requests (const std::string& name = {}) const { return installation.requests (name); }

    kwcore::HelloResponse hello()
    {
        return awaitCallback<kwcore::HelloResponse> ([this] (auto callback) { app->hello (callback); });
    }

    kwcore::SimpleResponse login (const std::string& email = userEmail, const std::string& password = userPassword, bool refresh = false)
    {
        return awaitCallback<kwcore::SimpleResponse> ([&] (auto callback)
        {
            app->login (juce::String::fromUTF8 (email.c_str()), juce::String::fromUTF8 (password.c_str()), callback, refresh);
        });
    }

    void refresh()
    {
        awaitCall ([this] (auto callback) { app->refreshLibraries (callback); });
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

    /** Sets the install location of a listed library to the folder "Libraries" of the home folder and
        returns the core's answer. */
    kwcore::SetInstallLocationResponse placeInLibraries (uint64_t versionId)
    {
        const auto folder = home->path() / "Libraries";
        std::filesystem::create_directories (folder);
        std::promise<kwcore::SetInstallLocationResponse> located;
        auto future = located.get_future();
        app->setInstallLocation (app->getLibrary (versionId), VECore::Filesystem::Path (juce::String::fromUTF8 (folder.c_str())),
                                 [&] (kwcore::SetInstallLocationResponse r) { located.set_value (r); });
        return await (future);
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
    StandInInstallation installation;
};
} // namespace kwtest
