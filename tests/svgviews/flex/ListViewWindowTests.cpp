#include <MessagePump.h>
#include <PixelProbe.h>
#include <SvgCommandRecorder.h>
#include <SvgViewFixture.h>
#include <SyntheticMouse.h>
#include <WindowScreenshot.h>

#include <SvgViews/button/ButtonIds.h>
#include <SvgViews/core/PropertyIds.h>
#include <SvgViews/flex/FlexIds.h>
#include <SvgViews/flex/SVGCachedFlexBox.h>
#include <SvgViews/flex/SVGDragAndDropFlexBox.h>
#include <SvgViews/flex/SVGListBox.h>
#include <SvgViews/flex/SVGPageSwitcher.h>
#include <SvgViews/layout/SVGDynamicGenre.h>

#include <gtest/gtest.h>

namespace Ids = Tandrel::Ids;
namespace FlexIds = Tandrel::FlexIds;

namespace
{
/** The fixture view TestListView in a real window; pointer and wheel go through the window's peer. */
struct ListViewWindowTest : kwtest::SvgViewFixture
{
    ListViewWindowTest()
    {
        window.setUsingNativeTitleBar (false);
        window.setTopLeftPosition (40, 40);
    }

    ~ListViewWindowTest() override
    {
        window.clearContentComponent();
        while (! components.empty())
            components.pop_back();
    }

    juce::Component& show()
    {
        view = &build ("TestListView");
        window.setContentNonOwned (view, true);
        window.setVisible (true);
        if (! kwtest::runMessageLoopUntil ([&] { return window.isShowing() && window.getPeer() != nullptr; }))
            throw std::runtime_error ("the window did not show");
        tree->attach (*view);
        return *view;
    }

    template <typename Control>
    Control& part (const juce::String& id)
    {
        auto* found = dynamic_cast<Control*> (view->findChildWithID (id));
        if (found == nullptr)
            throw std::runtime_error ("no such part: " + id.toStdString());
        return *found;
    }

    void click (juce::Component& c)
    {
        const auto centre = c.getLocalBounds().getCentre();
        kwtest::sendPeerMouse (c, centre, {});
        kwtest::sendPeerMouse (c, centre, juce::ModifierKeys::leftButtonModifier);
        kwtest::sendPeerMouse (c, centre, {});
    }

    static juce::Array<juce::var> testRows (int count)
    {
        juce::Array<juce::var> rows;
        for (int i = 0; i < count; ++i)
            rows.add (juce::JSON::parse (R"({"genre": "TestRow"})"));
        return rows;
    }

    juce::String selectedDot() { return stateAt ("/TestListView/dots/pageGroup")[Ids::selectedURL].toString(); }

