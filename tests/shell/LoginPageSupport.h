#pragma once

#include <ForwardingCore.h>
#include <MessagePump.h>
#include <RealCore.h>
#include <SvgTestClasses.h>
#include <TestHostPage.h>

#include <context/ApplicationClasses.h>
#include <context/KestrowContext.h>
#include <pages/login/LoginController.h>

#include <SvgViews/button/SVGButton.h>
#include <SvgViews/core/PropertyIds.h>
#include <SvgViews/text/SVGLabel.h>

#include <platform/Shell.h>

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace kwtest
{
/** The real core, with the login's reply held on a latch when asked, and the two calls of the login press made
    to throw the core's guard error when asked. */
class LoginCore final : public ForwardingCore
{
public:
    using ForwardingCore::ForwardingCore;

    bool isLoggedIn() override
    {
        if (isLoggedInThrows)
            throw std::logic_error ("Say hello first");
        return ForwardingCore::isLoggedIn();
    }

    void login (const juce::String& email, const juce::String& password, SignInCallback callback, bool refresh) override
    {
        ++loginCalls;
        if (loginThrows)
            throw std::logic_error ("Logout first");
        if (! holdReplies)
        {
            ForwardingCore::login (email, password, std::move (callback), refresh);
            return;
        }
        ForwardingCore::login (email, password, [gate = latch.get_future().share(), callback] (kwcore::SimpleResponse response)
        {
            gate.wait();
            callback (std::move (response));
        }, refresh);
    }

    /** Lets held replies go on. */
    void release() { latch.set_value(); }

    bool isLoggedInThrows = false, loginThrows = false, holdReplies = false;
    int loginCalls = 0;

private:
    std::promise<void> latch;
};

/** A desktop shell that records what it is asked to open and opens nothing. */
class RecordingShell final : public plat::Shell
{
public:
    std::error_code openLink (const std::string& url) override
    {
        links.push_back (url);
        return {};
    }
    std::error_code revealFile (const std::filesystem::path& file) override
    {
        revealed.push_back (file);
        return {};
    }

    std::vector<std::string> links;
    std::vector<std::filesystem::path> revealed;
};

/** A greeted real core (against the stand-in) behind a LoginCore, a context over it with the application's
    view documents, and login pages over a recording shell whose handlers write into `ran`. */
class LoginPageTest : public ::testing::Test, public RealCore
{
public:
    void SetUp() override { startAfresh(); }

    /** Drops the pages, the context and the core, starts the installation's core again (greeted, nobody signed
        in) and builds the context over it. */
    void startAfresh (const nlohmann::json& storedData = nlohmann::json::object())
    {
        pages.clear();
        host.reset();
        context.reset();
        core.reset();
        restart (storedData);
        ASSERT_TRUE (hello().success);
        core = std::make_shared<LoginCore> (sharedFacade());
        context = std::make_unique<KestrowContext> (commands, core);
        registerApplicationClasses (*context->svgManager);
        addIndexDocuments (*context->svgManager);
        ran.clear();
    }

    void TearDown() override
    {
        pages.clear();
        host.reset();
        context.reset();
        core.reset();
    }

    LoginController& makePage()
    {
        auto page = std::make_unique<LoginController> (*context);
        page->setShell (shell);
        auto* raw = page.get();
        page->willLoginHandler = [this] { ran.add ("willLogin"); };
        page->cancelHandler = [this] { ran.add ("cancel"); };
        page->completionHandler = [this, raw]
        {
            ran.add ("completion");
            raw->setErrorMessage ("shown by the completion"); // the reply clears the message after it
        };
        page->viewDidAppear();
        pages.push_back (std::move (page));
        return *raw;
    }

    static void fill (LoginController& page, const juce::String& email, const juce::String& password)
    {
        page.emailInput->propertyTree.setProperty (Tandrel::Ids::value, email, nullptr);
        page.passwordInput->propertyTree.setProperty (Tandrel::Ids::value, password, nullptr);
    }

    static juce::String valueOf (const Tandrel::SVGLabel* label) { return label->propertyTree[Tandrel::Ids::value].toString(); }

    static juce::String buttonStates (const LoginController& page)
    {
        juce::String states;
        for (auto* button : { page.createAccountButton, page.forgotPasswordButton, page.loginButton })
            states << (button->isEnabled() ? "1" : "0");
        return states;
    }

    /** The test host in a real window, with the page shown over it. */
    TestHostPage& hostInWindow (LoginController& page)
    {
        host = std::make_unique<TestHostPage> (*context);
        EXPECT_TRUE (host->openWindow());
        host->showPage (page);
        EXPECT_TRUE (runMessageLoopUntil ([&] { return page.getView()->isShowing(); }));
        return *host;
    }

    std::shared_ptr<LoginCore> core;
    juce::ApplicationCommandManager commands;
    std::unique_ptr<KestrowContext> context;
    RecordingShell shell;
    juce::StringArray ran;
    std::unique_ptr<TestHostPage> host;
    std::vector<std::unique_ptr<LoginController>> pages;
};
} // namespace kwtest
