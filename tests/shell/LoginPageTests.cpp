#include "LoginPageSupport.h"

#include <Processes.h>
#include <WindowScreenshot.h>

#include <pagebase/CustomLabelAccessibilityHandler.h>

#include <kwcore/properties/SettingsFolderFiles.h>

#include <SvgViews/core/SVGManager.h>

#include <functional>
#include <optional>

using namespace kwtest;

namespace
{
TEST_F (LoginPageTest, IsBuiltWithTheStoredAddressAnEmptyPasswordAndItsAccessibleNames)
{
    // The settings are seeded before the page is built, because the page takes its starting
    // address from them. The flag is stored as the text "true", not as a JSON boolean.
    startAfresh ({ { "user", { { "email_address", "anna@example.test" } } }, { "ui", { { "remember_me_enabled", "true" } } } });
    auto& page = makePage();

    EXPECT_EQ (valueOf (page.emailInput), "anna@example.test") << "the address kept from the last sign-in";
    EXPECT_EQ (valueOf (page.passwordInput), "");
    // Tab goes from the address to the password to the button. The orders start at 1 because JUCE
    // takes 0 as no explicit order.
    EXPECT_EQ (page.emailInput->getExplicitFocusOrder(), 1);
    EXPECT_EQ (page.passwordInput->getExplicitFocusOrder(), 2);
    EXPECT_EQ (page.loginButton->getExplicitFocusOrder(), 3);
    EXPECT_TRUE (page.loginButton->getWantsKeyboardFocus());
    // As a shortcut of the button, Return signs in without the button having the focus.
    EXPECT_TRUE (page.loginButton->isRegisteredForShortcut (juce::KeyPress (juce::KeyPress::returnKey)));
    // With no text the label is both hidden and taken out of the accessibility tree, so a screen
    // reader does not stop at an empty message.
    EXPECT_FALSE (page.errorMessage->isVisible());
    EXPECT_FALSE (page.errorMessage->isAccessible());
    EXPECT_EQ (valueOf (page.errorMessage), "");

    struct Named
    {
        juce::Component* button;
        const char* title;
        const char* description;
    };
    // This button is looked up by its id in the view and may come back null, which is why the loop
    // asserts on the pointer before it uses it.
    auto* showLogs = page.getView()->findChildWithID ("showLog");
    for (const auto& n : { Named { page.loginButton, "Login", "Login" },
                           Named { page.forgotPasswordButton, "Forgot Password", "Open web browser to forgotten password page" },
                           Named { page.rememberMeButton, "Remember Me", "Toggle Remember me" },
                           Named { page.createAccountButton, "Create Account", "Open web browser to create account page" },
                           Named { showLogs, "Show Logs", "Open File browser to logs directory" } })
    {
        ASSERT_NE (n.button, nullptr) << n.title;
        EXPECT_EQ (n.button->getTitle(), n.title);
        EXPECT_EQ (n.button->getDescription(), n.description);
    }
    auto* version = dynamic_cast<Tandrel::SVGLabel*> (page.getView()->findChildWithID ("versionLabel"));
    ASSERT_NE (version, nullptr);
    EXPECT_EQ (version->getText(), "Version : 3.4.18");
}

// Each row starts from a fresh state, presses once and compares the message, fields, buttons,
// handlers and journal together. A change to one rule of the press therefore shows up in the rows
// that depend on it.
TEST_F (LoginPageTest, APressFollowsTheRulesOfTheFieldsTheServiceAndTheCoresGuards)
{
    struct Case
    {
        const char* name;
        const char* email;
        const char* password;
        // Runs after startAfresh and before the page is built; an empty function is skipped.
        std::function<void (LoginPageTest&)> before;
        // An empty text also means that the label is hidden and not accessible.
        const char* message;
        // A refusal by the service empties the password. In the other rows the field keeps what
        // was filled in, also when the core throws.
        const char* passwordAfter;
        const char* buttons; // create account, forgot password, login
        // The handlers in the order they ran. A press stopped by a blank field or by the signed-in
        // check runs none of them.
        juce::StringArray handlers;
        size_t logins; // in the stand-in's journal
    };
    // The rows keep pointers into this string, so it has to outlive the table.
    const std::string refusal = "Invalid e-mail address, password or login token";
    // The rows also fix the order of the steps. When login throws, willLogin has already run; when
    // isLoggedIn throws, nothing has, so that question comes first. After an accepted sign-in the
    // buttons stay at "000", while a refusal or an exception brings them back to "111". The row
    // with three spaces shows that an address is blank only when it is empty.
    const Case cases[] = {
        { "both fields empty", "", "", {}, "Email cannot be blank.", "", "111", {}, 0 },
        { "password empty", userEmail, "", {}, "Password cannot be blank.", "", "111", {}, 0 },
        { "an e-mail of spaces is sent", "   ", "secret", {}, refusal.c_str(), "", "111", { "willLogin", "cancel" }, 1 },
        { "refused", userEmail, "wrong", {}, refusal.c_str(), "", "111", { "willLogin", "cancel" }, 1 },
        { "accepted", userEmail, userPassword, {}, "", userPassword, "000", { "willLogin", "completion" }, 1 },
        { "login throws", userEmail, userPassword, [] (LoginPageTest& t) { t.core->loginThrows = true; }, "", userPassword, "111", { "willLogin" }, 0 },
        { "isLoggedIn throws", userEmail, userPassword, [] (LoginPageTest& t) { t.core->isLoggedInThrows = true; }, "", userPassword, "111", {}, 0 },
        { "already signed in", userEmail, userPassword, [] (LoginPageTest& t) { ASSERT_TRUE (t.login().success); }, "", userPassword, "111", {}, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        startAfresh();
        if (c.before)
            c.before (*this);
        // Counted after the row's preparation, since the "already signed in" row makes a login of
        // its own there. That entry must not count as one sent by the press.
        const auto loginsBefore = installation.requests ("login").size();

        auto& page = makePage();
        fill (page, c.email, c.password);
        page.didPressOkButton();
        // In the rows that send nothing the flag is already down and this returns at once.
        ASSERT_TRUE (runMessageLoopUntil ([&] { return ! page.isLoggingIn; }, 60000));
        ASSERT_TRUE (runPostedMessages());

        EXPECT_EQ (valueOf (page.errorMessage), c.message);
        EXPECT_EQ (page.errorMessage->isVisible(), juce::String (c.message).isNotEmpty());
        EXPECT_EQ (page.errorMessage->isAccessible(), juce::String (c.message).isNotEmpty());
        EXPECT_EQ (valueOf (page.passwordInput), c.passwordAfter);
        EXPECT_EQ (valueOf (page.emailInput), c.email) << "the e-mail field keeps its text";
        EXPECT_EQ (buttonStates (page), c.buttons);
        EXPECT_FALSE (page.isLoggingIn);
        EXPECT_EQ (ran, c.handlers);
        // The journal may lag behind the reply, so this waits for at least the expected number.
        // The exact comparison below then catches a login too many.
        ASSERT_TRUE (eventually ([&] { return installation.requests ("login").size() >= loginsBefore + c.logins; }));
        const auto sent = installation.requests ("login");
        ASSERT_EQ (sent.size() - loginsBefore, c.logins);
        if (c.logins == 1)
            EXPECT_EQ (sent.back()["data"]["email_address"], c.email) << "sent as typed, without trimming";
    }
}

// A refusal for a blank field must not leave the page stuck: the next press has to send, and the
// old message has to go.
TEST_F (LoginPageTest, APressAfterABlankRefusalSendsOnceBothFieldsAreFilled)
{
    auto& page = makePage();
    page.didPressOkButton();
    EXPECT_EQ (valueOf (page.errorMessage), "Email cannot be blank.");
    fill (page, userEmail, userPassword);
    page.didPressOkButton();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! page.isLoggingIn; }, 60000));
    // Only the second press left a trace here; the blank one ran no handler.
    EXPECT_EQ (ran, (juce::StringArray { "willLogin", "completion" }));
    EXPECT_EQ (installation.requests ("login").size(), 1u);
    EXPECT_EQ (valueOf (page.errorMessage), "");
}

