#pragma once

#include <pagebase/KWViewControllerBase.h>

#include <functional>

namespace plat
{
class Shell;
}

namespace Tandrel
{
class SVGButton;
class SVGLabel;
} // namespace Tandrel

namespace kwcore
{
struct SimpleResponse;
}

/** The sign-in page on the view "LoginView": e-mail and password with blank checks, the login call and the
    service's refusal under the fields, remember-me, the forgotten-password and account-creation links, and
    Show Logs.

    The navigation wires the three handlers and calls viewDidAppear each time it shows the page. From the
    login request until a refusal the three buttons are disabled (a disabled button ignores clicks and its
    Return shortcut, so no second login is sent); after a success they stay disabled.

    A missing element of the view is logged once with its id at construction, and whatever used it is skipped.

    Threading: message thread only; the login reply comes on a core thread and is posted here, where it touches
    the page only while the page's alive flag holds. */
class LoginController : public KWViewControllerBase
{
public:
    explicit LoginController (KestrowContext& context);
    ~LoginController() override;

    /** Empties the password and enables the buttons. */
    void viewDidAppear() override;

    /** The login press. */
    void didPressOkButton();
    /** Sets "enable" of the account, forgotten-password and login buttons, in that order. */
    void setButtonsEnabled (bool enabled);
    /** Shows the text under the fields; the label is visible and accessible exactly when it is not empty, and a
        text is announced to screen readers with high priority. */
    void setErrorMessage (const juce::String& text);
    /** Opens the site's account-creation page. */
    void openCreateAccountPage();

    /** Replaces the desktop shell through which links and the log folder open (tests record them). */
    void setShell (plat::Shell& shellToUse) { shell = &shellToUse; }

    std::function<void()> cancelHandler;
    std::function<void()> willLoginHandler;
    std::function<void()> completionHandler;

    Tandrel::SVGLabel* emailInput = nullptr;
    Tandrel::SVGLabel* passwordInput = nullptr;
    Tandrel::SVGLabel* errorMessage = nullptr;
    Tandrel::SVGButton* rememberMeButton = nullptr;
    Tandrel::SVGButton* loginButton = nullptr;
    Tandrel::SVGButton* forgotPasswordButton = nullptr;
    Tandrel::SVGButton* createAccountButton = nullptr;

    bool isLoggingIn = false;

private:
    template <typename Control>
    Control* findElement (const char* id) const;

    void setupEmailField();
    void setupPasswordField();
    void setupErrorMessage();
    void setupLoginButton();
    void setupForgotPasswordButton();
    void setupCancelButton();
    void setupRememberMeButton();
    void setupCreateAccountButton();
    void setupCreateShowLogsButton();

    void onLoginReply (const kwcore::SimpleResponse& response);
    void openForgotPasswordPage();
    void emptyPassword();
    static juce::String textOf (const Tandrel::SVGLabel* label);

    plat::Shell* shell;
};
