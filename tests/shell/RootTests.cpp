/*
 * Builds the application's root component over a scripted core and checks what the user would see
 * at each turn of start-up, sign-in, links and quitting. A test sets flags on the core, makes the
 * root, then calls the callbacks the root has left on the core, mostly from a worker thread, and
 * runs the posted messages so that the handling happens on the test's own thread. Results are read
 * from the navigation's call list, the recorded dialogues and the quit counters. The last test
 * uses the application's own dialogues in a real window, with screenshots and clicks.
 */
#include "ShellTestSupport.h"

#include <LogCapture.h>
#include <MessagePump.h>
#include <PixelProbe.h>
#include <SyntheticMouse.h>
#include <WindowScreenshot.h>

#include <context/KestrowContext.h>
#include <dialogues/AlertDialogue.h>
#include <dialogues/ErrorDialogue.h>
#include <dialogues/LoadingDialogue.h>
#include <root/AutoUpdateDialogue.h>
#include <root/MainContentComponent.h>
#include <root/NavigationViewController.h>
#include <root/ApplicationRootDialogues.h>

#include <SvgViews/button/SVGButton.h>
#include <SvgViews/button/SVGDynamicIcon.h>
#include <SvgViews/core/PropertyIds.h>
#include <SvgViews/text/SVGHtml.h>
#include <SvgViews/text/SVGLabel.h>

#include <gtest/gtest.h>

#include <thread>

using namespace kwtest;

namespace
{
// A null pointer and a control of another class both give "<no control>", so a failed comparison
// tells a missing control from an empty property.
juce::String propertyOf (juce::Component* control, const juce::Identifier& name)
{
    auto* svg = dynamic_cast<Tandrel::SVGClass*> (control);
    return svg != nullptr ? svg->propertyTree[name].toString() : juce::String ("<no control>");
}

bool shows (juce::Component& root, juce::Component* view)
{
    // Looks at the view's own visible flag and its direct parent, not at whether it is on screen,
    // so it also works for a root that is in no window.
    return view != nullptr && view->getParentComponent() == &root && view->isVisible();
}

/** The root over a scripted core, with recording dialogues and quit target. */
struct RootTest : ::testing::Test
{
    std::shared_ptr<ScriptedCore> core = std::make_shared<ScriptedCore>();
    juce::ApplicationCommandManager commands;
    KestrowContext context { commands, core };
    RecordingQuit quit;
    // Shared with the FakeDialogues that makeRoot hands to the root, so the test can still read
    // what was recorded after giving the dialogues away.
    std::shared_ptr<FakeDialogues::Record> dialogues = std::make_shared<FakeDialogues::Record>();
    // Declared last and therefore destroyed first, while the context and quit target it works with
    // still exist.
    std::unique_ptr<MainContentComponent> root;

    // Assigning over a live root would build the new one before destroying the old, so tests that
    // make several call root.reset() in between.
    void makeRoot() { root = std::make_unique<MainContentComponent> (context, quit, std::make_unique<FakeDialogues> (dialogues)); }

    /** The hello reply, from a worker thread as the core sends it, then the posted handling. */
    void answerHello (kwcore::HelloResponse response)
    {
        // A failed ASSERT leaves this helper but not the test that called it.
        ASSERT_TRUE (core->helloReply != nullptr);
        std::thread worker ([&] { core->helloReply (response); });
        // The worker borrows response by reference, so it is joined before the function goes on.
        // Running the posted messages afterwards puts the handling on this thread.
        worker.join();
        ASSERT_TRUE (runPostedMessages());
    }

    // The list belongs to the navigation inside the root, so the reference must not be kept beyond
    // root.reset().
    juce::StringArray& navigationCalls() { return root->getNavigation()->calls; }
    bool loadingShown() { return shows (*root, root->getLoadingView()); }
    bool navigationShown() { return shows (*root, root->getNavigation()->getView()); }
};

kwcore::HelloResponse succeeded() { return { "", true, std::nullopt }; }
} // namespace