// Two ways to a second login are tried while the first is pending: the button, which is disabled,
// and Return in the editor, which does not pass through the button and so needs the page's own
// flag.
TEST_F (LoginPageTest, WhileTheReplyIsHeldNeitherAClickNorReturnInThePasswordEditorSendsASecondLogin)
{
    // Keeps the reply back until release, so that the page stays in the middle of its login for as
    // long as the test needs.
    core->holdReplies = true;
    auto& page = makePage();
    hostInWindow (page);
    fill (page, userEmail, "wrong");
    page.loginButton->triggerClick();
    // triggerClick posts the click instead of running it, so the call is waited for. The journal
    // is waited for as well, to be sure that the request is out before the second attempt.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return core->loginCalls == 1; }));
    ASSERT_TRUE (eventually ([&] { return installation.requests ("login").size() == 1; }));

    page.loginButton->triggerClick(); // disabled: ignored
    page.passwordInput->showEditor();
    ASSERT_NE (page.passwordInput->getCurrentTextEditor(), nullptr);
    page.passwordInput->getCurrentTextEditor()->setText ("again");
    page.passwordInput->getCurrentTextEditor()->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    // A second login would start from a posted message, so its absence means something only after
    // the queue has run.
    ASSERT_TRUE (runPostedMessages());
    EXPECT_EQ (core->loginCalls, 1);
    EXPECT_TRUE (page.isLoggingIn);

    core->release();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! page.isLoggingIn; }, 60000));
    EXPECT_EQ (installation.requests ("login").size(), 1u);
    EXPECT_EQ (buttonStates (page), "111");
}

