#include <MessagePump.h>
#include <PixelProbe.h>
#include <ServerPointer.h>
#include <SvgViewFixture.h>
#include <WindowScreenshot.h>

#include <SvgViews/button/SVGComboBox.h>
#include <SvgViews/core/PropertyIds.h>
#include <SvgViews/core/SVGBaseComponent.h>
#include <SvgViews/media/SVGCodeEditor.h>
#include <SvgViews/media/SVGImageView.h>
#include <SvgViews/text/SVGHtml.h>

#include <platform/fakes/FakeShell.h>

#include <gtest/gtest.h>

namespace Ids = Tandrel::Ids;
using Tandrel::SVGButton;
using Tandrel::SVGComboBox;
using Tandrel::SVGHtml;

namespace
{
/** The fixture page TestMediaView inside a page base of a real window on the X server; the pointer arrives
    through the window's peer as the X server's events do. */
struct MediaWindowTest : kwtest::SvgViewFixture
{
    MediaWindowTest()
    {
        window.setUsingNativeTitleBar (false);
        window.setTopLeftPosition (40, 40);
    }

    ~MediaWindowTest() override
    {
        window.clearContentComponent();
        while (! components.empty())
            components.pop_back();
    }

    void show()
    {
        auto& view = build ("TestMediaView");
        host.setSize (view.getWidth(), view.getHeight());
        host.addAndMakeVisible (view);
        window.setContentNonOwned (&host, true);
        window.setVisible (true);
        ASSERT_TRUE (kwtest::runMessageLoopUntil ([&] { return window.isShowing() && window.getPeer() != nullptr; }));
        tree->attach (host);
    }

    void pointer (juce::Point<int> screenPoint, juce::ModifierKeys mods)
    {
        auto* peer = window.getPeer();
        ASSERT_NE (peer, nullptr);
        // JUCE asks the X server where the pointer is to decide whether a release is over a button: the
        // pointer is moved there first, and the event goes only once the server reports it there.
        juce::Desktop::setMousePosition (screenPoint);
        // The server answers a move with a motion event (no button held); JUCE must have taken it before the
        // event below, or it would release a press made after it.
        ASSERT_TRUE (kwtest::runMessageLoopUntil ([&] {
            return juce::Desktop::getInstance().getMainMouseSource().getScreenPosition().roundToInt() == screenPoint;
        }));
        // The peer orders clicks by time: each event must come after the one before.
        static juce::int64 last = 0;
        last = juce::jmax (last + 1, juce::Time::currentTimeMillis());
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, peer->globalToLocal (screenPoint.toFloat()),
                                mods, juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, last);
    }

    void click (juce::Component& component)
    {
        const auto centre = component.getScreenBounds().getCentre();
        pointer (centre, {});
        pointer (centre, juce::ModifierKeys::leftButtonModifier);
        pointer (centre, {});
    }

    SVGComboBox& combo (const juce::String& name)
    {
        auto* c = dynamic_cast<SVGComboBox*> (componentAt ("/TestMediaView/" + name));
        if (c == nullptr)
            throw std::runtime_error ("no combo box " + name.toStdString());
        return *c;
    }

    SVGHtml& html (const juce::String& name)
    {
        auto* h = dynamic_cast<SVGHtml*> (componentAt ("/TestMediaView/" + name));
        if (h == nullptr)
            throw std::runtime_error ("no rich text view " + name.toStdString());
        return *h;
    }

    /** Waits until every delayed close started so far has run: a delayed function started now with a
        longer delay runs after them. */
    static void pumpPast (int milliseconds)
    {
        bool done = false;
        new Tandrel::SVGManager::DelayedLambda ([&done] { done = true; }, milliseconds);
        ASSERT_TRUE (kwtest::runMessageLoopUntil ([&] { return done; }));
    }

    Tandrel::SVGBaseComponent host;
    juce::DocumentWindow window { "Kestrow media test", juce::Colours::black, 0 };
};