TEST_F (RootTest, TheGreetingDecidesWhatTheUserSees)
{
    struct Case
    {
        const char* name;
        std::function<void (ScriptedCore&)> script;
        kwcore::HelloResponse reply;
        juce::StringArray calls;      // the navigation's, in order
        bool loading, navigation;
        int tokenLogins;
        std::optional<std::pair<juce::String, juce::String>> alert; // message, button
        bool update = false;
    };
    kwcore::AppUpdate offer;
    offer.version_number = "3.5.0";
    // A token is tried when remember-me is set as well: with both, one token login starts and the
    // overlay stays up, since its reply is not played here. A token login that throws counts as an
    // attempt and falls back to the login view. With the token alone no attempt is made.
    const Case cases[] = {
        { "hello failed", [] (ScriptedCore&) {}, { "Server unreachable", false, std::nullopt },
          { "showLoginView", "repopulate", "repopulate" }, false, true, 0, std::make_pair (juce::String ("Server unreachable"), juce::String ("QUIT")) },
        { "update offered", [] (ScriptedCore&) {}, { "", true, offer }, { "repopulate" }, false, true, 0, std::nullopt, true },
        { "signed in", [] (ScriptedCore& c) { c.loggedIn = true; }, succeeded(),
          { "repopulate", "repopulate", "showOnboardingController" }, false, true, 0, std::nullopt },
        { "token and remember-me", [] (ScriptedCore& c) { c.token = c.rememberMe = true; }, succeeded(), {}, true, false, 1, std::nullopt },
        { "token that cannot sign in", [] (ScriptedCore& c) { c.token = c.rememberMe = c.tokenLoginThrows = true; }, succeeded(),
          { "repopulate", "showLoginView", "repopulate" }, false, true, 1, std::nullopt },
        { "token without remember-me", [] (ScriptedCore& c) { c.token = true; }, succeeded(),
          { "repopulate", "showLoginView", "repopulate" }, false, true, 0, std::nullopt },
    };
    // The core and the dialogue record are overwritten in place at the top of each case, not
    // replaced, because the context and the fixture's pointers refer to these same objects.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        *core = ScriptedCore();
        *dialogues = {};
        // The flags are set before the root exists, so it cannot act on those of an earlier case.
        c.script (*core);
        makeRoot();
        // The overlay must already be up, and its animation started once, before any reply has
        // come.
        EXPECT_TRUE (loadingShown());
        EXPECT_EQ (dialogues->animationsStarted, 1);
        EXPECT_EQ (dialogues->lastUpdatesPerSecond, 60);
        EXPECT_DOUBLE_EQ (dialogues->lastSecondsPerCycle, 4.5);
        answerHello (c.reply);

        EXPECT_EQ (navigationCalls(), c.calls);
        EXPECT_EQ (loadingShown(), c.loading);
        EXPECT_EQ (navigationShown(), c.navigation);
        EXPECT_EQ (core->tokenLogins, c.tokenLogins);
        // Must stop the test on a mismatch, as the lines below index the first alert.
        ASSERT_EQ (dialogues->alerts.size(), c.alert ? 1u : 0u);
        if (c.alert)
        {
            EXPECT_EQ (dialogues->alerts[0].title, "Something went wrong");
            EXPECT_EQ (dialogues->alerts[0].message, c.alert->first);
            EXPECT_EQ (dialogues->alerts[0].buttonText, c.alert->second);
            EXPECT_TRUE (shows (*root, root->getAlertView()));
            // Calls the button's recorded action directly, in place of a click.
            dialogues->alerts[0].action();
            EXPECT_EQ (quit.checkedQuits, 1) << "QUIT goes through the quit check";
            // The quit target is not among the things reset at the top of the loop, so its count
            // is cleared here for the next case.
            quit = {};
        }
        // Compared in both directions: the dialogue must exist when an update was offered and be
        // absent otherwise.
        EXPECT_EQ (root->getAutoUpdateDialogue() != nullptr, c.update);
        if (c.update)
        {
            EXPECT_EQ (root->getAutoUpdateDialogue()->getUpdate().version_number, "3.5.0");
            EXPECT_TRUE (root->getAutoUpdateDialogue()->hasBegun());
            EXPECT_TRUE (shows (*root, root->getAutoUpdateDialogue()->getView()));
        }
        root.reset();
    }
}