// The page dies between its request and the reply. What the reply would call must notice that and
// leave the page's handlers alone.
TEST_F (LoginPageTest, APageDestroyedBeforeTheReplyIsNotTouchedByIt)
{
    core->holdReplies = true;
    auto& page = makePage();
    fill (page, userEmail, userPassword);
    page.didPressOkButton();
    // The request has to be out before the page goes; otherwise the case tested would be a login
    // that was never sent.
    ASSERT_TRUE (eventually ([&] { return installation.requests ("login").size() == 1; }));
    // Destroys the page, so the reference above dangles from here on and the rest of the test asks
    // only the facade.
    pages.clear();
    core->release();
    // The reply arrives and is posted; with the page gone it does nothing (AddressSanitizer would see it).
    ASSERT_TRUE (eventually ([&] { return facade().isLoggedIn(); }, answerLimit));
    ASSERT_TRUE (runPostedMessages());
    // willLogin belongs to the press and may have run. A completion or cancel entry would mean
    // that the reply had reached the handlers of the dead page.
    EXPECT_TRUE (ran.isEmpty() || ran == juce::StringArray { "willLogin" });
}

TEST_F (LoginPageTest, ACancelButtonOfTheViewRunsTheCancelHandlerWithoutALookup)
{
    // A view with a cancel button under the page's view name (the document added last wins).
    const auto login = juce::String (R"(<svg id="LoginView::class:Generic" xmlns="http://www.w3.org/2000/svg" width="400" height="200" viewBox="0 0 400 200">
  <g id="cancelButton::genre:SecondaryButton::label:Cancel"><rect x="10" y="10" width="200" height="40" fill="none"/></g>
</svg>)");
    // Has to come before makePage, which loads the view by its name.
    ASSERT_GT (context->svgManager->addDocument (login), 0);
    auto& page = makePage(); // every other element is missing: logged, and skipped
    auto* cancel = dynamic_cast<juce::Button*> (page.getView()->findChildWithID ("cancelButton"));
    ASSERT_NE (cancel, nullptr);
    cancel->triggerClick();
    // Runs the posted click; without it ran would still be empty.
    ASSERT_TRUE (runPostedMessages());
    EXPECT_EQ (ran, juce::StringArray { "cancel" });
    page.didPressOkButton(); // no fields: treated as blank, never a crash
    page.setErrorMessage ("nothing to show it in");
    EXPECT_EQ (installation.requests ("login").size(), 0u);
}

