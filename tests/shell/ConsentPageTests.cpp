/*
 * Tests the consent page at three depths: the pure text framing of its subtitle, the page's
 * controls and answers without a window, and the page drawn in a real window. The last test
 * captures the window, looks for the title and the link's underline in the pixels, and then clicks
 * the link with peer mouse events. A fake shell takes the opened link, so no browser starts.
 */
#include "PageTestSupport.h"

#include <PixelProbe.h>
#include <SyntheticMouse.h>
#include <WindowScreenshot.h>

#include <pages/consent/SentryConsentController.h>

#include <SvgViews/button/ButtonIds.h>
#include <SvgViews/button/SVGDynamicIcon.h>
#include <SvgViews/text/SVGHtml.h>

#include <platform/fakes/FakeShell.h>

#include <gtest/gtest.h>

using namespace kwtest;

namespace
{
const juce::String privacyPolicy = juce::String (KW_SITE_URL) + "/info/privacy-policy/";

struct ConsentPageTest : ::testing::Test
{
    // The context is declared before the page built on it, and so outlives it.
    PageContext pc;
    std::unique_ptr<SentryConsentController> page = std::make_unique<SentryConsentController> (pc.context);

    Tandrel::SVGButton& button (const char* id) { return control<Tandrel::SVGButton> (page->getView(), id); }
};
} // namespace

// The head already opens a paragraph and each line adds another mark after itself, so
// "first\nsecond" becomes "<p>first<p>second<p>". Empty lines count too: "a\n\nb\n" is four lines,
// the last one empty after the final break. Quotation marks do not protect a line break from
// splitting.
TEST (ConsentSubtitle, EachLineIsFollowedByAParagraphBetweenTheFixedHeadAndTail)
{
    const std::pair<const char*, const char*> cases[] = {
        { "One line", "<html>\n<body>\n<p>One line<p></body>\n</html>" },
        { "", "<html>\n<body>\n<p><p></body>\n</html>" },
        { "first\nsecond", "<html>\n<body>\n<p>first<p>second<p></body>\n</html>" },
        { "a\n\nb\n", "<html>\n<body>\n<p>a<p><p>b<p><p></body>\n</html>" },
        { "\"quoted\nline\"", "<html>\n<body>\n<p>\"quoted<p>line\"<p></body>\n</html>" },
    };
    for (const auto& [text, framed] : cases)
        EXPECT_EQ (SentryConsentController::frameSubtitle (text), framed) << text;
}

TEST_F (ConsentPageTest, ThePageShowsTheTableTextsTheFirstIconAndTheConfiguredPolicyLink)
{
    auto& title = control<Tandrel::SVGLabel> (page->getView(), "TitleLabel");
    EXPECT_EQ (valueOf (&title), "Help us improve our App and Plugins");

    auto& subtitle = control<Tandrel::SVGHtml> (page->getView(), "SubTitleLabel");
    EXPECT_EQ (page->getSubtitleLabel(), &subtitle);
    const auto markup = subtitle.propertyTree[Tandrel::Ids::value].toString();
    // The expected text is built with the page's own translation and framing, which alone would
    // also pass for a missing string; the next check therefore pins the real opening words.
    EXPECT_EQ (markup, SentryConsentController::frameSubtitle (pc.context.strings.translate ("SENTRY_CONSENT_SUBTITLE_TEXT")));
    EXPECT_TRUE (markup.startsWith ("<html>\n<body>\n<p>Automatically send diagnostics to Vestrane Audio."));
    ASSERT_EQ (subtitle.getLinks().size(), 1);
    EXPECT_EQ (subtitle.getLinks()[0].toString (true), privacyPolicy);
    EXPECT_EQ (subtitle.getNumLinkButtons(), 1);
    EXPECT_TRUE (subtitle.getRenderedText().getText().contains ("in accordance with our privacy policy."));

    auto& icon = control<Tandrel::SVGDynamicIcon> (page->getView(), "DynamicIcon");
    EXPECT_EQ (icon.propertyTree[Tandrel::ButtonIds::icon].toString(), "0") << "the document's icon:1 is replaced";

    // The button's text and its label's value are held separately, so both are checked.
    EXPECT_EQ (button ("GiveButton").getButtonText(), "ACCEPT");
    EXPECT_EQ (button ("RevokeButton").getButtonText(), "DECLINE");
    EXPECT_EQ (valueOf (button ("GiveButton").getLabel()), "ACCEPT");
    EXPECT_EQ (valueOf (button ("RevokeButton").getLabel()), "DECLINE");
    EXPECT_LT (button ("RevokeButton").getX(), button ("GiveButton").getX()) << "DECLINE at the left";
}