TEST_F (RootTest, ATokenSignInEndsAtTheLoginOrThePagesOrTheTimeoutErrorWithTryAgain)
{
    core->token = core->rememberMe = true;
    makeRoot();
    answerHello (succeeded());
    // Calling an empty callback on a worker thread would throw there and end the whole test
    // process, so its presence is checked first.
    ASSERT_TRUE (core->tokenReply != nullptr);

    // Signed in, but the libraries did not come.
    core->loggedIn = true;
    // The reply arrives with loggedIn set but librariesReceived still unset, and that pair leads
    // to the timeout error instead of the pages.
    std::thread ([&] { core->tokenReply ({}); }).join();
    ASSERT_TRUE (runPostedMessages());
    ASSERT_EQ (dialogues->alerts.size(), 1u);
    EXPECT_EQ (dialogues->alerts[0].message, "Unable to obtain your libraries - Timeout Error");
    EXPECT_EQ (dialogues->alerts[0].buttonText, "TRY AGAIN?");
    EXPECT_FALSE (loadingShown());

    // TRY AGAIN? shows the loading overlay and refreshes; the refresh ends in the pages.
    dialogues->alerts[0].action();
    ASSERT_TRUE (runPostedMessages());
    EXPECT_EQ (dialogues->alertsDeleted, 1);
    EXPECT_EQ (root->getAlertView(), nullptr);
    EXPECT_TRUE (loadingShown());
    EXPECT_FALSE (navigationShown());
    ASSERT_EQ (core->refreshes, 1);
    // Drops the calls made so far, so the list compared below holds just what the refresh caused.
    navigationCalls().clear();
    // The one flag that differs from the failed attempt above, and what lets the refresh end in
    // the pages.
    core->librariesReceived = true;
    std::thread ([&] { core->refreshReply(); }).join();
    ASSERT_TRUE (runPostedMessages());
    EXPECT_FALSE (loadingShown());
    EXPECT_TRUE (navigationShown());
    EXPECT_EQ (navigationCalls(), juce::StringArray ({ "repopulate", "repopulate", "hideLoginView", "showOnboardingController" }));
    // TRY AGAIN? must recover without asking to quit in either way, unlike the QUIT button of a
    // failed hello.
    EXPECT_EQ (quit.checkedQuits + quit.uncheckedQuits, 0);
}

TEST_F (RootTest, TheQuitWarningNamesTheOperationAndItsButtonsMinimiseQuitOrClose)
{
    makeRoot();
    // This word is put into both texts: "download" gives "Active download in progress" and "A
    // download is in progress, ...".
    context.activeProcessMessage = "download";
    context.hasActiveProcess = true;
    int minimised = 0;

    struct Case
    {
        // The label of the button to press; "cancel" is no label but selects the cancel callback.
        const char* button;
        bool withMinimise;
        int minimised, uncheckedQuits;
    };
    // MINIMISE is pressed with and without a minimise function in the context. Without one nothing
    // is counted, yet the warning must still go away.
    for (const auto& c : { Case { "MINIMISE", true, 1, 0 }, Case { "MINIMISE", false, 0, 0 }, Case { "QUIT ANYWAY", true, 0, 1 },
                           Case { "cancel", true, 0, 0 } })
    {
        SCOPED_TRACE (std::string (c.button) + (c.withMinimise ? " with minimise" : " without minimise"));
        minimised = 0;
        quit = {};
        context.minimiseMainWindow = c.withMinimise ? std::function<void()> ([&] { ++minimised; }) : nullptr;
        ASSERT_TRUE (context.showQuitWarning != nullptr);
        context.showQuitWarning();
        // One root serves all the cases and the warnings pile up in the record, so the newest is
        // the one just shown.
        const auto& warning = dialogues->quitWarnings.back();
        EXPECT_EQ (warning.title, "Active download in progress");
        EXPECT_EQ (warning.message, "A download is in progress, minimise the app so it can continue.");
        EXPECT_EQ (warning.action1Text, "MINIMISE");
        EXPECT_EQ (warning.action2Text, "QUIT ANYWAY");
        ASSERT_TRUE (shows (*root, root->getQuitWarningView()));

        // Selects one of the three recorded callbacks and runs it as a click would; whatever is
        // not one of the two labels means cancel.
        const auto button = juce::String (c.button);
        (button == "MINIMISE" ? warning.action1 : button == "QUIT ANYWAY" ? warning.action2 : warning.cancel)();
        EXPECT_EQ (minimised, c.minimised);
        EXPECT_EQ (quit.uncheckedQuits, c.uncheckedQuits);
        EXPECT_EQ (quit.checkedQuits, 0);
        // MINIMISE and cancel must take the warning down. For QUIT ANYWAY the check is the
        // unchecked quit counted above.
        if (button != "QUIT ANYWAY")
        {
            EXPECT_FALSE (shows (*root, root->getQuitWarningView()));
        }
    }
}