// The switch is checked in three places after each click: the button, the running settings and the
// stored file. A value kept only in memory until exit would fail at the last one.
TEST_F (LoginPageTest, RememberMeStartsFromTheSettingsAndEveryToggleIsSavedAtOnce)
{
    facade().setRememberMeEnabled (true);
    auto& page = makePage();
    EXPECT_TRUE (page.rememberMeButton->getToggleState());
    // Reads the stored settings anew at each call. A missing entry gives an empty text, which
    // matches neither "true" nor "false".
    const auto saved = [&] { return savedSettings()["data"]["ui"].value ("remember_me_enabled", std::string()); };

    page.rememberMeButton->triggerClick();
    ASSERT_TRUE (runPostedMessages());
    EXPECT_FALSE (page.rememberMeButton->getToggleState());
    EXPECT_FALSE (facade().isRememberMeEnabled());
    EXPECT_EQ (saved(), "false");

    page.rememberMeButton->triggerClick();
    ASSERT_TRUE (runPostedMessages());
    EXPECT_TRUE (facade().isRememberMeEnabled());
    EXPECT_EQ (saved(), "true");
}

TEST_F (LoginPageTest, LinksCarryTheTypedAddressAndShowLogsOpensTheSettingsFolderOnlyWithALog)
{
    auto& page = makePage();
    // A failed assertion in here leaves the lambda only; the test itself goes on with the next
    // line.
    const auto click = [&] (const char* id)
    {
        auto* button = dynamic_cast<juce::Button*> (page.getView()->findChildWithID (id));
        ASSERT_NE (button, nullptr) << id;
        button->triggerClick();
        ASSERT_TRUE (runPostedMessages());
    };

    // The space and the ampersand are the point of this address: unescaped, the ampersand would
    // end the query value after "a b".
    page.emailInput->propertyTree.setProperty (Tandrel::Ids::value, "a b&c@d", nullptr);
    click ("forgotPasswordButton");
    page.emailInput->propertyTree.setProperty (Tandrel::Ids::value, "", nullptr);
    click ("forgotPasswordButton");
    click ("createAccountButton");
    const std::string site = KW_SITE_URL;
    ASSERT_EQ (shell.links.size(), 3u);
    const auto prefix = site + "/my-account/forgot-password/?email=";
    // rfind with position 0 can match only at the start, so this reads as "begins with".
    ASSERT_EQ (shell.links[0].rfind (prefix, 0), 0u) << shell.links[0];
    EXPECT_EQ (juce::URL::removeEscapeChars (shell.links[0].substr (prefix.size())), "a b&c@d");
    EXPECT_EQ (shell.links[0].find_first_of (" &", prefix.size()), std::string::npos) << "escaped as one query value";
    // An empty address still gives the link, with nothing after the equals sign.
    EXPECT_EQ (shell.links[1], prefix);
    EXPECT_EQ (shell.links[2], site + "/register");

    const auto log = kwcore::getSettingsFolder().getChildFile ("kw.log");
    // The running program may already have a log here. It is moved aside for the first click and
    // moved back for the second; where there was none, a file with one line takes its place.
    const bool hadLog = log.existsAsFile();
    const auto moved = log.getSiblingFile ("kw.log.aside");
    if (hadLog)
        ASSERT_TRUE (log.moveFileTo (moved));
    click ("showLog");
    EXPECT_TRUE (shell.revealed.empty()) << "no log, nothing opened";
    ASSERT_TRUE (hadLog ? moved.moveFileTo (log) : log.replaceWithText ("a line\n"));
    click ("showLog");
    ASSERT_EQ (shell.revealed.size(), 1u);
    EXPECT_EQ (shell.revealed[0], std::filesystem::path (log.getFullPathName().toStdString()));
}

