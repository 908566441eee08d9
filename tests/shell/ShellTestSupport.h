#pragma once

#include <ForwardingCore.h>

#include <app/QuitTarget.h>
#include <facade/KestrowCore.h>
#include <root/RootDialogues.h>

#include <mutex>
#include <optional>
#include <stdexcept>
#include <vector>

namespace kwtest
{
/** A core whose greeting, sign-in state and replies the test scripts. Replies are held until the test gives
    them (as a core's worker would, later); nothing reaches a real core. */
class ScriptedCore final : public ForwardingCore
{
public:
    /** With a target, the operations not scripted here reach it (a real core for the settings file). */
    explicit ScriptedCore (std::shared_ptr<KestrowInterface> target = nullptr) : ForwardingCore (std::move (target)) {}

    void hello (HelloCallback callback) override { helloReply = std::move (callback); }
    bool isLoggedIn() override { return loggedIn; }
    bool hasLoginToken() override { return token; }
    bool isRememberMeEnabled() override { return rememberMe; }
    bool haveLibrariesBeenReceived() override { return librariesReceived; }
    void loginFromToken (SignInCallback callback, bool) override
    {
        ++tokenLogins;
        if (tokenLoginThrows)
            throw std::logic_error ("Say hello first");
        tokenReply = std::move (callback);
    }
    void refreshLibraries (std::function<void()> callback) override
    {
        ++refreshes;
        refreshReply = std::move (callback);
    }
    std::string getStaticAssetBaseUrl() override { return "https://static.example.test"; }
    // What the navigation asks of a core; without a target, a greeted core of nobody with no products.
    bool isGreeted() override { return target != nullptr ? target->isGreeted() : true; }
    juce::String getEmailAddress() override { return target != nullptr ? target->getEmailAddress() : juce::String(); }
    std::vector<OwnedProduct> getOwnedProducts() override { return target != nullptr ? target->getOwnedProducts() : std::vector<OwnedProduct>(); }
    int getCrashReportConsent() override { return target != nullptr ? target->getCrashReportConsent() : 0; }
    // Folders chosen before: the first-run wizard has nothing to ask.
    std::optional<juce::File> getContentPath() override { return target != nullptr ? target->getContentPath() : juce::File ("/"); }
    std::optional<juce::File> getPluginPathOverride (int type, bool is32Bit) override
    {
        return target != nullptr ? target->getPluginPathOverride (type, is32Bit) : juce::File ("/");
    }
    bool is64BitSystem() override { return target != nullptr ? target->is64BitSystem() : true; }
    bool isAdminPanelShown() override { return target != nullptr && target->isAdminPanelShown(); }
    void setLibraryStatusUpdateCallback (std::uint64_t intervalMs, StatusCallback callback) override
    {
        if (target != nullptr)
            target->setLibraryStatusUpdateCallback (intervalMs, std::move (callback));
    }
    void runOnThreadPool (std::function<void()> function) override
    {
        if (target != nullptr)
            target->runOnThreadPool (std::move (function));
    }
    /** An offered update starts nothing here: its screen shows the failure. */
    std::shared_ptr<kwcore::SelfUpdate> makeSelfUpdate (const kwcore::AppUpdate&) override
    {
        throw std::runtime_error ("No update in this test");
    }
    juce::Rectangle<int> getWindowBounds() override { return target != nullptr ? target->getWindowBounds() : savedBounds; }
    void setWindowBounds (juce::Rectangle<int> bounds) override
    {
        savedBounds = bounds;
        if (target != nullptr)
            target->setWindowBounds (bounds);
    }

    bool loggedIn = false, token = false, rememberMe = false, librariesReceived = false, tokenLoginThrows = false;
    int tokenLogins = 0, refreshes = 0;
    juce::Rectangle<int> savedBounds;
    HelloCallback helloReply;
    SignInCallback tokenReply;
    std::function<void()> refreshReply;
};

/** Records the quit requests of the window and the root. */
class RecordingQuit final : public QuitTarget
{
public:
    void systemRequestedQuit() override { ++checkedQuits; }
    void quitWithoutCheck() override { ++uncheckedQuits; }
    int checkedQuits = 0, uncheckedQuits = 0;
};

/** Records which dialogue the root asked for and with which texts; each view is a plain component the test
    can find among the root's children. The record outlives the fake (the root owns the fake). */
class FakeDialogues final : public RootDialogues
{
public:
    struct Record
    {
        std::vector<Alert> alerts;
        std::vector<QuitWarning> quitWarnings;
        int loadings = 0, alertsDeleted = 0, animationsStarted = 0, animationsStopped = 0;
        int lastUpdatesPerSecond = 0;
        double lastSecondsPerCycle = 0.0;
    };

    explicit FakeDialogues (std::shared_ptr<Record> r) : record (std::move (r)) {}

    juce::Component* makeAlert (const Alert& alert) override
    {
        record->alerts.push_back (alert);
        alertView = std::make_unique<juce::Component> ("alert");
        return alertView.get();
    }
    void deleteAlert() override
    {
        ++record->alertsDeleted;
        alertView.reset();
    }
    juce::Component* makeQuitWarning (const QuitWarning& warning) override
    {
        record->quitWarnings.push_back (warning);
        quitView = std::make_unique<juce::Component> ("quit");
        return quitView.get();
    }
    juce::Component* makeLoading() override
    {
        ++record->loadings;
        loadingView = std::make_unique<juce::Component> ("loading");
        return loadingView.get();
    }
    void startLoadingAnimation (int updatesPerSecond, double secondsPerCycle) override
    {
        ++record->animationsStarted;
        record->lastUpdatesPerSecond = updatesPerSecond;
        record->lastSecondsPerCycle = secondsPerCycle;
    }
    void stopLoadingAnimation() override { ++record->animationsStopped; }

private:
    std::shared_ptr<Record> record;
    std::unique_ptr<juce::Component> alertView, quitView, loadingView;
};
/** Crash reports answered (no) and the content and plug-in folders chosen (the folder), as an earlier run left
    them: nothing comes over the home view when the navigation is made. */
inline void answerFirstRunQuestions (KestrowCore& facade, const juce::File& folder)
{
    facade.setCrashReportConsent (false);
    facade.setContentPath (folder);
    facade.setPluginPathOverride (3, false, folder);
}

} // namespace kwtest