TEST_F (RootTest, ALinkDuringLoadingIsHandledOnceAfterTheOverlayAndOneHandledAtOnceIsNotReplayed)
{
    LogCapture log;
    makeRoot();
    // The navigation gets the link at once and refuses it, so the root keeps it as pending.
    root->handleUrlArguments ("vaduzevureviv://early");
    EXPECT_EQ (root->getPendingUrlArguments(), "vaduzevureviv://early");
    // From here on the navigation accepts links, so the replay after loading succeeds.
    root->getNavigation()->linkAnswer = true;
    core->loggedIn = true;
    answerHello (succeeded());
    int handled = 0;
    for (const auto& call : navigationCalls())
        handled += call == "handleUrlArguments vaduzevureviv://early" ? 1 : 0;
    // One call comes from the refusal and one from the replay. A count of 3 would mean the link
    // was replayed again, and 1 that it was lost.
    EXPECT_EQ (handled, 2) << "refused while loading, then handled once after the overlay";
    EXPECT_TRUE (root->getPendingUrlArguments().isEmpty());
    EXPECT_TRUE (log.contains (spdlog::level::info, "Successfully handled url arguments"));

    navigationCalls().clear();
    root->handleUrlArguments ("vaduzevureviv://now");
    // The immediate route logs its own message with the link in it, which tells it from the replay
    // after loading.
    EXPECT_TRUE (log.contains (spdlog::level::info, "Successfully handled url agruments vaduzevureviv://now"));
    // Showing the navigation is a moment at which a pending link could be replayed. The exact list
    // proves that it adds only a repopulate.
    root->showNavigation();
    EXPECT_EQ (navigationCalls(), juce::StringArray ({ "handleUrlArguments vaduzevureviv://now", "repopulate" }));
}

TEST_F (RootTest, ARootDestroyedWhileARequestIsHeldIgnoresTheReply)
{
    for (const char* held : { "hello", "token sign-in", "refresh" })
    {
        SCOPED_TRACE (held);
        *core = ScriptedCore();
        // Both flags are needed so that the hello reply leads on to a token sign-in, which the two
        // later cases start from.
        core->token = core->rememberMe = true;
        makeRoot();
        std::function<void()> reply;
        if (juce::String (held) == "hello")
        {
            // The callback is copied out of the core, so it can still be called when the root that
            // made it is gone.
            reply = [cb = core->helloReply] { cb (succeeded()); };
        }
        else
        {
            answerHello (succeeded());
            if (juce::String (held) == "token sign-in")
            {
                reply = [cb = core->tokenReply] { cb ({}); };
            }
            else
            {
                // A refresh is reached by the whole detour: signed in without libraries, then the
                // timeout alert, then its TRY AGAIN? action.
                core->loggedIn = true;
                std::thread ([&] { core->tokenReply ({}); }).join();
                ASSERT_TRUE (runPostedMessages());
                dialogues->alerts.back().action();
                ASSERT_TRUE (runPostedMessages());
                reply = [cb = core->refreshReply] { cb(); };
            }
        }
        // The root goes first and its reply arrives afterwards, so both the callback and whatever
        // it posts must cope without it.
        root.reset();
        const auto callsBefore = core->tokenLogins;
        std::thread worker (reply);
        worker.join();
        ASSERT_TRUE (runPostedMessages());
        // A hello reply that was still acted on would start a token sign-in and turn 0 into 1. In
        // the other two cases the count has to stay at 1.
        EXPECT_EQ (core->tokenLogins, callsBefore);
    }
}