TEST_F (ConsentPageTest, EveryClickReportsItsAnswerAndAClickWithoutAHandlerDoesNothing)
{
    // Without a handler: nothing happens, and nothing is remembered for a handler set later.
    press (button ("GiveButton"));
    press (button ("RevokeButton"));

    std::vector<bool> answers;
    page->onConsentChosen = [&] (bool given) { answers.push_back (given); };
    press (button ("GiveButton"));
    press (button ("RevokeButton"));
    press (button ("GiveButton"));
    press (button ("RevokeButton"));
    // The answers must come in click order, and exactly four of them: the two clicks made before
    // the handler was set must not turn up late.
    EXPECT_EQ (answers, (std::vector<bool> { true, false, true, false }));

    page->onConsentChosen = nullptr;
    press (button ("GiveButton"));
    EXPECT_EQ (answers.size(), 4u);
}

TEST_F (ConsentPageTest, InAWindowTheLinkOpensThePolicyThroughTheShellAndThePageLooksRight)
{
    HostWindow window (pc.context);
    plat::fakes::FakeShell shell;
    auto* subtitle = page->getSubtitleLabel();
    ASSERT_NE (subtitle, nullptr);
    // The shell has to be in place before the click further down, which would otherwise not reach
    // the recorder.
    subtitle->setShell (shell);
    ASSERT_TRUE (window.show (page->getView()));
    auto& root = *page->getView();

    auto& title = control<Tandrel::SVGLabel> (&root, "TitleLabel");
    ASSERT_EQ (subtitle->getNumLinkButtons(), 1);
    auto& link = *subtitle->getLinkButton (0);
    const auto linkBox = root.getLocalArea (&link, link.getLocalBounds());
    const auto titleBox = root.getLocalArea (&title, title.getLocalBounds());
    // Adding this offset turns a position within the page into one within the captured window.
    const auto offset = root.getScreenPosition() - window.window.getScreenPosition();

    const auto folder = juce::File (KW_TEST_OUTPUT_DIR);
    folder.createDirectory();
    const juce::Colour background (38, 38, 38);
    // Captured pixels are compared with an opaque colour, so the link colour's own transparency is
    // dropped.
    const auto textColour = subtitle->getLinkColour().withAlpha (1.0f);
    juce::String error;
    // The condition describes a painted page: background near the corner and more than 20 nearly
    // white pixels in the title's box. The same facts are asserted afterwards on the returned
    // image.
    const auto image = captureWindow (window.window, folder.getChildFile ("ConsentPage.png"), [&] (const juce::Image& i)
                                      { return pixelNear (i, offset.x + 20, offset.y + 20, background)
                                               && countPixelsNear (i, titleBox + offset, juce::Colours::white, 60) > 20; },
                                      error);
    ASSERT_TRUE (image.isValid()) << error;
    EXPECT_TRUE (pixelNear (image, offset.x + 20, offset.y + 20, background));
    EXPECT_TRUE (pixelNear (image, offset.x + 1000, offset.y + 740, background));
    EXPECT_GT (countPixelsNear (image, titleBox + offset, juce::Colours::white, 60), 20) << "the title's text";
    // The underline: a row in the link's box, below its letters, drawn in the text colour over most of its width.
    int bestRow = 0;
    // Counts matching pixels row by row, to four pixels below the box, and keeps the best row.
    // Letters leave gaps while an underline does not, so for a link 90 pixels wide the best row
    // must exceed 60.
    for (int y = linkBox.getY(); y < linkBox.getBottom() + 4; ++y)
        bestRow = juce::jmax (bestRow, countPixelsNear (image, juce::Rectangle<int> (linkBox.getX(), y, linkBox.getWidth(), 1) + offset,
                                                        textColour, 40));
    EXPECT_GT (bestRow, linkBox.getWidth() * 2 / 3) << "an underline runs under the link " << linkBox.toString();

    // A real click on the link, through the window's peer.
    const auto centre = root.getLocalPoint (&link, link.getLocalBounds().getCentre());
    // The first event presses the left button and the second, without modifiers, releases it. The
    // link may open only once the message loop runs, hence the wait.
    sendPeerMouse (root, centre, juce::ModifierKeys::leftButtonModifier);
    sendPeerMouse (root, centre, {});
    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! shell.openedLinks.empty(); }));
    EXPECT_EQ (shell.openedLinks, std::vector<std::string> { privacyPolicy.toStdString() });
}
