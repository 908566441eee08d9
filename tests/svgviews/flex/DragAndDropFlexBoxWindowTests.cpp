/*
 * Runs the drag-and-drop box in a real window with synthetic mouse input and checks arming, the
 * drop line, the new order and the command sent. The fixture registers a cell with a draggable
 * grip and a host with a horizontal box; show puts the host in the window, attaches it and fills
 * the box. Input is sent at points of the holder, and the message loop runs until the holder
 * reaches the expected state. A drag must be started and moved before a drop target can be read,
 * and the release completes it.
 */
#include <MessagePump.h>
#include <PixelProbe.h>
#include <SvgCommandRecorder.h>
#include <SvgViewFixture.h>
#include <SyntheticMouse.h>
#include <WindowScreenshot.h>

#include <SvgViews/flex/SVGDragAndDropFlexBox.h>

#include <gtest/gtest.h>

using Tandrel::SVGDragAndDropFlexBox;

namespace
{
// The grip covers x 0 to 15 and is the only draggable part; the body starts at 20. The tests press
// at x 7 for the grip and at x 40 for the body.
const char* const handleCell =
    R"(<svg id="TestHandleCell::class:Generic" xmlns="http://www.w3.org/2000/svg" width="60" height="40" viewBox="0 0 60 40">
         <rect x="0" y="0" width="60" height="40" fill="#2a2e35"/>
         <g id="grip::genre:TestSwatch::draggable:true::colour:argb_x23_ffd08020"><rect x="0" y="0" width="15" height="40" fill="none"/></g>
         <g id="body::genre:TestSwatch::colour:argb_x23_ff4060a0"><rect x="20" y="0" width="40" height="40" fill="none"/></g>
       </svg>)";

// Cells of 60 with a spacing of 10 start every 70 pixels: 0, 70, 140, 210 and 280. The expected
// positions below rest on this.
const char* const host =
    R"(<svg id="TestDragHost::class:Generic" xmlns="http://www.w3.org/2000/svg" width="400" height="100" viewBox="0 0 400 100">
         <rect x="0" y="0" width="400" height="100" fill="#101214"/>
         <g id="list::genre:DragAndDropFlexBox::horizontal:true::spacing:10::vBars:false::hBars:false::cmd:rearrange::dropStroke:3::dropColour:argb_x23_ff00ff00::autoRearrange:true">
           <rect x="10" y="20" width="380" height="60" fill="none"/>
         </g>
       </svg>)";

/** A drag-and-drop box with five cells in a real window; the mouse goes through the window's peer, as the
    X server's events do, because JUCE starts a drag only from a real mouse drag. */
struct DragAndDropWindowTest : kwtest::SvgViewFixture
{
    DragAndDropWindowTest()
    {
        // JUCE then draws the title bar inside the window component, so offsets from the window's
        // screen position include it.
        window.setUsingNativeTitleBar (false);
        window.setTopLeftPosition (40, 40);
        if (manager.addDocument (handleCell) != 1 || manager.addDocument (host) != 1)
            throw std::runtime_error ("documents not registered");
    }

    ~DragAndDropWindowTest() override
    {
        // The window does not own its content, so it lets go of the view before the components are
        // destroyed, last made first.
        window.clearContentComponent();
        while (! components.empty())
            components.pop_back();
    }

