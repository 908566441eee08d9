/*
 * Runs the sign-in form: the constructor binds the view's elements, and a press of the login
 * button or Return in the password field leads to didPressOkButton. That method checks the two
 * texts, disables the buttons and hands the pair to the core, whose answer comes back on the
 * message thread in onLoginReply. The isLoggingIn flag spans the time from the press to the
 * answer, and the error label shows what stopped an attempt. Showing the page again empties the
 * password and enables the buttons.
 */
#include <pages/login/LoginController.h>

#include <context/KestrowContext.h>
#include <facade/KestrowInterface.h>
#include <pagebase/CustomLabelAccessibilityHandler.h>

#include <kwcore/app/Responses.h>
#include <kwcore/properties/SettingsFolderFiles.h>

#include <SvgViews/button/ButtonIds.h>
#include <SvgViews/button/SVGButton.h>
#include <SvgViews/core/PropertyIds.h>
#include <SvgViews/core/SVGManager.h>
#include <SvgViews/text/LabelIds.h>
#include <SvgViews/text/SVGLabel.h>

#include <platform/LinuxShell.h>

#include <spdlog/spdlog.h>

#include <stdexcept>

namespace
{
const juce::String viewId = "LoginView";
// The final slash matters, since pathOf only appends the id: "loginButton" becomes
// "/LoginView/loginButton", the path its click handler is registered under. The middle part has to
// stay equal to viewId.
const juce::String prefix = "/LoginView/";

juce::String pathOf (const char* id) { return prefix + id; }

std::unique_ptr<juce::AccessibilityHandler> fieldHandler (Tandrel::SVGLabel& label, const char* title)
{
    return std::make_unique<Accessibility::CustomLabelAccessibilityHandler> (label, title);
}
} // namespace

// The view is loaded first because the setup steps search its children. Handlers read members such
// as loginButton when they run, so the password field can be set up before the button it refers
// to.
LoginController::LoginController (KestrowContext& c) : KWViewControllerBase (c), shell (&plat::LinuxShell::instance())
{
    loadView (viewId);
    setupEmailField();
    setupPasswordField();
    setupErrorMessage();
    setupVersionLabel();
    setupLoginButton();
    setupForgotPasswordButton();
    setupCancelButton();
    setupRememberMeButton();
    setupCreateAccountButton();
    setupCreateShowLogsButton();
}

LoginController::~LoginController() = default;

// Looks at the view's direct children, not at deeper levels. A child with the right id but another
// type is passed over, and ends in the same logged error and null as an unknown id, so callers
// test the result.
template <typename Control>
Control* LoginController::findElement (const char* id) const
{
    if (auto* view = getView())
        for (auto* child : view->getChildren())
            if (child->getComponentID() == id)
                if (auto* control = dynamic_cast<Control*> (child))
                    return control;
    spdlog::error ("The login page's view has no element \"{}\"", id);
    return nullptr;
}

void LoginController::setupEmailField()
{
    emailInput = findElement<Tandrel::SVGLabel> ("emailInput");
    if (emailInput == nullptr)
        return;
    emailInput->propertyTree.setProperty (Tandrel::Ids::value, context.core->getEmailAddress(), nullptr);
    emailInput->setExplicitFocusOrder (1);
    emailInput->setAccessibilityHandlerFactory ([] (Tandrel::SVGLabel& label) { return fieldHandler (label, "Enter Email"); });
}

void LoginController::setupPasswordField()
{
    passwordInput = findElement<Tandrel::SVGLabel> ("passwordInput");
    if (passwordInput == nullptr)
        return;
    passwordInput->propertyTree.setProperty (Tandrel::Ids::value, juce::String(), nullptr);
    passwordInput->setExplicitFocusOrder (2);
    passwordInput->setAccessibilityHandlerFactory ([] (Tandrel::SVGLabel& label) { return fieldHandler (label, "Enter Password"); });
    // Return in the open editor signs in once the text is committed, as the login button's shortcut does
    // outside an editor, and only while that button takes presses.
    handlePropertyChange (pathOf ("passwordInput"), false, Tandrel::LabelIds::enterPressed,
                          [this] (const juce::String&, const juce::var&, juce::ValueTree&)
                          {
                              if (loginButton != nullptr && loginButton->isEnabled())
                                  didPressOkButton();
                          });
}