TEST_F (MediaWindowTest, ChoosingWithThePointerAndTheHeldMouse)
{
    show();
    auto& left = combo ("sortLeft");
    click (*left.getSelectedItemButton());
    ASSERT_TRUE (kwtest::runMessageLoopUntil ([&] { return left.isPopupVisible(); }));
    click (*left.getItemButtons()[2]);
    ASSERT_TRUE (kwtest::runMessageLoopUntil ([&] { return ! left.isPopupVisible(); }));
    EXPECT_EQ (left.propertyTree["selectedItem"].toString(), "three");
    EXPECT_EQ (left.propertyTree["selectedIndex"], juce::var (2));

    // Items that click on the press: held past the delay, the release decides. The held presses are the X
    // server's own: a press sent to the peer is unknown to the server, whose next pointer event would
    // release it while the delay runs.
    kwtest::ServerPointer server;
    ASSERT_TRUE (server.isAvailable()) << "the X server has no XTest extension";
    auto& low = combo ("sortLow");
    click (*low.getSelectedItemButton());
    ASSERT_TRUE (kwtest::runMessageLoopUntil ([&] { return low.isPopupVisible(); }));
    // Near the bottom the list is moved up to end at the page's bottom.
    EXPECT_EQ (low.getList().getBottom(), host.getHeight());
    auto& one = *low.getItemButtons()[0];
    server.moveTo (one.getScreenBounds().getCentre());
    ASSERT_TRUE (kwtest::runMessageLoopUntil ([&] { return one.isMouseOver(); }));
    server.leftButton (true);
    ASSERT_TRUE (kwtest::runMessageLoopUntil ([&] { return one.isMouseButtonDown(); }));
    pumpPast (200);
    EXPECT_TRUE (low.isPopupVisible());
    server.leftButton (false);
    ASSERT_TRUE (kwtest::runMessageLoopUntil ([&] { return ! low.isPopupVisible(); }));
    EXPECT_EQ (low.propertyTree["selectedItem"].toString(), "one");

    click (*low.getSelectedItemButton());
    ASSERT_TRUE (kwtest::runMessageLoopUntil ([&] { return low.isPopupVisible(); }));
    auto& three = *low.getItemButtons()[2];
    server.moveTo (three.getScreenBounds().getCentre());
    ASSERT_TRUE (kwtest::runMessageLoopUntil ([&] { return three.isMouseOver(); }));
    server.leftButton (true);
    ASSERT_TRUE (kwtest::runMessageLoopUntil ([&] { return three.isMouseButtonDown(); }));
    pumpPast (200);
    EXPECT_TRUE (low.isPopupVisible());
    // Dragged away and released there: no choice, the selected item is toggled again.
    server.moveTo (low.getList().getScreenBounds().getTopRight() + juce::Point<int> (100, -50));
    ASSERT_TRUE (kwtest::runMessageLoopUntil ([&] { return ! three.isMouseOver(); }));
    server.leftButton (false);
    ASSERT_TRUE (kwtest::runMessageLoopUntil ([&] { return ! three.isMouseButtonDown() && ! three.getToggleState(); }));
    EXPECT_TRUE (low.getItemButtons()[0]->getToggleState());
    EXPECT_TRUE (low.isPopupVisible());
    EXPECT_EQ (low.propertyTree["selectedItem"].toString(), "one");
}

TEST_F (MediaWindowTest, TheComboBoxAnswersAccessibilityOnTheDesktop)
{
    show();
    auto& left = combo ("sortLeft");
    left.setTitle ("Sort");
    auto* handler = left.getAccessibilityHandler();
    ASSERT_NE (handler, nullptr);
    EXPECT_EQ (handler->getRole(), juce::AccessibilityRole::comboBox);
    EXPECT_EQ (handler->getTitle(), "Sort selected two");
    EXPECT_TRUE (handler->getCurrentState().isCollapsed());
    ASSERT_TRUE (handler->getActions().invoke (juce::AccessibilityActionType::showMenu));
    EXPECT_TRUE (left.isPopupVisible());
    EXPECT_TRUE (handler->getCurrentState().isExpanded());
}

