#pragma once

#include <CoreTestSupport.h>
#include <MessagePump.h>
#include <TempDir.h>

#include <context/AppVersion.h>
#include <facade/KestrowCore.h>

#include <kwcore/pools/KeepAwake.h>
#include <kwcore/properties/SettingsFolderFiles.h>

#include <VECore/Logging/Logging.h>
#include <platform/fakes/CountingPowerPolicy.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace kwtest
{
/** The real facade over the real core, in a home folder of its own, talking to the stand-in's web API as an
    installation of its own. Made and used on the test's thread, which is the message thread. */
class RealCore
{
public:
    static constexpr const char* userEmail = "user@example.test";
    static constexpr const char* userPassword = "correct horse & battery=staple";

    RealCore()
    {
        clearProxyEnvironment();
        useAsHome (home.path());
        kwcore::setProcessPowerPolicy (power);
        restart();
    }

    ~RealCore()
    {
        destroyFacade();
        kwcore::setProcessPowerPolicy (nullptr);
    }

    RealCore (const RealCore&) = delete;
    RealCore& operator= (const RealCore&) = delete;

    /** Starts the facade afresh on a kw.conf that holds this installation's id and the given "data" members,
        as an earlier run of the application left it. */
    void restart (const nlohmann::json& storedData = nlohmann::json::object())
    {
        destroyFacade();
        const nlohmann::json stored = { { "version", 1 },
                                        { "config", { { "app", { { "instance_guid", installation.getGuid() } } } } },
                                        { "data", storedData } };
        const auto file = kwcore::getSettingsFolder().getChildFile ("kw.conf");
        if (! file.getParentDirectory().createDirectory() || ! file.replaceWithText (stored.dump()))
            throw std::runtime_error ("kw.conf could not be written");
        restartAsItIs();
    }

    /** Starts the facade afresh on whatever the settings folder holds now. */
    void restartAsItIs()
    {
        destroyFacade();
        facadePointer = std::make_shared<KestrowCore> (appVersion);
        // curl and the URL streams always ask for https, which the plain listener does not speak: going to
        // the built-in client at once spares every request two failed attempts.
        auto endpoint = kwcore::Http::Endpoint::makePlain ("127.0.0.1", std::to_string (StandIn::get().port ("http")));
        endpoint.connection.downloader = 3;
        facadePointer->setApiServer (endpoint);
    }

    KestrowCore& facade() { return *facadePointer; }
    std::shared_ptr<KestrowCore> sharedFacade() { return facadePointer; }
    /** Destroys the facade (and the core); the home folder stays. Messages posted by the core's jobs may hold
        the facade a little longer: they are delivered here, so that the last owner is never a message run at
        exit whose save writes into a removed home folder. */
    void destroyFacade()
    {
        std::weak_ptr<KestrowCore> last = facadePointer;
        facadePointer.reset();
        EXPECT_TRUE (runMessageLoopUntil ([&last] { return last.expired(); }, 60000)) << "the facade is still held";
        EXPECT_TRUE (runPostedMessages());
    }

    /** Lets go of this fixture's reference only: whoever else holds the facade destroys it. */
    void releaseFacade() { facadePointer.reset(); }

    /** How long a test waits for an answer of the stand-in before it fails, also on a busy machine. */
    static constexpr std::chrono::seconds answerLimit { 60 };

    kwcore::HelloResponse hello()
    {
        return awaitCallback<kwcore::HelloResponse> ([this] (auto callback) { facade().hello (callback); }, answerLimit);
    }

    kwcore::SimpleResponse login (bool refresh = false)
    {
        return awaitCallback<kwcore::SimpleResponse> (
            [this, refresh] (auto callback) { facade().login (userEmail, userPassword, callback, refresh); }, answerLimit);
    }

    void refresh()
    {
        awaitCall ([this] (auto callback) { facade().refreshLibraries (callback); }, answerLimit);
    }

    /** Greeted, signed in as the plain user and refreshed with the given libraries. */
    void signInWith (const std::vector<nlohmann::json>& libraries)
    {
        if (! hello().success || ! login().success)
            throw std::runtime_error ("the greeting or the sign-in failed");
        installation.script ("getLibraries", { { "reply", librariesReply (libraries) } });
        refresh();
        if (! facade().haveLibrariesBeenReceived())
            throw std::runtime_error ("the libraries were not received");
    }

    juce::File settingsFile() { return facade().getSettingsFolder().getChildFile ("kw.conf"); }
    std::string settingsText() { return settingsFile().loadFileAsString().toStdString(); }
    nlohmann::json savedSettings() { return nlohmann::json::parse (settingsText()); }

    /** Everything in kw.log so far. */
    std::string logText()
    {
        VECore::Logging::flush();
        return kwcore::getSettingsFolder().getChildFile ("kw.log").loadFileAsString().toStdString();
    }

    /** Waits (bounded) until the log holds the text: lines reach kw.log from a background writer. */
    bool eventuallyLogged (const std::string& text)
    {
        return eventually ([&] { return logText().find (text) != std::string::npos; }, answerLimit);
    }

    TempDir home { "kwui" };
    StandInInstallation installation;
    std::shared_ptr<plat::fakes::CountingPowerPolicy> power = std::make_shared<plat::fakes::CountingPowerPolicy>();

private:
    std::shared_ptr<KestrowCore> facadePointer;
};

} // namespace kwtest
