/*
 * Drives an AlertDialogue through its setters and checks what arrives in its child views: the
 * message markup, the icon number, the texts and the click handler. Most tests build the alert
 * from the fixture's context, while the test of unusual documents hands it an inline SVG of its
 * own. Tests that click or draw first put the view into a ShownView and wait until it shows,
 * because peer clicks and captures go through a real window.
 */
#include "DialogueTestSupport.h"

#include <PixelProbe.h>

#include <dialogues/AlertDialogue.h>

#include <SvgViews/button/ButtonIds.h>
#include <SvgViews/button/SVGButton.h>
#include <SvgViews/button/SVGDynamicIcon.h>
#include <SvgViews/text/SVGHtml.h>
#include <SvgViews/text/SVGLabel.h>

namespace
{
using dialoguetest::DialogueTest;
using dialoguetest::propertyOf;
using dialoguetest::ShownView;
namespace Ids = Tandrel::Ids;

// setMessage puts one opening tag in front and one after each line, so "a\n\nb" becomes a, an
// empty line and b with a tag behind each, and two tags meet in the middle. Empty text counts as
// no line at all and leaves the opening tag alone, whereas "end\n" counts as two lines, the second
// one empty.
TEST_F (DialogueTest, TheAlertsMessageIsFramedLineByLine)
{
    struct Case
    {
        const char* name;
        juce::String text;
        juce::String link;
        juce::String markup;
    };
    const Case cases[] = {
        { "empty text", "", "", "<html>\n<body>\n<p></body>\n</html>" },
        { "two lines", "Hello\nWorld", "", "<html>\n<body>\n<p>Hello<p>World<p></body>\n</html>" },
        { "an empty middle line", "a\n\nb", "", "<html>\n<body>\n<p>a<p><p>b<p></body>\n</html>" },
        { "a trailing line break", "end\n", "", "<html>\n<body>\n<p>end<p><p></body>\n</html>" },
        { "a link wraps each line", "x\ny", "https://example.org/help",
          "<html>\n<body>\n<p><a href=\"https://example.org/help\">x</a><p><a href=\"https://example.org/help\">y</a><p></body>\n</html>" },
        { "markup of the table stays", "Line one<br>next", "", "<html>\n<body>\n<p>Line one<br>next<p></body>\n</html>" },
    };
    AlertDialogue alert (context);
    ASSERT_NE (alert.getMessageView(), nullptr);
    // One alert takes all the cases in turn, so each call has to replace the whole value. The last
    // case comes right after the one with a link and passes an empty link, which also shows that
    // the earlier link does not stick.
    for (const auto& c : cases)
    {
        alert.setMessage (c.text, c.link);
        EXPECT_EQ (propertyOf (alert.getMessageView(), Ids::value), c.markup) << c.name;
    }
}

TEST_F (DialogueTest, TheAlertsSettersReachTheChildrenOfItsDocument)
{
    AlertDialogue alert (context);
    ASSERT_NE (alert.getView(), nullptr);
    // The root's ID is spelled differently from the class name, and the inline document in this
    // file uses the same spelling. The comparison is exact, so changing the ID in the document
    // breaks this line.
    EXPECT_EQ (alert.getView()->getComponentID(), "AlertDialouge");
    ASSERT_NE (alert.getTitleLabel(), nullptr);
    ASSERT_NE (alert.getMessageView(), nullptr);
    ASSERT_NE (alert.getIcon(), nullptr);
    ASSERT_NE (alert.getActionButton(), nullptr);

    EXPECT_EQ (propertyOf (alert.getIcon(), Ids::icon), "1") << "the document starts at the information icon";
    // Kept only to be compared after the icon changes; it is not dereferenced, so it does not
    // matter whether the old icon still exists by then.
    const auto* information = alert.getIcon()->getIcon();
    alert.setIcon (0);
    EXPECT_EQ (propertyOf (alert.getIcon(), Ids::icon), "0");
    // The property shows that the number reached the child, and the different pointer shows that
    // the child really switched its drawing.
    EXPECT_NE (alert.getIcon()->getIcon(), information);

    alert.setTitle ("Something went wrong");
    EXPECT_EQ (alert.getTitleLabel()->getText(), "Something went wrong");
    alert.setActionButtonText ("TRY AGAIN");
    EXPECT_EQ (propertyOf (alert.getActionButton(), Tandrel::ButtonIds::label), "TRY AGAIN");
}

TEST_F (DialogueTest, TheAlertsButtonRunsTheLatestHandlerOnceAndStaysVisible)
{
    AlertDialogue alert (context);
    auto* button = alert.getActionButton();
    ASSERT_NE (button, nullptr);
    // The clicks below are sent through the window's peer, so the view has to be showing before
    // the first one.
    ShownView shown (*alert.getView());
    ASSERT_TRUE (shown.waitUntilShowing());

    int first = 0, second = 0;
    alert.setActionHandler ([&] { ++first; });
    kwtest::sendPeerClick (*button);
    // Waiting for the count before the handler is swapped ties the first click to the first
    // handler. Otherwise the click could still be pending and run the second one.
    ASSERT_TRUE (kwtest::runMessageLoopUntil ([&] { return first == 1; }));

    alert.setActionHandler ([&] { ++second; });
    EXPECT_TRUE (button->isVisible());
    kwtest::sendPeerClick (*button);
    ASSERT_TRUE (kwtest::runMessageLoopUntil ([&] { return second == 1; }));
    // The wait above ends as soon as the count reaches 1. Running what is still posted gives a
    // doubled call the chance to raise it to 2 before the checks.
    ASSERT_TRUE (kwtest::runPostedMessages());
    EXPECT_EQ (first, 1) << "the replaced handler never runs again";
    EXPECT_EQ (second, 1) << "one click, one call";

    // An empty handler takes the earlier one back; the button stays.
    alert.setActionHandler ({});
    EXPECT_TRUE (button->isVisible());
    kwtest::sendPeerClick (*button);
    // Nothing is expected to happen here, so there is no condition to wait for. The queue is run
    // and the count must still be 1 from the earlier click.
    ASSERT_TRUE (kwtest::runPostedMessages());
    EXPECT_EQ (second, 1);
    EXPECT_TRUE (alert.getPropertyHandlers().empty());
}

// The getters match on ID and class together: three of the children exist under the right IDs but
// are built as another class, so they come back as null just like the missing icon.
TEST (AlertDialogueDocument, ChildrenMissingOrOfAnotherClassAreNullAndTheirSettersDoNothing)
{
    // The title is rich text, the message a label, the button a label, and there is no icon.
    dialoguetest::OneDocumentContext fixture (R"(<svg id="AlertDialouge::class:Generic" xmlns="http://www.w3.org/2000/svg" width="300" height="200" viewBox="0 0 300 200">
  <g id="TitleLabel::genre:Html"><g id="text"><rect x="10" y="10" width="200" height="30" fill="none"/><text x="10" y="30" font-family="ProximaNova-Regular" font-size="16" fill="#ffffff">T</text></g></g>
  <g id="SubTitleLabel::genre:Label"><g id="text"><rect x="10" y="50" width="200" height="30" fill="none"/><text x="10" y="70" font-family="ProximaNova-Regular" font-size="16" fill="#ffffff">M</text></g></g>
  <g id="ActionButton::genre:Label"><g id="text"><rect x="10" y="100" width="200" height="30" fill="none"/><text x="10" y="120" font-family="ProximaNova-Regular" font-size="16" fill="#ffffff">B</text></g></g>
</svg>)");
    AlertDialogue alert (fixture.context);
    ASSERT_NE (alert.getView(), nullptr);
    EXPECT_EQ (alert.getTitleLabel(), nullptr);
    EXPECT_EQ (alert.getMessageView(), nullptr);
    EXPECT_EQ (alert.getIcon(), nullptr);
    EXPECT_EQ (alert.getActionButton(), nullptr);

    alert.setTitle ("Title");
    alert.setMessage ("Message", "https://example.org");
    alert.setIcon (0);
    alert.setActionButtonText ("OK");
    alert.setActionHandler ([] {});
    EXPECT_TRUE (alert.getPropertyHandlers().empty());
    // The lookup by ID alone still finds the rich text that getTitleLabel refused, which makes it
    // possible to see that setTitle wrote nothing into it.
    auto* title = alert.getView()->findChildWithID ("TitleLabel");
    ASSERT_NE (title, nullptr);
    EXPECT_EQ (propertyOf (title, Ids::value), "") << "the rich text of another name is left alone";
}

TEST_F (DialogueTest, TheAlertIsDrawnInAWindow)
{
    AlertDialogue alert (context);
    alert.setTitle ("Connection lost");
    alert.setMessage ("The server did not answer.\nPlease try again later.", {});
    alert.setIcon (0);
    alert.setActionButtonText ("QUIT");
    ShownView shown (*alert.getView());
    ASSERT_TRUE (shown.waitUntilShowing());

    // The areas are taken once the window is showing, and they must come before the predicate,
    // which captures them by reference.
    const auto title = shown.areaOf (*alert.getTitleLabel());
    const auto message = shown.areaOf (*alert.getMessageView());
    const auto icon = shown.areaOf (*alert.getIcon());
    const auto button = shown.areaOf (*alert.getActionButton());
    const juce::Colour buttonBlue (0xff2f8fd8);
    // The capture uses this to tell a finished picture from an early one. The button's limit grows
    // with its width: one 120 pixels wide needs more than 1200 blue pixels. The same limits are
    // checked again below, one by one, so that a failure names the part that is missing.
    const auto drawn = [&] (const juce::Image& image) {
        return kwtest::countPixelsBrighterThan (image, title) >= 40 && kwtest::countPixelsBrighterThan (image, message) >= 40
               && kwtest::countPixelsNear (image, button, buttonBlue, 24) > button.getWidth() * 10;
    };
    const auto image = shown.capture ("AlertDialogue.png", drawn);
    ASSERT_TRUE (image.isValid());
    EXPECT_GE (kwtest::countPixelsBrighterThan (image, title), 40) << "the title's text";
    EXPECT_GE (kwtest::countPixelsBrighterThan (image, message), 40) << "the message's text";
    EXPECT_GT (kwtest::countPixelsNear (image, button, buttonBlue, 24), button.getWidth() * 10) << "the button";
    EXPECT_GE (kwtest::countPixelsNear (image, icon, juce::Colours::white, 24), 200) << "the warning triangle";
    // Below the box the page shows through the dimmed backdrop: the window's black.
    EXPECT_TRUE (kwtest::pixelNear (image, 20, image.getHeight() - 20, juce::Colours::black, 24));
}
} // namespace
