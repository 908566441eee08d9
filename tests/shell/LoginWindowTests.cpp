/*
 * Signs in through a real window, with mouse and key events that xdotool sends through the X
 * server, where the page tests call the page directly. showPage puts the page in the window and
 * gives it the focus, typeInto and clickOn act on it as a user would, and the tests then wait for
 * the page's state. Each action has to be seen to have arrived before the next is sent, since the
 * events come in asynchronously. Both tests skip themselves when xdotool is missing and keep a
 * picture of the window.
 */
#include "LoginPageSupport.h"

#include <PixelProbe.h>
#include <Processes.h>
#include <WindowScreenshot.h>

#include <string>

using namespace kwtest;

namespace
{
/** The login page as the navigation shows it: over a host page in a real window, typed into with xdotool. The
    completion hides the page and shows the signed-in view; the loading state follows the other two handlers. */
class LoginWindowTest : public LoginPageTest
{
protected:
    // The completion handler keeps references to the page and its host, so both must still exist
    // when the reply arrives.
    LoginController& showPage()
    {
        auto& page = makePage();
        auto& shown = hostInWindow (page);
        page.willLoginHandler = [this] { loading = true; };
        page.cancelHandler = [this] { loading = false; };
        page.completionHandler = [this, &page, &shown]
        {
            loading = false;
            // The page goes first, then the label covers the host's whole view, so its showing
            // means that the completion has run.
            shown.hidePage (page);
            signedIn = std::make_unique<juce::Label> ("signedIn", "Signed in");
            signedIn->setColour (juce::Label::textColourId, juce::Colours::white);
            signedIn->setFont (32.0f);
            signedIn->setJustificationType (juce::Justification::centred);
            signedIn->setBounds (shown.getView()->getLocalBounds());
            shown.getView()->addAndMakeVisible (*signedIn);
        };
        // With --sync the command returns only once the focus has moved; keys sent earlier would
        // go to another window.
        xdotool ({ "windowfocus", "--sync", shown.windowId() });
        return page;
    }

    static void xdotool (std::vector<std::string> arguments)
    {
        // The program's name goes in front, so arguments[1] is the subcommand: { "key", "Return" }
        // is reported as "key". A failed assertion here ends this helper, not the test that called
        // it.
        arguments.insert (arguments.begin(), "xdotool");
        const auto result = runCommand (arguments);
        ASSERT_EQ (result.exitCode, 0) << arguments[1];
    }

    /** A click at the component's centre on the screen. */
    static void clickOn (juce::Component& component)
    {
        // These are JUCE's logical pixels, passed on unscaled, so they match the X server's at a
        // display scale of 1.
        const auto centre = component.getScreenBounds().getCentre();
        xdotool ({ "mousemove", "--sync", std::to_string (centre.x), std::to_string (centre.y), "click", "1" });
    }

    /** Clicks the field, waits for its editor and types the text into it. */
    static void typeInto (Tandrel::SVGLabel& field, const std::string& text)
    {
        clickOn (field);
        // Keys typed before the editor has the focus would be lost, so its mere existence is not
        // enough.
        ASSERT_TRUE (runMessageLoopUntil ([&] { return field.getCurrentTextEditor() != nullptr && field.getCurrentTextEditor()->hasKeyboardFocus (true); }));
        xdotool ({ "type", "--delay", "15", text });
        // Waits for the whole text, so that a following click or Return does not cut the typing
        // short. The editor is fetched anew at each look because it can close in between.
        ASSERT_TRUE (runMessageLoopUntil ([&] { return field.getCurrentTextEditor() != nullptr && field.getCurrentTextEditor()->getText() == juce::String (text); }));
    }

    bool loading = false;
    // Lies in the host's view as a child. As a member of the derived class it is destroyed before
    // the base's members and takes itself out of its parent.
    std::unique_ptr<juce::Label> signedIn;
};

TEST_F (LoginWindowTest, TheUserTypesTheirAddressAndPasswordAndIsSignedIn)
{
    if (! haveProgram ("xdotool"))
        GTEST_SKIP() << "xdotool is missing";
    auto& page = showPage();
    typeInto (*page.emailInput, userEmail);
    typeInto (*page.passwordInput, userPassword);
    // The password's editor is still open at this moment, so the click also has to bring the typed
    // text into the field before it is sent.
    clickOn (*page.loginButton);

    ASSERT_TRUE (runMessageLoopUntil ([&] { return signedIn != nullptr && signedIn->isShowing(); }, 60000));
    EXPECT_FALSE (host->isShowingPage (page));
    EXPECT_FALSE (loading);
    const auto sent = installation.requests ("login");
    ASSERT_EQ (sent.size(), 1u);
    EXPECT_EQ (sent[0]["data"]["email_address"], userEmail);
    EXPECT_EQ (logText().find (userPassword), std::string::npos) << "the password reached kw.log";

    juce::String error;
    // Any valid picture will do here; it is kept for looking at and is not measured.
    const auto shot = captureWindow (host->getWindow(), juce::File (KW_TEST_OUTPUT_DIR).getChildFile ("LoginSignedIn.png"),
                                     [] (const juce::Image& image) { return image.isValid(); }, error);
    EXPECT_TRUE (shot.isValid()) << error;
}

// Return both ends the editing and counts as a press, so no click on the button is needed.
TEST_F (LoginWindowTest, AWrongPasswordEndedWithReturnShowsTheRefusalAndEmptiesThePassword)
{
    if (! haveProgram ("xdotool"))
        GTEST_SKIP() << "xdotool is missing";
    auto& page = showPage();
    typeInto (*page.emailInput, userEmail);
    typeInto (*page.passwordInput, "not the password");
    xdotool ({ "key", "Return" });

    // Both conditions are needed: the message alone could show before the login has ended and the
    // fields are settled.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return page.errorMessage->isVisible() && ! page.isLoggingIn; }, 60000));
    EXPECT_EQ (valueOf (page.errorMessage), "Invalid e-mail address, password or login token");
    EXPECT_EQ (valueOf (page.passwordInput), "");
    EXPECT_EQ (valueOf (page.emailInput), userEmail);
    EXPECT_EQ (installation.requests ("login").size(), 1u);
    EXPECT_FALSE (loading);

    // The refusal as the X server shows it: light text pixels in the message's box.
    auto& window = host->getWindow();
    // Screen position minus window position gives the box in the picture's own coordinates.
    const auto box = page.errorMessage->getScreenBounds() - window.getScreenPosition();
    const auto textPixels = [box] (const juce::Image& image) { return countPixelsBrighterThan (image, box, 0.5f); };
    juce::String error;
    // The count that accepts a picture is checked once more on the picture returned, so the test
    // does not rest on the capture's own verdict.
    const auto shot = captureWindow (window, juce::File (KW_TEST_OUTPUT_DIR).getChildFile ("LoginRefused.png"),
                                     [&] (const juce::Image& image) { return textPixels (image) > 50; }, error);
    ASSERT_TRUE (shot.isValid()) << error;
    EXPECT_GT (textPixels (shot), 50);
}
} // namespace