    SVGDragAndDropFlexBox& show (int cellCount)
    {
        auto& view = build ("TestDragHost");
        window.setContentNonOwned (&view, true);
        window.setVisible (true);
        // Mouse events go through the peer, so nothing can be sent until the window is showing and
        // has one.
        if (! kwtest::runMessageLoopUntil ([&] { return window.isShowing() && window.getPeer() != nullptr; }))
            throw std::runtime_error ("the window did not show");
        tree->attach (view);
        auto& box = dynamic_cast<SVGDragAndDropFlexBox&> (*view.findChildWithID ("list"));
        juce::Array<juce::var> cells;
        for (int i = 0; i < cellCount; ++i)
            cells.add (juce::JSON::parse (R"({"genre": "TestHandleCell", "label": ")" + juce::String (i) + "\"}"));
        box.setCellData (cells);
        return box;
    }

    // Sends the same event as moveTo. It counts as a press because the left button was up before
    // it, and as a drag while the button is held.
    static void press (juce::Component& c, juce::Point<int> p) { kwtest::sendPeerMouse (c, p, juce::ModifierKeys::leftButtonModifier); }
    static void moveTo (juce::Component& c, juce::Point<int> p) { kwtest::sendPeerMouse (c, p, juce::ModifierKeys::leftButtonModifier); }
    static void release (juce::Component& c, juce::Point<int> p) { kwtest::sendPeerMouse (c, p, {}); }

    /** Drags a cell by its grip onto the point of the holder, in steps; stops before the release. */
    void dragTo (SVGDragAndDropFlexBox& box, int cellIndex, juce::Point<int> target)
    {
        auto& holder = box.getHolder();
        // The offset (7, 20) lies in the middle of the grip, in the holder's coordinates.
        const auto start = box.getCell (cellIndex)->getPosition() + juce::Point<int> (7, 20);
        press (holder, start);
        for (int step = 1; step <= 10; ++step)
            moveTo (holder, start + (target - start) * step / 10);
        // The result of the wait is dropped here, so a drag that failed to start shows up in the
        // caller's own checks.
        kwtest::runMessageLoopUntil ([&] { return holder.isDragAndDropActive(); });
    }

    // Reads the labels in the holder's present order. They travel with the cells, so they show a
    // rearrangement.
    static juce::StringArray labels (SVGDragAndDropFlexBox& box)
    {
        juce::StringArray result;
        for (auto* cell : box.getHolder().getCells())
            result.add (dynamic_cast<Tandrel::SVGClass&> (*cell).propertyTree["label"].toString());
        return result;
    }

    juce::DocumentWindow window { "Kestrow drag and drop test", juce::Colours::black, 0 };
};

TEST_F (DragAndDropWindowTest, DroppingOnTheRightHalfOfALaterCellMovesItThere)
{
    kwtest::SvgCommandRecorder page (*tree, { "rearrange" });
    auto& box = show (5);
    auto& holder = box.getHolder();
    ASSERT_EQ (box.getCell (4)->getBounds(), juce::Rectangle<int> (280, 0, 60, 40));

    // Over the dragged cell itself no line shows.
    dragTo (box, 2, { 150, 20 });
    EXPECT_TRUE (holder.isDragAndDropActive());
    EXPECT_EQ (holder.getDropTarget(), nullptr);

    // On to the right half of cell 4.
    for (int x = 160; x <= 325; x += 15)
        moveTo (holder, { x, 20 });
    moveTo (holder, { 325, 20 });
    ASSERT_TRUE (kwtest::runMessageLoopUntil ([&] { return holder.getDropTarget() == box.getCell (4); }));
    // Cell 4 spans 280 to 340 with its middle at 310, so 325 is on the right half and the drop
    // goes after it.
    EXPECT_FALSE (holder.getInsertBefore());
    // The line: after the cell, 75 % of its height, centred.
    EXPECT_EQ (holder.getDropLine(), juce::Line<float> (340.0f, 5.0f, 340.0f, 35.0f));

    release (holder, { 325, 20 });
    ASSERT_TRUE (kwtest::runMessageLoopUntil ([&] { return ! page.values.isEmpty(); }));
    const auto command = page.values.getLast();
    EXPECT_EQ (command["stateId"], juce::var ("rearrange"));
    EXPECT_EQ (command["source"], juce::var (2));
    // The target is an insertion point counted before the dragged cell is taken out: after cell 4
    // means 5. With cell 2 removed, the cell ends up at index 4.
    EXPECT_EQ (command["target"], juce::var (5));
    EXPECT_EQ (labels (box), juce::StringArray ({ "0", "1", "3", "4", "2" }));
    EXPECT_EQ (holder.getCells()[4]->getX(), 280);
    // Cells keep their names and paths.
    EXPECT_EQ (holder.getCells()[4]->getComponentID(), "2");
    EXPECT_EQ (holder.getDropTarget(), nullptr);
}