TEST_F (LoginPageTest, TheFieldsAccessibilityHandlersNameThemAndOpenTheirEditors)
{
    auto& page = makePage();
    // JUCE gives a component no accessibility handler before it has a native window, so without
    // this both casts below would yield null.
    hostInWindow (page);
    using Handler = Accessibility::CustomLabelAccessibilityHandler;
    auto* email = dynamic_cast<Handler*> (page.emailInput->getAccessibilityHandler());
    auto* password = dynamic_cast<Handler*> (page.passwordInput->getAccessibilityHandler());
    ASSERT_TRUE (email != nullptr && password != nullptr);
    EXPECT_EQ (email->getTitle(), "Enter Email");
    EXPECT_EQ (password->getTitle(), "Enter Password");
    // Both texts are set after the handler was made, so they show that it asks the label at each
    // call and keeps no copy from its construction.
    page.emailInput->setDescription ("The address you signed up with");
    page.emailInput->setHelpText ("Type it, then the password");
    EXPECT_EQ (email->getDescription(), "The address you signed up with");
    EXPECT_EQ (email->getHelp(), "Type it, then the password");
    EXPECT_EQ (email->getRole(), juce::AccessibilityRole::staticText);

    // The press action opens the editor.
    ASSERT_TRUE (email->getActions().contains (juce::AccessibilityActionType::press));
    email->getActions().invoke (juce::AccessibilityActionType::press);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return page.emailInput->getCurrentTextEditor() != nullptr; }));
    // Closes the editor without keeping its text. One left open would make the key cases below see
    // an editor that they did not open.
    page.emailInput->hideEditor (true);
    ASSERT_TRUE (runPostedMessages());

    // A fixed label has no action.
    auto* version = dynamic_cast<Tandrel::SVGLabel*> (page.getView()->findChildWithID ("versionLabel"));
    ASSERT_NE (version, nullptr);
    // This handler is made by hand on a label that cannot be edited. The test owns it and can
    // destroy it before the label, which the end of the test relies on.
    auto fixed = std::make_unique<Handler> (*version, "Version");
    EXPECT_FALSE (fixed->getActions().contains (juce::AccessibilityActionType::press));

    struct KeyCase
    {
        const char* name;
        int key;
        bool focused;
        // Whether the key is reported as coming from the handler's own label or from the password
        // field.
        bool fromTheLabel;
        bool fixedLabel;
        bool opens;
    };
    // The last four rows each change one condition of the first, so a failure names the condition
    // that is no longer checked.
    const KeyCase keys[] = {
        { "space with focus", juce::KeyPress::spaceKey, true, true, false, true },
        { "return with focus", juce::KeyPress::returnKey, true, true, false, true },
        { "another key", 'a', true, true, false, false },
        { "no accessibility focus", juce::KeyPress::spaceKey, false, true, false, false },
        { "from another component", juce::KeyPress::spaceKey, true, false, false, false },
        { "a fixed label", juce::KeyPress::spaceKey, true, true, true, false },
    };
    for (const auto& k : keys)
    {
        SCOPED_TRACE (k.name);
        Handler& handler = k.fixedLabel ? *fixed : *email;
        juce::Label& label = k.fixedLabel ? static_cast<juce::Label&> (*version) : *page.emailInput;
        if (k.focused)
            handler.grabFocus();
        else
            handler.giveAwayFocus();
        // Asserted, because a row whose focus is not as stated would pass or fail for the wrong
        // reason.
        ASSERT_EQ (handler.hasFocus (true), k.focused);
        juce::Component* origin = k.fromTheLabel ? static_cast<juce::Component*> (&label) : page.passwordInput;
        EXPECT_FALSE (handler.keyPressed (juce::KeyPress (k.key), origin)) << "the key always goes on";
        // The queue runs before the look at the label, so an editor opened by a posted message is
        // seen too.
        ASSERT_TRUE (runPostedMessages());
        EXPECT_EQ (label.getCurrentTextEditor() != nullptr, k.opens);
        label.hideEditor (true);
        ASSERT_TRUE (runPostedMessages());
    }

    // Once the handler is gone the label's keys reach no listener of it (AddressSanitizer would see one).
    fixed.reset();
    // The direct call does not pass through the key listeners. The key sent through the peer below
    // does, and would reach a listener that the handler had left behind.
    version->keyPressed (juce::KeyPress (juce::KeyPress::spaceKey));
    if (auto* peer = version->getPeer())
    {
        // The label has to want the focus before it can take it, and the peer hands its keys to
        // the focused component.
        version->setWantsKeyboardFocus (true);
        version->grabKeyboardFocus();
        peer->handleKeyPress (juce::KeyPress (juce::KeyPress::spaceKey));
    }
    ASSERT_TRUE (runPostedMessages());
}
} // namespace