TEST_F (RootTest, TheOverlaysAreTheApplicationsDialoguesDrawnInAWindow)
{
    // The root with the application's dialogues in a window of the design size, as the user meets each one.
    auto owned = std::make_unique<ApplicationRootDialogues> (context);
    // Kept before ownership moves into the root. The pointer is good for as long as the root
    // lives.
    auto* made = owned.get();
    root = std::make_unique<MainContentComponent> (context, quit, std::move (owned));
    juce::DocumentWindow window ("Root", juce::Colours::black, 0, true);
    window.setUsingNativeTitleBar (true);
    // The window shows the root without owning it and takes its size from it. If an ASSERT ends
    // the test early, the local window is destroyed before the fixture's root.
    window.setContentNonOwned (root.get(), true);
    window.setVisible (true);
    // A window appears only once the message loop has run, and the screenshots and clicks below
    // need its native peer.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return window.isShowing() && window.getPeer() != nullptr; }));
    const auto folder = juce::File (KW_TEST_OUTPUT_DIR);
    folder.createDirectory();
    // Turns screen coordinates into the root's own: a label at (340, 260) with the root at (300,
    // 200) gives (40, 60), which is where the image is examined.
    const auto areaOf = [&] (juce::Component* c) { return c->getScreenBounds() - root->getScreenPosition(); };
    // The predicate goes to captureWindow and is asked again of the image that comes back, so an
    // image that does not satisfy it fails under its file name. In here, shows is that predicate
    // and not the helper above.
    const auto capture = [&] (const char* name, const std::function<bool (const juce::Image&)>& shows)
    {
        juce::String error;
        const auto image = captureWindow (window, folder.getChildFile (name), shows, error);
        EXPECT_TRUE (image.isValid()) << error;
        EXPECT_TRUE (image.isValid() && shows (image)) << name;
    };

    // Loading: the dial turns at 60 ticks a second over the screen's grey.
    auto* loading = made->getLoading();
    ASSERT_NE (loading, nullptr);
    EXPECT_EQ (root->getLoadingView(), loading->getView());
    EXPECT_TRUE (loading->isTimerRunning());
    // 1000 / 60 is 16.67, cut to whole milliseconds.
    EXPECT_EQ (loading->getTimerInterval(), 16);
    capture ("RootLoading.png", [&] (const juce::Image& i) { return pixelNear (i, 100, 100, juce::Colour (38, 38, 38), 6); });

    // The error view: the alert with its title, and its button asks to quit.
    root->showLoginView();
    root->showSomethingWentWrongView ("Server unreachable", true);
    // The error view must also stop the dial, or it would go on ticking behind the alert.
    EXPECT_FALSE (loading->isTimerRunning());
    auto* alert = made->getAlert();
    // Ends the test if a control is missing, since the lines below dereference them.
    ASSERT_TRUE (alert != nullptr && alert->getTitleLabel() != nullptr && alert->getActionButton() != nullptr);
    EXPECT_EQ (propertyOf (alert->getIcon(), Tandrel::Ids::icon), "0");
    EXPECT_EQ (propertyOf (alert->getMessageView(), Tandrel::Ids::value), "<html>\n<body>\n<p>Server unreachable<p></body>\n</html>");
    const auto alertTitle = areaOf (alert->getTitleLabel());
    // That the label exists does not prove that it was drawn, so at least 40 bright pixels are
    // asked for within its area.
    capture ("RootErrorView.png", [&] (const juce::Image& i) { return countPixelsBrighterThan (i, alertTitle) >= 40; });
    sendPeerClick (*alert->getActionButton());
    // The click is followed by the message loop, because its effect need not come before
    // sendPeerClick returns.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return quit.checkedQuits == 1; }));

    // The quit-while-busy dialogue: its title, and the cancel cross takes it away.
    context.activeProcessMessage = "optimisation";
    context.hasActiveProcess = true;
    context.showQuitWarning();
    auto* warning = made->getQuitWarning();
    ASSERT_TRUE (warning != nullptr && warning->getTitleLabel() != nullptr && warning->getCancelButton() != nullptr);
    EXPECT_TRUE (warning->getAction1Button()->isVisible());
    EXPECT_TRUE (warning->getAction2Button()->isVisible());
    const auto warningTitle = areaOf (warning->getTitleLabel());
    capture ("RootQuitWarning.png", [&] (const juce::Image& i) { return countPixelsBrighterThan (i, warningTitle) >= 40; });
    sendPeerClick (*warning->getCancelButton());
    // Cancel has to remove the view from its parent, not merely hide it, and must not ask to quit.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return warning->getView()->getParentComponent() == nullptr; }));
    EXPECT_EQ (quit.uncheckedQuits, 0);
    // The window lets go of its content before the root is deleted, so it is not left holding a
    // component that no longer exists.
    window.clearContentComponent();
    root.reset();
}