void LoginController::setupErrorMessage()
{
    errorMessage = findElement<Tandrel::SVGLabel> ("errorMessage");
    if (errorMessage == nullptr)
        return;
    // Starts hidden and out of the accessibility tree, so that a screen reader does not land on an
    // empty label; setErrorMessage switches both together with the text.
    errorMessage->propertyTree.setProperty (Tandrel::Ids::value, juce::String(), nullptr);
    errorMessage->setVisible (false);
    errorMessage->setAccessible (false);
}

void LoginController::setupLoginButton()
{
    loginButton = findElement<Tandrel::SVGButton> ("loginButton");
    if (loginButton == nullptr)
        return;
    loginButton->addShortcut (juce::KeyPress (juce::KeyPress::returnKey));
    loginButton->setWantsKeyboardFocus (true);
    loginButton->setExplicitFocusOrder (3);
    loginButton->setTitle ("Login");
    loginButton->setDescription ("Login");
    handleButtonClick (pathOf ("loginButton"), false, [this] { didPressOkButton(); });
}

void LoginController::setupForgotPasswordButton()
{
    forgotPasswordButton = findElement<Tandrel::SVGButton> ("forgotPasswordButton");
    if (forgotPasswordButton == nullptr)
        return;
    forgotPasswordButton->setTitle ("Forgot Password");
    forgotPasswordButton->setDescription ("Open web browser to forgotten password page");
    handleButtonClick (pathOf ("forgotPasswordButton"), false, [this] { openForgotPasswordPage(); });
}

void LoginController::setupCancelButton()
{
    // The handler is bound by path alone, without looking the element up, and cancelHandler is
    // tested at click time, so it may be set or replaced after construction.
    handleButtonClick (pathOf ("cancelButton"), false, [this]
    {
        if (cancelHandler)
            cancelHandler();
    });
}

void LoginController::setupRememberMeButton()
{
    rememberMeButton = findElement<Tandrel::SVGButton> ("rememberMeButton");
    if (rememberMeButton == nullptr)
        return;
    rememberMeButton->propertyTree.setProperty (Tandrel::ButtonIds::toggle, true, nullptr);
    rememberMeButton->setClickingTogglesState (true);
    rememberMeButton->propertyTree.setProperty (Tandrel::Ids::value, context.core->isRememberMeEnabled(), nullptr);
    rememberMeButton->setTitle ("Remember Me");
    rememberMeButton->setDescription ("Toggle Remember me");
    // Attached after the stored setting has been written to the button, so that filling in the
    // initial state happens before this handler can pass a value back to the core.
    handlePropertyChange (pathOf ("rememberMeButton"), false, Tandrel::Ids::value,
                          [this] (const juce::String&, const juce::var& value, juce::ValueTree&)
                          { context.core->setRememberMeEnabled (Tandrel::SVGManager::varToBool (value)); });
}

void LoginController::setupCreateAccountButton()
{
    createAccountButton = findElement<Tandrel::SVGButton> ("createAccountButton");
    if (createAccountButton == nullptr)
        return;
    createAccountButton->setTitle ("Create Account");
    createAccountButton->setDescription ("Open web browser to create account page");
    handleButtonClick (pathOf ("createAccountButton"), false, [this] { openCreateAccountPage(); });
}

void LoginController::setupCreateShowLogsButton()
{
    auto* showLogs = findElement<Tandrel::SVGButton> ("showLog");
    if (showLogs == nullptr)
        return;
    showLogs->setTitle ("Show Logs");
    showLogs->setDescription ("Open File browser to logs directory");
    handleButtonClick (pathOf ("showLog"), false, [this] { kwcore::openSettingsFolderFile ("./kw.log", *shell); });
}

// A successful sign-in leaves the three buttons disabled, so a page that is shown again relies on
// this to become usable.
void LoginController::viewDidAppear()
{
    emptyPassword();
    setButtonsEnabled (true);
}

// Covers the buttons that start a sign-in or lead to the website. Cancel, remember-me and the log
// button keep working while a request runs.
void LoginController::setButtonsEnabled (bool enabled)
{
    for (auto* button : { createAccountButton, forgotPasswordButton, loginButton })
        if (button != nullptr)
            button->propertyTree.setProperty (Tandrel::Ids::enable, enabled, nullptr);
}