TEST_F (DragAndDropWindowTest, ADropThatKeepsTheOrderSendsNothing)
{
    kwtest::SvgCommandRecorder page (*tree, { "rearrange" });
    auto& box = show (5);
    auto& holder = box.getHolder();
    // Cell 2 on the right half of cell 1: it would land where it is.
    dragTo (box, 2, { 120, 20 });
    // Cell 1 spans 70 to 130, so 120 is on its right half. Inserting after it means position 2,
    // where the dragged cell already is, yet the line is still shown.
    ASSERT_TRUE (kwtest::runMessageLoopUntil ([&] { return holder.getDropTarget() == box.getCell (1); }));
    EXPECT_EQ (holder.getDropLine(), juce::Line<float> (130.0f, 5.0f, 130.0f, 35.0f));

    // The line in the window's picture: green, 3 pixels thick, 30 long, centred on the cell's height.
    const auto line = holder.getDropLine().getStart().toInt() + (holder.getScreenPosition() - window.getScreenPosition());
    const juce::Colour green (0xff00ff00);
    juce::String error;
    const auto png = juce::File (KW_TEST_OUTPUT_DIR).getChildFile ("TestDragAndDropLine.png");
    // Counts the columns near the line that are green over the full height given. A column with a
    // single pixel of another colour does not count, so length and thickness are tested together.
    const auto greenColumns = [&] (const juce::Image& shot, int top, int height) {
        int columns = 0;
        for (int dx = -6; dx <= 6; ++dx)
            columns += kwtest::countPixelsNear (shot, { line.x + dx, line.y + top, 1, height }, green, 60) == height ? 1 : 0;
        return columns;
    };
    const auto image = kwtest::captureWindow (window, png, [&] (const juce::Image& shot) {
        // Rows 2 to 27 of the 30 are probed, leaving both ends out.
        return shot.isValid() && greenColumns (shot, 2, 26) >= 2;
    }, error);
    ASSERT_TRUE (image.isValid()) << error;
    EXPECT_GE (greenColumns (image, 2, 26), 2) << "colour and length";
    EXPECT_LE (greenColumns (image, 2, 26), 3) << "thickness";
    EXPECT_EQ (greenColumns (image, -4, 3), 0) << "the line ends short of the cell's top";
    EXPECT_EQ (greenColumns (image, 32, 6), 0) << "and of its bottom";

    release (holder, { 120, 20 });
    ASSERT_TRUE (kwtest::runMessageLoopUntil ([&] { return ! holder.isDragAndDropActive(); }));
    // Checked after the drag has ended, so a command sent by the drop itself would have been seen.
    EXPECT_TRUE (page.values.isEmpty());
    EXPECT_EQ (labels (box), juce::StringArray ({ "0", "1", "2", "3", "4" }));
}

TEST_F (DragAndDropWindowTest, OnlyAGripOfABoxWithSeveralCellsArms)
{
    auto& box = show (5);
    auto& holder = box.getHolder();
    // The body has no draggable part above it.
    press (holder, box.getCell (1)->getPosition() + juce::Point<int> (40, 20));
    EXPECT_FALSE (holder.isArmed());
    release (holder, box.getCell (1)->getPosition() + juce::Point<int> (40, 20));

    press (holder, box.getCell (1)->getPosition() + juce::Point<int> (7, 20));
    EXPECT_TRUE (holder.isArmed());
    release (holder, box.getCell (1)->getPosition() + juce::Point<int> (7, 20));
    EXPECT_FALSE (holder.isArmed());

    // New data replaces the five cells, leaving one whose grip is pressed at the same offset as
    // before.
    box.setCellData (juce::Array<juce::var> { juce::JSON::parse (R"({"genre": "TestHandleCell"})") });
    press (holder, box.getCell (0)->getPosition() + juce::Point<int> (7, 20));
    EXPECT_FALSE (holder.isArmed()) << "one cell never drags";
    release (holder, box.getCell (0)->getPosition() + juce::Point<int> (7, 20));
}
} // namespace
