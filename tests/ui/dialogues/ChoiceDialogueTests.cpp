/*
 * Runs the same checks over ErrorDialogue and ConfirmationDialog by turning the buttons of each
 * into a table of setter, button and visibility rule. The visibility and click tests walk that
 * table, while texts, markup and unusual documents are checked on each dialogue directly. The last
 * two tests show a dialogue in a window and count pixels in the captured image. The table's
 * setters hold the dialogue by reference and its buttons are plain pointers, so a dialogue must
 * outlive its table.
 */
#include "DialogueTestSupport.h"

#include <PixelProbe.h>

#include <dialogues/ConfirmationDialog.h>
#include <dialogues/ErrorDialogue.h>

#include <SvgViews/button/ButtonIds.h>
#include <SvgViews/button/SVGButton.h>
#include <SvgViews/button/SVGDynamicIcon.h>
#include <SvgViews/text/SVGHtml.h>
#include <SvgViews/text/SVGLabel.h>

// The error dialogue and the confirmation: a cancel button and two actions whose handlers decide whether
// their buttons show.
namespace
{
using dialoguetest::DialogueTest;
using dialoguetest::propertyOf;
using dialoguetest::ShownView;
namespace Ids = Tandrel::Ids;
using Setter = std::function<void (std::function<void()>)>;

/** One button of a dialogue: how to give it a handler and whether that decides its visibility. */
struct ButtonCase
{
    // Appears in failure messages and serves as the key of the click counts, so it has to be
    // unique within a dialogue.
    const char* name;
    Setter setHandler;
    // Not owned, and null when the document has no fitting child; the visibility test checks for
    // that before using it.
    Tandrel::SVGButton* button;
    // True means that an empty handler hides the button and a callable one shows it; false means
    // that the button stays visible with either.
    bool handlerDecidesVisibility;
};

// The order of the rows matters: the click test takes the row at index 2 as the second action. The
// handler is passed on by move through a lambda, because the setters are members of different
// classes and the table needs one common type for them.
std::vector<ButtonCase> buttonsOf (ErrorDialogue& e)
{
    return {
        { "error cancel", [&e] (auto h) { e.setCancelHandler (std::move (h)); }, e.getCancelButton(), false },
        { "error action 1", [&e] (auto h) { e.setAction1Handler (std::move (h)); }, e.getAction1Button(), true },
        { "error action 2", [&e] (auto h) { e.setAction2Handler (std::move (h)); }, e.getAction2Button(), true },
    };
}

// The same rows in the same order for the other dialogue, so a loop can treat both tables alike.
std::vector<ButtonCase> buttonsOf (ConfirmationDialog& c)
{
    return {
        { "confirmation cancel", [&c] (auto h) { c.setCancelHandler (std::move (h)); }, c.getCancelButton(), false },
        { "confirmation action 1", [&c] (auto h) { c.setAction1Handler (std::move (h)); }, c.getAction1Button(), true },
        { "confirmation action 2", [&c] (auto h) { c.setAction2Handler (std::move (h)); }, c.getAction2Button(), true },
    };
}

TEST_F (DialogueTest, EachChoiceButtonShowsExactlyWhenItHasAHandlerAndTheCancelButtonStays)
{
    ErrorDialogue error (context);
    ConfirmationDialog confirmation (context);
    auto cases = buttonsOf (error);
    // The rows of both dialogues go into one list of six, and both dialogues stay alive until the
    // test ends, as the copied setters still refer to them.
    for (auto& c : buttonsOf (confirmation))
        cases.push_back (c);
    for (const auto& c : cases)
    {
        ASSERT_NE (c.button, nullptr) << c.name;
        EXPECT_TRUE (c.button->isVisible()) << c.name << ": the document shows it";
        // The steps go from empty to callable and back to empty, so both directions of the switch
        // are seen. For an action the visibility runs true, false, true, false; for a cancel
        // button it is true throughout.
        c.setHandler ({});
        EXPECT_EQ (c.button->isVisible(), ! c.handlerDecidesVisibility) << c.name << " with an empty handler";
        c.setHandler ([] {});
        EXPECT_TRUE (c.button->isVisible()) << c.name << " with a callable handler";
        c.setHandler ({});
        EXPECT_EQ (c.button->isVisible(), ! c.handlerDecidesVisibility) << c.name << " with an empty handler again";
    }

    // Cancel handlers leave the visibility alone, also when it was set by hand.
    error.setAction1Visible (false);
    EXPECT_FALSE (error.getAction1Button()->isVisible());
    // The loop left this action with an empty handler and therefore hidden. The direct setter
    // shows it all the same, so the handler decides the visibility only at the moment it is set.
    error.setAction1Visible (true);
    EXPECT_TRUE (error.getAction1Button()->isVisible());
    confirmation.setAction2Visible (false);
    EXPECT_FALSE (confirmation.getAction2Button()->isVisible());
    confirmation.setAction2Visible (true);
    EXPECT_TRUE (confirmation.getAction2Button()->isVisible());
}

TEST_F (DialogueTest, AClickThroughTheWindowRunsThatButtonsHandlerOnce)
{
    ErrorDialogue error (context);
    ConfirmationDialog confirmation (context);
    // The casts give both pointers the common base type, without which the braced list would have
    // no single element type.
    for (auto* dialogue : { static_cast<KWViewControllerBase*> (&error), static_cast<KWViewControllerBase*> (&confirmation) })
    {
        // The base pointer only tells which dialogue this round is about; the table comes from the
        // concrete object, since the overloads need its real type.
        auto cases = dialogue == &error ? buttonsOf (error) : buttonsOf (confirmation);
        // The window lives for one round of the loop, so each dialogue is shown in its own and the
        // clicks cannot land in the other one.
        ShownView shown (*dialogue->getView());
        ASSERT_TRUE (shown.waitUntilShowing());
        // The handlers keep a reference to this map, which ends with the round, so no click on
        // this dialogue may follow after it. The name is copied into each handler as its own key.
        std::map<juce::String, int> calls;
        for (const auto& c : cases)
            c.setHandler ([&calls, name = juce::String (c.name)] { ++calls[name]; });
        for (const auto& c : cases)
        {
            kwtest::sendPeerClick (*c.button);
            // Reading a name that has no entry yet inserts it with 0, so the condition holds back
            // until the handler has run. Waiting after each click keeps the clicks apart.
            ASSERT_TRUE (kwtest::runMessageLoopUntil ([&] { return calls[c.name] > 0; })) << c.name;
        }
        // Late messages are run before counting, so a second call or a call of a neighbour's
        // handler would show up as a count other than 1.
        ASSERT_TRUE (kwtest::runPostedMessages());
        for (const auto& c : cases)
            EXPECT_EQ (calls[c.name], 1) << c.name;

        // A hidden action is never clicked; the handler taken back with it never runs.
        cases[2].setHandler ({});
        // The click is aimed at a button that the empty handler has just hidden. The count must
        // stay at the 1 it reached in the loop above.
        kwtest::sendPeerClick (*cases[2].button);
        ASSERT_TRUE (kwtest::runPostedMessages());
        EXPECT_EQ (calls[cases[2].name], 1) << cases[2].name;
    }
}

TEST_F (DialogueTest, TheErrorMessageTakesLinksAndTheConfirmationsLinesStandAsTheyAre)
{
    ErrorDialogue error (context);
    ConfirmationDialog confirmation (context);
    ASSERT_NE (error.getMessageView(), nullptr);
    ASSERT_NE (confirmation.getMessageView(), nullptr);

    error.setMessage ("Format\nit first", "https://example.org/drives");
    // Each line gets an anchor of its own, so a link never spans the tag between two lines. Two
    // lines therefore repeat the address twice.
    EXPECT_EQ (propertyOf (error.getMessageView(), Ids::value),
               "<html>\n<body>\n<p><a href=\"https://example.org/drives\">Format</a><p><a href=\"https://example.org/drives\">it first</a><p></body>\n</html>");
    // The message and link just set must leave no trace: an empty text has no lines, so only the
    // frame with its single opening tag remains.
    error.setMessage ("", {});
    EXPECT_EQ (propertyOf (error.getMessageView(), Ids::value), "<html>\n<body>\n<p></body>\n</html>");

    // The confirmation takes no link, and its text goes into the markup unescaped: tags, a bare
    // ampersand and an anchor written by the caller come out as they went in. Callers that pass
    // plain text must keep this in mind.
    const std::pair<juce::String, juce::String> confirmations[] = {
        { "", "<html>\n<body>\n<p></body>\n</html>" },
        { "Reset?\n\nAll files go", "<html>\n<body>\n<p>Reset?<p><p>All files go<p></body>\n</html>" },
        { "<b>bold</b> & <a href=\"x\">y</a>", "<html>\n<body>\n<p><b>bold</b> & <a href=\"x\">y</a><p></body>\n</html>" },
    };
    for (const auto& [text, markup] : confirmations)
    {
        confirmation.setMessage (text);
        EXPECT_EQ (propertyOf (confirmation.getMessageView(), Ids::value), markup) << text;
    }
}

TEST_F (DialogueTest, TheTextsReachTheChildrenOfTheirDocuments)
{
    ErrorDialogue error (context);
    EXPECT_EQ (error.getView()->getComponentID(), "ErrorDialouge");
    // Both children are used through their pointers below, so the test has to stop here if either
    // is missing.
    ASSERT_TRUE (error.getTitleLabel() != nullptr && error.getIcon() != nullptr);
    EXPECT_EQ (propertyOf (error.getIcon(), Ids::icon), "1") << "the document starts at icon 1";
    error.setIcon (0);
    EXPECT_EQ (propertyOf (error.getIcon(), Ids::icon), "0");
    error.setTitle ("Quit anyway?");
    EXPECT_EQ (error.getTitleLabel()->getText(), "Quit anyway?");
    error.setAction1Text ("MINIMISE");
    error.setAction2Text ("QUIT ANYWAY");
    // The captions are read from the button's property, not from a label; giving the two actions
    // different texts would reveal a mix-up between them.
    EXPECT_EQ (propertyOf (error.getAction1Button(), Tandrel::ButtonIds::label), "MINIMISE");
    EXPECT_EQ (propertyOf (error.getAction2Button(), Tandrel::ButtonIds::label), "QUIT ANYWAY");

    // The confirmation has the same title and action setters, but no icon is set or checked for it
    // in these tests.
    ConfirmationDialog confirmation (context);
    EXPECT_EQ (confirmation.getView()->getComponentID(), "ConfirmationDialog");
    ASSERT_NE (confirmation.getTitleLabel(), nullptr);
    confirmation.setTitle ("Reset the library?");
    EXPECT_EQ (confirmation.getTitleLabel()->getText(), "Reset the library?");
    confirmation.setAction1Text ("LATEST UPDATE");
    confirmation.setAction2Text ("ENTIRE LIBRARY");
    EXPECT_EQ (propertyOf (confirmation.getAction1Button(), Tandrel::ButtonIds::label), "LATEST UPDATE");
    EXPECT_EQ (propertyOf (confirmation.getAction2Button(), Tandrel::ButtonIds::label), "ENTIRE LIBRARY");
}

// Covers both ways of having no usable child: in the first document two IDs belong to another
// class and the others are absent, while the second contains nothing but a rectangle.
TEST (ChoiceDialogueDocuments, ChildrenMissingOrOfAnotherClassAreNullAndTheirSettersDoNothing)
{
    // The cancel button is a label, the first action rich text, the rest is missing.
    dialoguetest::OneDocumentContext fixture (R"(<svg id="ErrorDialouge::class:Generic" xmlns="http://www.w3.org/2000/svg" width="300" height="200" viewBox="0 0 300 200">
  <g id="CancelButton::genre:Label"><g id="text"><rect x="10" y="10" width="200" height="30" fill="none"/><text x="10" y="30" font-family="ProximaNova-Regular" font-size="16" fill="#ffffff">X</text></g></g>
  <g id="ActionButton1::genre:Html"><g id="text"><rect x="10" y="100" width="200" height="30" fill="none"/><text x="10" y="120" font-family="ProximaNova-Regular" font-size="16" fill="#ffffff">A</text></g></g>
</svg>)");
    ErrorDialogue error (fixture.context);
    ASSERT_NE (error.getView(), nullptr);
    EXPECT_EQ (error.getTitleLabel(), nullptr);
    EXPECT_EQ (error.getMessageView(), nullptr);
    EXPECT_EQ (error.getIcon(), nullptr);
    EXPECT_EQ (error.getCancelButton(), nullptr);
    EXPECT_EQ (error.getAction1Button(), nullptr);
    EXPECT_EQ (error.getAction2Button(), nullptr);
    // Each setter now meets a null child and has to return without touching anything; using the
    // pointer would end the whole test run here.
    error.setTitle ("t");
    error.setMessage ("m", "https://example.org");
    error.setIcon (0);
    error.setAction1Text ("x");
    error.setAction2Text ("x");
    error.setCancelHandler ([] {});
    error.setAction1Handler ([] {});
    error.setAction2Handler ([] {});
    error.setAction1Visible (false);
    error.setAction2Visible (true);
    EXPECT_TRUE (error.getPropertyHandlers().empty());
    auto* notAButton = error.getView()->findChildWithID ("ActionButton1");
    ASSERT_NE (notAButton, nullptr);
    // setAction1Visible (false) was called above, yet the component with that ID is still visible.
    // The setter therefore goes by the typed child and not by whatever carries the ID.
    EXPECT_TRUE (notAButton->isVisible()) << "the rich text of that name is left alone";

    dialoguetest::OneDocumentContext empty (R"(<svg id="ConfirmationDialog::class:Generic" xmlns="http://www.w3.org/2000/svg" width="300" height="200" viewBox="0 0 300 200"><rect x="0" y="0" width="300" height="200" fill="#000000"/></svg>)");
    ConfirmationDialog confirmation (empty.context);
    EXPECT_TRUE (confirmation.getTitleLabel() == nullptr && confirmation.getMessageView() == nullptr && confirmation.getCancelButton() == nullptr
                 && confirmation.getAction1Button() == nullptr && confirmation.getAction2Button() == nullptr);
    confirmation.setTitle ("t");
    confirmation.setMessage ("m");
    confirmation.setAction1Text ("a");
    confirmation.setAction2Text ("b");
    confirmation.setCancelHandler ([] {});
    confirmation.setAction1Handler ([] {});
    // One action gets a callable handler and the other an empty one, so both the showing and the
    // hiding path run without a button.
    confirmation.setAction2Handler ({});
    confirmation.setAction2Visible (false);
    EXPECT_TRUE (confirmation.getPropertyHandlers().empty());
}

/** The dialogue's box colour, which shows where a hidden button sits. */
const juce::Colour boxColour (0xff1c2527);

// Draws the state with one choice: the first action has a handler and shows, the second has an
// empty one and is hidden. Both are set before the window opens, so the capture sees the final
// state.
TEST_F (DialogueTest, TheErrorDialogueWithOneActionIsDrawnInAWindow)
{
    ErrorDialogue error (context);
    error.setTitle ("A download is in progress");
    error.setMessage ("Quitting now stops it.\nMinimise the app so it can continue.", {});
    error.setIcon (0);
    error.setAction1Text ("USE ANYWAY");
    error.setAction1Handler ([] {});
    error.setAction2Handler ({});
    error.setCancelHandler ([] {});
    ShownView shown (*error.getView());
    ASSERT_TRUE (shown.waitUntilShowing());

    const auto title = shown.areaOf (*error.getTitleLabel());
    const auto action1 = shown.areaOf (*error.getAction1Button());
    // A hidden component keeps its bounds, so its area can still be measured and searched for
    // leftovers.
    const auto hidden = shown.areaOf (*error.getAction2Button());
    const auto icon = shown.areaOf (*error.getIcon());
    // Only the title and the shown action decide when the picture is ready; the hidden area, the
    // icon and the cross are checked once on the captured image.
    const auto drawn = [&] (const juce::Image& image) {
        return kwtest::countPixelsBrighterThan (image, title) >= 40
               && kwtest::countPixelsNear (image, action1, juce::Colour (0xff2f8fd8), 24) > action1.getWidth() * 10;
    };
    const auto image = shown.capture ("ErrorDialogue.png", drawn);
    ASSERT_TRUE (image.isValid());
    EXPECT_GE (kwtest::countPixelsBrighterThan (image, title), 40) << "the title's text";
    EXPECT_GT (kwtest::countPixelsNear (image, action1, juce::Colour (0xff2f8fd8), 24), action1.getWidth() * 10) << "the shown action";
    // Every pixel of the area has to match: a button of 100 by 30 needs all 3000. The tolerance is
    // 6 instead of the 24 used for the other colours, so even a faint remainder of the button
    // would count against it.
    EXPECT_EQ (kwtest::countPixelsNear (image, hidden, boxColour, 6), hidden.getWidth() * hidden.getHeight())
        << "only the box where the hidden action sits";
    // Icon 0 is looked for in amber here but in white on the alert, so the expected colour belongs
    // to the dialogue's document and not to the number.
    EXPECT_GE (kwtest::countPixelsNear (image, icon, juce::Colour (0xfff0a030), 24), 200) << "the amber warning triangle";
    EXPECT_GE (kwtest::countPixelsBrighterThan (image, shown.areaOf (*error.getCancelButton())), 10) << "the cancel cross";
}

TEST_F (DialogueTest, TheConfirmationIsDrawnInAWindow)
{
    ConfirmationDialog confirmation (context);
    confirmation.setTitle ("Reset the library?");
    confirmation.setMessage ("Choose what to reset.");
    confirmation.setAction1Text ("LATEST UPDATE");
    confirmation.setAction2Text ("ENTIRE LIBRARY");
    // Both actions need a callable handler here to be sure of showing. The cancel button gets
    // none, as its visibility does not depend on one.
    confirmation.setAction1Handler ([] {});
    confirmation.setAction2Handler ([] {});
    ShownView shown (*confirmation.getView());
    ASSERT_TRUE (shown.waitUntilShowing());

    const auto title = shown.areaOf (*confirmation.getTitleLabel());
    const auto message = shown.areaOf (*confirmation.getMessageView());
    const auto action2 = shown.areaOf (*confirmation.getAction2Button());
    // The second action is recognised by bright pixels and not by a blue face, because an outline
    // and a caption are all it is expected to draw. The message needs 20 bright pixels, half of
    // what the title needs.
    const auto drawn = [&] (const juce::Image& image) {
        return kwtest::countPixelsBrighterThan (image, title) >= 40 && kwtest::countPixelsBrighterThan (image, message) >= 20
               && kwtest::countPixelsBrighterThan (image, action2) >= 40;
    };
    const auto image = shown.capture ("ConfirmationDialog.png", drawn);
    ASSERT_TRUE (image.isValid());
    // These repeat the limits of the predicate one at a time, so a failure tells which part was
    // not drawn.
    EXPECT_GE (kwtest::countPixelsBrighterThan (image, title), 40) << "the title's text";
    EXPECT_GE (kwtest::countPixelsBrighterThan (image, message), 20) << "the message's text";
    EXPECT_GE (kwtest::countPixelsBrighterThan (image, action2), 40) << "the second choice's outline and caption";
}
} // namespace