    juce::DocumentWindow window { "Kestrow list test", juce::Colours::black, 0 };
    juce::Component* view = nullptr;
};

TEST_F (ListViewWindowTest, TheListsOfAViewWorkInAWindow)
{
    kwtest::SvgCommandRecorder page (*tree, { "rearrange" });
    show();

    // The grid wraps after three cells; the list is one column; the cached list made its rows.
    auto& grid = part<Tandrel::SVGFlexBox> ("grid");
    ASSERT_EQ (grid.getNumCells(), 6);
    EXPECT_EQ (grid.getCell (3)->getPosition(), juce::Point<int> (0, 46));
    auto& list = part<Tandrel::SVGListBox> ("framed");
    ASSERT_EQ (list.getNumCells(), 4);
    EXPECT_EQ (list.getCell (1)->getPosition(), juce::Point<int> (0, 52));
    auto& cached = part<Tandrel::SVGCachedFlexBox> ("cached");
    EXPECT_EQ (static_cast<int> (cached.propertyTree[FlexIds::cellCount]), 3);
    EXPECT_EQ (cached.getNumCells(), 3);

    // The paged row's count reaches its dots; "next" moves the selected dot and wraps.
    auto& dots = part<Tandrel::SVGPageSwitcher> ("dots");
    ASSERT_TRUE (kwtest::runMessageLoopUntil ([&] { return dots.getNumCells() == 3; }));
    EXPECT_EQ (selectedDot(), "/TestListView/dots/0");
    auto& next = part<juce::Component> ("next");
    for (const auto* expected : { "/TestListView/dots/1", "/TestListView/dots/2", "/TestListView/dots/0" })
    {
        click (next);
        ASSERT_TRUE (kwtest::runMessageLoopUntil ([&] { return selectedDot() == expected; })) << selectedDot();
    }
    EXPECT_TRUE (dynamic_cast<juce::Button&> (*dots.getCell (0)).getToggleState());
    EXPECT_FALSE (dynamic_cast<juce::Button&> (*dots.getCell (2)).getToggleState());

    // The swapping area shows its cell centred, scaled to the area's height.
    auto& area = part<Tandrel::SVGDynamicGenre> ("area");
    ASSERT_NE (area.getCurrentControl(), nullptr);
    EXPECT_EQ (area.getCurrentControl()->getBoundsInParent().getHeight(), 110);
    EXPECT_NEAR (area.getCurrentControl()->getBoundsInParent().getCentreX(), 100, 1);

    // The cached list, given many rows, makes the rows below as the wheel scrolls it.
    const auto rows = testRows (40);
    cached.setCellData (rows);
    const auto madeAtFirst = cached.getNumCells();
    EXPECT_LT (madeAtFirst, 40);
    for (int turn = 0; turn < 40 && cached.getViewport().getViewPositionY() < 900; ++turn)
    {
        kwtest::sendPeerWheel (cached, { 100, 70 }, -1.0f);
        kwtest::runMessageLoopUntil ([&] { return cached.getViewport().getViewPositionY() > 0; });
    }
    EXPECT_GE (cached.getViewport().getViewPositionY(), 900);
    EXPECT_GT (cached.getNumCells(), madeAtFirst);
    EXPECT_NE (cached.getHolder().findChildWithID ("20"), nullptr);

    // Cell 1 of the row dragged by its grip on to the right half of cell 3: the line shows after cell 3.
    auto& drag = part<Tandrel::SVGDragAndDropFlexBox> ("drag");
    auto& holder = drag.getHolder();
    ASSERT_EQ (drag.getCell (3)->getBounds(), juce::Rectangle<int> (198, 0, 60, 40));
    const auto start = drag.getCell (1)->getPosition() + juce::Point<int> (7, 20);
    const juce::Point<int> target (245, 20);
    kwtest::sendPeerMouse (holder, start, {});
    kwtest::sendPeerMouse (holder, start, juce::ModifierKeys::leftButtonModifier);
    for (int step = 1; step <= 10; ++step)
        kwtest::sendPeerMouse (holder, start + (target - start) * step / 10, juce::ModifierKeys::leftButtonModifier);
    ASSERT_TRUE (kwtest::runMessageLoopUntil ([&] {
        kwtest::sendPeerMouse (holder, target, juce::ModifierKeys::leftButtonModifier);
        return holder.getDropTarget() == drag.getCell (3);
    }));
    EXPECT_FALSE (holder.getInsertBefore());

    // The picture during the drag: the green drop line after cell 3, the first dot filled, the swapped-in
    // cell's grip in the area.
    const auto inWindow = [&] (juce::Component& c, juce::Point<int> p) { return window.getLocalPoint (&c, p); };
    const auto lineTop = inWindow (holder, holder.getDropLine().getStart().toInt());
    const auto firstDot = inWindow (*dots.getCell (0), { 8, 8 });
    const auto gripInArea = inWindow (area, area.getCurrentControl()->getBoundsInParent().getTopLeft()
                                                + juce::Point<int> (20, 55));
    const auto probes = [&] (const juce::Image& shot) {
        return kwtest::countPixelsNear (shot, { lineTop.x - 2, lineTop.y + 2, 5, 20 }, juce::Colour (0xff00ff00), 60) >= 40
               && kwtest::pixelNear (shot, firstDot.x, firstDot.y, juce::Colours::white)
               && kwtest::pixelNear (shot, gripInArea.x, gripInArea.y, juce::Colour (0xffc08030));
    };
    const auto png = juce::File (KW_TEST_OUTPUT_DIR).getChildFile ("TestListView.png");
    juce::String error;
    const auto picture = kwtest::captureWindow (window, png, probes, error);
    ASSERT_TRUE (picture.isValid()) << error.toStdString();
    EXPECT_TRUE (probes (picture)) << "see " << png.getFullPathName();

    kwtest::sendPeerMouse (holder, target, {});
    ASSERT_TRUE (kwtest::runMessageLoopUntil ([&] { return ! page.values.isEmpty(); }));
    EXPECT_EQ (page.values.getLast()["source"], juce::var (1));
    EXPECT_EQ (page.values.getLast()["target"], juce::var (4));
}
TEST_F (ListViewWindowTest, NewCellDataDeletesTheMadeCellsOutOfSight)
{
    // A cell deleted while it shows in a window makes each of its parts ask the window system whether the window
    // is minimised as it leaves (a round trip each): thousands of made cells took seconds. They go hidden.
    struct Watcher : juce::ComponentListener
    {
        void componentBeingDeleted (juce::Component& cell) override
        {
            ++deleted;
            shownWhenDeleted += cell.isShowing() ? 1 : 0;
        }
        int deleted = 0, shownWhenDeleted = 0;
    } watcher;

    show();
    auto& cached = part<Tandrel::SVGCachedFlexBox> ("cached");
    const auto rows = testRows (40);
    cached.setCellData (rows);
    const auto made = cached.getNumCells();
    ASSERT_GT (made, 0);
    for (int i = 0; i < made; ++i)
    {
        EXPECT_TRUE (cached.getCell (i)->isShowing());
        cached.getCell (i)->addComponentListener (&watcher);
    }

    cached.setCellData (testRows (2));
    EXPECT_EQ (watcher.deleted, made);
    EXPECT_EQ (watcher.shownWhenDeleted, 0);
    ASSERT_EQ (cached.getNumCells(), 2);
    EXPECT_TRUE (cached.getCell (0)->isShowing());
    EXPECT_TRUE (cached.getCell (1)->isShowing());
}
} // namespace