void LoginController::setErrorMessage (const juce::String& text)
{
    if (errorMessage == nullptr)
        return;
    errorMessage->propertyTree.setProperty (Tandrel::Ids::value, text, nullptr);
    errorMessage->setVisible (text.isNotEmpty());
    errorMessage->setAccessible (text.isNotEmpty());
    // The label changes without taking the focus, so the text is announced explicitly; clearing it
    // stays silent.
    if (text.isNotEmpty())
        juce::AccessibilityHandler::postAnnouncement (text, juce::AccessibilityHandler::AnnouncementPriority::high);
}

void LoginController::didPressOkButton()
{
    // The core throws std::logic_error before it was greeted, which makes even the isLoggedIn
    // question need the guard.
    try
    {
        if (isLoggingIn || context.core->isLoggedIn())
        {
            isLoggingIn = false;
            return;
        }
    }
    catch (const std::logic_error&)
    {
        // Not greeted (the error view lies over the page, yet Return still reaches the login button).
        setButtonsEnabled (true);
        isLoggingIn = false;
        return;
    }

    isLoggingIn = true;
    setButtonsEnabled (true);

    const auto email = textOf (emailInput);
    const auto password = textOf (passwordInput);
    // With both fields empty the email message wins. Neither case reaches the core, and the flag
    // is cleared so that the next press starts afresh.
    if (email.isEmpty() || password.isEmpty())
    {
        setErrorMessage (getText (email.isEmpty() ? "EMAIL_BLANK_MESSAGE" : "PASSWORD_BLANK_MESSAGE"));
        isLoggingIn = false;
        return;
    }

    // The old error goes and the buttons are disabled before the request leaves, so the page
    // already shows the waiting state when willLoginHandler runs.
    setErrorMessage ({});
    setButtonsEnabled (false);
    if (willLoginHandler)
        willLoginHandler();
    try
    {
        // The answer is posted to the message thread, so even a callback made inside login is
        // handled after this method has returned. The page may be gone by then: the alive flag is
        // locked and read before any member is touched.
        context.core->login (email, password, [alive = getAliveFlag(), this] (kwcore::SimpleResponse response)
        {
            juce::MessageManager::callAsync ([alive, this, response = std::move (response)]
            {
                if (auto flag = alive.lock(); flag != nullptr && *flag)
                    onLoginReply (response);
            });
        }, true);
    }
    catch (const std::logic_error&)
    {
        // No answer will follow a refused call, so the waiting state is undone here.
        setButtonsEnabled (true);
        isLoggingIn = false;
    }
}

// A failure keeps the email but empties the password, and enables the buttons before cancelHandler
// runs. Members are still used after either handler returns, so a handler must not delete the page
// directly.
void LoginController::onLoginReply (const kwcore::SimpleResponse& response)
{
    if (response.success)
    {
        if (completionHandler)
            completionHandler();
        setErrorMessage ({});
    }
    else
    {
        setErrorMessage (juce::String (response.message));
        emptyPassword();
        setButtonsEnabled (true);
        if (cancelHandler)
            cancelHandler();
    }
    isLoggingIn = false;
}

void LoginController::openForgotPasswordPage()
{
    const auto email = emailInput != nullptr ? emailInput->getText() : juce::String();
    // JUCE's URL::withParameter drops the "=" of an empty value; the page expects "?email=" then.
    const auto link = juce::String (KW_SITE_URL) + "/my-account/forgot-password/?email=" + juce::URL::addEscapeChars (email, true);
    if (const auto error = shell->openLink (link.toStdString()))
        spdlog::warn ("The forgotten-password page could not be opened: {}", error.message());
}

void LoginController::openCreateAccountPage()
{
    if (const auto error = shell->openLink (std::string (KW_SITE_URL) + "/register"))
        spdlog::warn ("The account-creation page could not be opened: {}", error.message());
}

void LoginController::emptyPassword()
{
    if (passwordInput != nullptr)
        passwordInput->propertyTree.setProperty (Tandrel::Ids::value, juce::String(), nullptr);
}

// A null label reads as empty text, so a view without one of the fields ends in the blank-field
// message instead of a null access.
juce::String LoginController::textOf (const Tandrel::SVGLabel* label)
{
    return label != nullptr ? label->propertyTree[Tandrel::Ids::value].toString() : juce::String();
}