TEST_F (MediaWindowTest, LinksReachTheShellAndTheScreenshotShowsTheListThePictureAndTheOutput)
{
    show();
    plat::fakes::FakeShell shell;
    auto& message = html ("message");
    message.setShell (shell);
    message.propertyTree.setProperty (
        Ids::value, R"(<html><body><p>Your library is ready.<br/>Read <a href="https://example.org/notes">the notes</a> first.</body></html>)",
        nullptr);
    html ("plain").propertyTree.setProperty (Ids::value, "<html><body><p>Centred text<br/>without links</body></html>", nullptr);
    ASSERT_EQ (message.getNumLinkButtons(), 1);
    auto& link = *message.getLinkButton (0);
    click (link);
    ASSERT_TRUE (kwtest::runMessageLoopUntil ([&] { return ! shell.openedLinks.empty(); }));
    EXPECT_EQ (shell.openedLinks, std::vector<std::string> { "https://example.org/notes" });

    // The hidden combo box, shown, opens a full list; the right one's list ends at its right edge.
    auto& hidden = combo ("sortHidden");
    EXPECT_FALSE (hidden.isVisible());
    hidden.propertyTree.setProperty (Ids::visible, true, nullptr);
    click (*hidden.getSelectedItemButton());
    ASSERT_TRUE (kwtest::runMessageLoopUntil ([&] { return hidden.isPopupVisible(); }));
    EXPECT_EQ (hidden.getList().getNumCells(), 3);
    // A click beside the list closes it without a choice.
    click (*hidden.getSelectedItemButton());
    ASSERT_TRUE (kwtest::runMessageLoopUntil ([&] { return hidden.isPopupVisible(); }));
    const auto beside = host.getScreenPosition() + juce::Point<int> (300, 300);
    pointer (beside, {});
    pointer (beside, juce::ModifierKeys::leftButtonModifier);
    pointer (beside, {});
    ASSERT_TRUE (kwtest::runMessageLoopUntil ([&] { return ! hidden.isPopupVisible(); }));
    EXPECT_EQ (hidden.propertyTree["selectedItem"].toString(), "two");

    auto& right = combo ("sortRight");
    click (*right.getSelectedItemButton());
    ASSERT_TRUE (kwtest::runMessageLoopUntil ([&] { return right.isPopupVisible(); }));
    EXPECT_EQ (right.getList().getRight(), right.getRight());

    // The picture (TestImage.png at twice its size) and program output in the code editor.
    auto* picture = dynamic_cast<Tandrel::SVGImageView*> (componentAt ("/TestMediaView/picture"));
    auto* output = dynamic_cast<Tandrel::SVGCodeEditor*> (componentAt ("/TestMediaView/output"));
    ASSERT_NE (picture, nullptr);
    ASSERT_NE (output, nullptr);
    juce::String log;
    for (int i = 1; i <= 40; ++i)
        log << "step " << i << ": unpacked " << i * 12 << " files\n";
    output->setText (log);
    output->appendText ("done");
    output->scrollToEnd();

    const auto offset = host.getScreenPosition() - window.getScreenPosition();
    const auto pictureBounds = picture->getBounds() + offset;
    const auto list = right.getList().getBounds() + offset;
    const auto selected = right.getItemButtons()[1]->getBoundsInParent();
    const auto underline = link.getBounds() + message.getPosition() + offset;
    auto probes = [&] (const juce::Image& image)
    {
        // An item off (#303030; the first lies under the pointer), the selected item on (#2f8fd8), the frame
        // (#808080), the link's underline in the body colour, and the page background beside the list.
        const auto itemOff = list.getPosition() + juce::Point<int> (6 + 10, 6 + 2 * 24 + 5);
        const auto itemOn = list.getPosition() + juce::Point<int> (6 + 10, 6 + selected.getY() + 5);
        const auto quarter = [&] (int column, int row, juce::Colour colour) {
            return kwtest::pixelNear (image, pictureBounds.getX() + pictureBounds.getWidth() * (1 + 2 * column) / 4,
                                      pictureBounds.getY() + pictureBounds.getHeight() * (1 + 2 * row) / 4, colour);
        };
        return quarter (0, 0, juce::Colour (0xffe03020)) && quarter (1, 0, juce::Colour (0xff20a040))
               && quarter (0, 1, juce::Colour (0xff2050e0)) && quarter (1, 1, juce::Colour (0xfff0c020))
               && kwtest::pixelNear (image, itemOff.x, itemOff.y, juce::Colour (0xff303030))
               && kwtest::pixelNear (image, itemOn.x, itemOn.y, juce::Colour (0xff2f8fd8))
               && kwtest::pixelNear (image, list.getX() + 2, list.getY() + 2, juce::Colour (0xff808080))
               && kwtest::pixelNear (image, list.getX() - 20, list.getBottom() + 20, juce::Colour (0xff101820))
               && kwtest::countPixelsNear (image, { underline.getX(), underline.getBottom() + 2, underline.getWidth(), 1 },
                                           juce::Colour (0xffff8000), 16)
                      > underline.getWidth() / 2;
    };
    const auto png = juce::File (KW_TEST_OUTPUT_DIR).getChildFile ("TestMediaView.png");
    juce::String error;
    const auto screenshot = kwtest::captureWindow (window, png, probes, error);
    ASSERT_TRUE (screenshot.isValid()) << error.toStdString();
    EXPECT_TRUE (probes (screenshot)) << "see " << png.getFullPathName() << " list " << list.toString()
                                   << " underline " << underline.toString() << " item " << selected.toString()
                                   << " picture " << pictureBounds.toString();
}
} // namespace
