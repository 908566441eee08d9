/*
 * Builds flex boxes from SVG instance elements, feeds them cells and checks the resulting cell
 * positions, IDs, counts, scrolling, frame and accessibility titles. Simple tests make a loose box
 * and give it bounds by hand; tests that need state paths or commands register a small host
 * document first and find the box inside the built view. Cells arrive through setCellData, the
 * "cellData" property, setCells or a group in the document, and the checks follow at once because
 * the box fills synchronously. Only the scroll animation needs the message loop. Positions are
 * read from the viewed component inside the viewport, so they are independent of scrolling.
 */
#include <MessagePump.h>
#include <SvgCommandRecorder.h>
#include <SvgViewFixture.h>

#include <SvgViews/flex/SVGFlexBox.h>

#include <gtest/gtest.h>

using Tandrel::SVGFlexBox;

namespace
{
// The extra text is pasted in just before the closing brace, so it must bring its own leading
// comma: cell (50, 20, R"(, "zeroSize": true)") parses as {"genre": "TestSwatch", "size": [50,
// 20], "zeroSize": true}. Text that breaks the JSON gives a void var instead of an exception, and
// the box would then skip the cell.
juce::var cell (int w, int h, const juce::String& extra = {})
{
    return juce::JSON::parse (R"({"genre": "TestSwatch", "size": [)" + juce::String (w) + ", " + juce::String (h) + "]"
                              + extra + "}");
}

// Wraps the cells in an array var, the form in which setCellData and the "cellData" property take
// a plain list. The order of the list decides the automatic IDs.
juce::var cellArray (std::initializer_list<juce::var> cells)
{
    return juce::Array<juce::var> (cells);
}

// Makes the two-element array that "viewPos" takes, x first.
juce::var pair (int x, int y)
{
    return juce::Array<juce::var> { x, y };
}

struct FlexBoxTest : kwtest::SvgViewFixture
{
    /** A box made from an instance element with the properties, sized by the test. */
    SVGFlexBox& box (const juce::String& properties, juce::Rectangle<int> bounds)
    {
        juce::XmlElement element ("g");
        // The element's id carries both the component ID and the properties: "list" comes first,
        // then "::name:value" pairs. The properties argument must therefore start with "::" or be
        // empty.
        element.setAttribute ("id", "list::genre:FlexBox" + properties);
        auto* made = manager.createFromElement (element);
        // The fixture takes the control before the cast is checked, so a control of the wrong type
        // is still held when the exception leaves this method.
        components.emplace_back (made);
        auto* flex = dynamic_cast<SVGFlexBox*> (made);
        if (flex == nullptr)
            throw std::runtime_error ("not a flex box");
        // The element has no shape and the box no parent, so its size comes from here alone. Tests
        // add cells afterwards, when the width and height that wrapping and centring depend on are
        // known.
        flex->setBounds (bounds);
        return *flex;
    }

    /** A registered view holding one flex box "list" of the given size. */
    SVGFlexBox& registeredBox (const juce::String& properties, int w, int h)
    {
        // The viewBox matches the width and height, so one SVG unit is one pixel and the unfilled
        // rectangle gives the box exactly w by h. The host must be registered, attached and
        // searched in this order, and the box's state is then found at "/TestFlexHost/list".
        const auto document = "<svg id=\"TestFlexHost::class:Generic\" xmlns=\"http://www.w3.org/2000/svg\" width=\"400\" "
                              "height=\"400\" viewBox=\"0 0 400 400\"><g id=\"list::genre:FlexBox"
                            + properties + "\"><rect x=\"0\" y=\"0\" width=\"" + juce::String (w) + "\" height=\""
                            + juce::String (h) + "\" fill=\"none\"/></g></svg>";
        if (manager.addDocument (document) != 1)
            throw std::runtime_error ("host not registered");
        auto& view = build ("TestFlexHost");
        // Attaching connects the view to the state tree. Tests that look up paths with stateAt or
        // record commands depend on it, and a loose box from box() has no such path.
        tree->attach (view);
        auto* flex = dynamic_cast<SVGFlexBox*> (view.findChildWithID ("list"));
        if (flex == nullptr)
            throw std::runtime_error ("no flex box in the host");
        return *flex;
    }

    // Collects the cells' top left corners in the order the holder keeps them, which is the shown
    // order and not necessarily the order of the data.
    static std::vector<juce::Point<int>> positions (SVGFlexBox& flex)
    {
        std::vector<juce::Point<int>> result;
        for (auto* c : flex.getViewedComponent()->getCells())
            result.push_back (c->getPosition());
        return result;
    }
};

//======================================================================================================
// Layout

struct LayoutCase
{
    const char* name;
    const char* properties;
    juce::Rectangle<int> bounds;
    juce::var cells;
    // One position per cell, relative to the holder. A cell of zero size still needs its entry.
    std::vector<juce::Point<int>> expected;
    // Compared with the holder's bottom right corner, which equals its size only while the holder
    // sits at the origin, so a shifted holder fails as well.
    juce::Point<int> holderSize;
};

TEST_F (FlexBoxTest, LaysOutCellsByTheLineRules)
{
    // With both bars off nothing is taken from the bounds for a scroll bar, so the expected
    // numbers follow from the bounds alone. Worked through: centring two cells of 100 with spacing
    // 20 in 300 leaves (300 - 220) / 2 = 40 on the left. Wrapping puts the third 90 wide cell at y
    // 30 + 10 = 40, because it would start at 200 in a box 200 wide. Flex end places the first
    // cell rightmost, at 300 - 100 = 200, and the next at 200 - 10 - 50 = 140.
    const juce::String noBars ("::vBars:false::hBars:false");
    const LayoutCase cases[] = {
        { "vertical with top padding", "::spacing:8::topPadding:10", { 0, 0, 100, 300 },
          cellArray ({ cell (50, 40), cell (50, 40), cell (50, 40) }), { { 0, 10 }, { 0, 58 }, { 0, 106 } }, { 58, 146 } },
        { "horizontal wrap", "::horizontal:true::wrap:true::spacing:10", { 0, 0, 200, 200 },
          cellArray ({ cell (90, 30), cell (90, 30), cell (90, 30) }), { { 0, 0 }, { 100, 0 }, { 0, 40 } }, { 200, 80 } },
        { "centre", "::horizontal:true::centre:true::spacing:20", { 0, 0, 300, 100 },
          cellArray ({ cell (100, 30), cell (100, 30) }), { { 40, 0 }, { 160, 0 } }, { 300, 50 } },
        { "centre is off while wrapping", "::horizontal:true::centre:true::wrap:true::spacing:20", { 0, 0, 300, 100 },
          cellArray ({ cell (100, 30), cell (100, 30) }), { { 0, 0 }, { 120, 0 } }, { 300, 50 } },
        { "align flex end keeps the holder's size", "::horizontal:true::alignFlexEnd:true::spacing:10", { 0, 0, 300, 100 },
          cellArray ({ cell (100, 30), cell (50, 30) }), { { 200, 0 }, { 140, 0 } }, { 300, 100 } },
        { "a zero-size cell takes no space or spacing", "::horizontal:true::spacing:10", { 0, 0, 300, 100 },
          cellArray ({ cell (50, 20), cell (50, 20, R"(, "zeroSize": true)"), cell (50, 20) }),
          { { 0, 0 }, { 0, 0 }, { 60, 0 } }, { 110, 30 } },
        { "top padding only for vertical boxes", "::horizontal:true::topPadding:10::spacing:5", { 0, 0, 300, 100 },
          cellArray ({ cell (40, 20), cell (40, 20) }), { { 0, 0 }, { 45, 0 } }, { 85, 25 } },
        { "a wide first cell starts its own line", "::horizontal:true::wrap:true::topPadding:7", { 0, 0, 100, 100 },
          cellArray ({ cell (150, 30), cell (50, 30) }), { { 0, 0 }, { 0, 30 } }, { 100, 60 } },
    };
    for (const auto& c : cases)
    {
        auto& flex = box (c.properties + noBars, c.bounds);
        flex.propertyTree.setProperty ("cellData", c.cells, nullptr);
        EXPECT_EQ (positions (flex), c.expected) << c.name;
        // The spacing is added across the line but not after the last cell along it: the vertical
        // case is 50 + 8 = 58 wide and 10 + 3 * 40 + 2 * 8 = 146 high.
        EXPECT_EQ (flex.getViewedComponent()->getBounds().getBottomRight(), c.holderSize) << c.name;
        EXPECT_EQ (flex.propertyTree["cellCount"], juce::var (c.cells.size())) << c.name;
    }
}

TEST_F (FlexBoxTest, AZeroSizeCellBecomesEmpty)
{
    auto& flex = box ("::horizontal:true", { 0, 0, 300, 100 });
    flex.setCellData (cellArray ({ cell (50, 20), cell (50, 20, R"(, "zeroSize": true)") }));
    // The "size" of 50 by 20 in the data loses to "zeroSize". The cell stays in the list and keeps
    // its index, so later cells are not renumbered.
    EXPECT_EQ (flex.getCell (1)->getBounds().getWidth(), 0);
    EXPECT_EQ (flex.getCell (1)->getBounds().getHeight(), 0);
}

TEST_F (FlexBoxTest, OnlyTheMainAxisLosesTheScrollBarThickness)
{
    // Read from a fresh viewport instead of written as a number, since the thickness comes from
    // the look and feel.
    const int thickness = juce::Viewport().getScrollBarThickness();
    auto& vertical = box ({}, { 0, 0, 200, 100 });
    // Both bars are on by default. The vertical box gives up height and keeps its full width, and
    // the horizontal one below does the opposite.
    EXPECT_EQ (vertical.getViewport().getBounds(), juce::Rectangle<int> (0, 0, 200, 100 - thickness));
    auto& horizontal = box ("::horizontal:true::wrap:true", { 0, 0, 200, 100 });
    EXPECT_EQ (horizontal.getViewport().getBounds(), juce::Rectangle<int> (0, 0, 200 - thickness, 100));

    // A wrapping row lays out within the width left beside the vertical bar: the third cell would have
    // fitted into the whole width.
    horizontal.setCellData (cellArray ({ cell (100, 30), cell (100 - thickness, 30), cell (10, 30) }));
    // The first two cells add up to exactly 200 - thickness, so a cell that just fills the line
    // stays on it. The third finds no room left and starts the next line at y 30.
    EXPECT_EQ (positions (horizontal), (std::vector<juce::Point<int>> { { 0, 0 }, { 100, 0 }, { 0, 30 } }));
}

//======================================================================================================
// Cells, IDs and sources

TEST_F (FlexBoxTest, IdsFollowThePositionInTheGivenListAlsoWhenReversed)
{
    // IDs are given out by place in the data before the order is turned: A, B, C get 0, 1, 2, and
    // the box then shows C, B, A. Index and ID therefore differ in a reversed box, and getCell
    // takes the index.
    auto& flex = box ("::reversed:true", { 0, 0, 100, 300 });
    flex.setCellData (cellArray ({ cell (10, 10, R"(, "label": "A")"), cell (10, 10, R"(, "label": "B")"),
                                   cell (10, 10, R"(, "label": "C")") }));
    juce::StringArray shown;
    for (int i = 0; i < flex.getNumCells(); ++i)
        shown.add (flex.getCellControl (i)->propertyTree["label"].toString() + flex.getCell (i)->getComponentID());
    EXPECT_EQ (shown, juce::StringArray ({ "C2", "B1", "A0" }));

    // With automatic numbering off and the property switch on, the ID is taken from the cell's own
    // "componentID".
    auto& named = box ("::autoIncIds:false::usePropertyForIDs:true", { 0, 0, 100, 300 });
    named.setCellData (cellArray ({ cell (10, 10, R"(, "componentID": "first")"), cell (10, 10, R"(, "componentID": "second")") }));
    EXPECT_EQ (named.getCell (0)->getComponentID(), "first");
    EXPECT_EQ (named.getCell (1)->getComponentID(), "second");
}

TEST_F (FlexBoxTest, TheCellsGroupReplacesTheCellDataCells)
{
    // The cast to a reference throws if the view is of another type, so no null check is needed.
    auto& flex = dynamic_cast<SVGFlexBox&> (build ("TestFlexCells"));
    EXPECT_EQ (flex.getBounds(), juce::Rectangle<int> (0, 0, 300, 60));
    ASSERT_EQ (flex.getNumCells(), 2);
    EXPECT_EQ (flex.getCell (0)->getComponentID(), "0");
    EXPECT_EQ (flex.getCell (1)->getBounds(), juce::Rectangle<int> (60, 0, 70, 40));
    EXPECT_EQ (flex.propertyTree["cellCount"], juce::var (2));

    // The same resource given at run time fills the box with its three cells.
    flex.propertyTree.removeProperty ("cellData", nullptr);
    // A ValueTree reports a property only when its value changes. Without the removal above,
    // setting the same resource name again would be silent and the box would keep its two cells.
    flex.propertyTree.setProperty ("cellData", "TestCellData.json", nullptr);
    EXPECT_EQ (flex.getNumCells(), 3);
    EXPECT_EQ (flex.propertyTree["cellCount"], juce::var (3));
}

TEST_F (FlexBoxTest, CellDataSourcesAndWhatTheyCount)
{
    auto& flex = box ({}, { 0, 0, 100, 300 });

    // setCellData accepts an object with a "cells" array as well as a bare array. The property of
    // the same name does not, as shown further down.
    flex.setCellData (juce::JSON::parse (R"({"cells": [{"genre": "TestSwatch"}, {"genre": "TestSwatch"}]})"));
    EXPECT_EQ (flex.getNumCells(), 2);
    EXPECT_EQ (flex.propertyTree["cellCount"], juce::var (2));

    // Elements that are no objects and genres that make nothing are skipped and not counted.
    flex.setCellData (juce::JSON::parse (R"([1, "two", {"genre": "NoSuchGenre"}, {"genre": "TestSwatch"}])"));
    // Of the four elements only the last makes a cell: the number and the string are no objects,
    // and the unknown genre yields no control.
    EXPECT_EQ (flex.getNumCells(), 1);
    EXPECT_EQ (flex.propertyTree["cellCount"], juce::var (1));

    // An object as "cellData" is taken for a resource name: it names none and changes nothing.
    flex.propertyTree.setProperty ("cellData", juce::JSON::parse (R"({"cells": [{"genre": "TestSwatch"}]})"), nullptr);
    EXPECT_EQ (flex.getNumCells(), 1);

    // A resource that is no JSON empties the box, and the count says so.
    flex.propertyTree.setProperty ("cellData", "TestSwatch.svg", nullptr);
    EXPECT_EQ (flex.getNumCells(), 0);
    EXPECT_EQ (flex.propertyTree["cellCount"], juce::var (0));

    // So does an object without "cells".
    flex.setCellData (cellArray ({ cell (10, 10) }));
    // The line above puts one cell back first, so the zero below proves that this call cleared the
    // box and is not left over from the previous step.
    flex.setCellData (juce::JSON::parse (R"({"rows": [{"genre": "TestSwatch"}]})"));
    EXPECT_EQ (flex.getNumCells(), 0);
    EXPECT_EQ (flex.propertyTree["cellCount"], juce::var (0));
}

TEST_F (FlexBoxTest, NewCellsAreRegisteredUnderTheBoxUnlessTurnedOff)
{
    auto& flex = registeredBox ({}, 200, 200);
    flex.setCellData (cellArray ({ cell (10, 10), cell (10, 10) }));
    // The path is the box's own path plus the cell's automatic ID, so the second cell is found
    // under "1".
    EXPECT_TRUE (stateAt ("/TestFlexHost/list/1").isValid());

    flex.setRegisterCells (false);
    // Three cells, one more than before, so that "2" is a path the earlier registered cells never
    // used, while "1" tests whether the old state was removed.
    flex.setCellData (cellArray ({ cell (10, 10), cell (10, 10), cell (10, 10) }));
    EXPECT_FALSE (stateAt ("/TestFlexHost/list/2").isValid());
    // The earlier cells left with their controls.
    EXPECT_FALSE (stateAt ("/TestFlexHost/list/1").isValid());
}

TEST_F (FlexBoxTest, FindsCellsOfComponentsAndPoints)
{
    auto& flex = box ("::horizontal:true::vBars:false", { 0, 0, 300, 100 });
    // addChildComponent does not take ownership, so the test keeps the inner component itself. It
    // is destroyed at the end of the test, before the fixture's components, and a JUCE component
    // leaves its parent as it goes.
    auto innerOwner = std::make_unique<juce::Component>();
    auto* inner = innerOwner.get();
    auto* first = new juce::Component();
    first->setSize (50, 40);
    first->addChildComponent (inner);
    auto* second = new juce::Component();
    second->setSize (50, 40);
    flex.setCells ({ first, second });
    auto& holder = *flex.getViewedComponent();
    // The lookup climbs from a nested component to the cell that holds it. Null and the box
    // itself, which is above the cells, both give -1.
    EXPECT_EQ (flex.getCellIndex (inner), 0);
    EXPECT_EQ (flex.getCellIndex (second), 1);
    EXPECT_EQ (flex.getCellIndex (nullptr), -1);
    EXPECT_EQ (flex.getCellIndex (&flex), -1);
    // The cells are 50 wide without spacing, so the second covers x 50 to 99: 60 hits it and 120
    // lies past both.
    EXPECT_EQ (holder.findCellAt ({ 60, 10 }), second);
    EXPECT_EQ (holder.findCellAt ({ 120, 10 }), nullptr);
    // The whole part picks the cell and the fraction goes into its width: 1.5 is cell 1 at x 50
    // plus half of 50, which makes 75. An index past the last cell, such as 2.0 here, gives the
    // origin.
    EXPECT_EQ (holder.getPositionAt (1.5f), juce::Point<int> (75, 0));
    EXPECT_EQ (holder.getPositionAt (2.0f), juce::Point<int> ());

    // Unlike the fills above, addCell appends without writing "cellCount", so the property and
    // getNumCells differ from here on.
    flex.addCell (new juce::Component());
    EXPECT_EQ (flex.getNumCells(), 3);
    EXPECT_EQ (flex.propertyTree["cellCount"], juce::var (2)) << "addCell leaves the count";
}

//======================================================================================================
// Scrolling

juce::var tenCells (int height)
{
    juce::Array<juce::var> cells;
    for (int i = 0; i < 10; ++i)
        cells.add (cell (50, height));
    return cells;
}

TEST_F (FlexBoxTest, JumpsToCellsAndPositions)
{
    // Without the horizontal bar the viewport keeps all 100 pixels of height, on which the end
    // position below depends.
    auto& flex = box ("::hBars:false", { 0, 0, 100, 100 });
    flex.setCellData (tenCells (40));
    auto& viewport = flex.getViewport();

    flex.propertyTree.setProperty ("scrollCellID", 3, nullptr);
    // Cell 3 starts at 3 * 40 = 120. A duration of zero, as in the next call, also moves without
    // animation.
    EXPECT_EQ (viewport.getViewPositionY(), 120);
    flex.scrollToCell (20, 0.0f);
    EXPECT_EQ (viewport.getViewPositionY(), 120) << "no such cell";
    flex.scrollToEnd();
    // The end is the content height less the view height, 400 - 100 = 300.
    EXPECT_EQ (viewport.getViewPositionY(), 300);

    // "viewPos" ends one pixel lower.
    flex.propertyTree.setProperty ("viewPos", pair (0, 50), nullptr);
    EXPECT_EQ (viewport.getViewPositionY(), 51);
}

TEST_F (FlexBoxTest, TheScrollAnimationEndsWithTheCellFirstAsFarAsTheRangeAllows)
{
    auto& flex = box ("::hBars:false::spacing:8", { 0, 0, 100, 100 });
    flex.setCellData (tenCells (40));
    auto& viewport = flex.getViewport();
    // The desktop's shared animator moves the holder, and the viewport's position follows from
    // where the holder is. That is why the holder is the component asked about, and why the
    // message loop must run.
    auto& animator = juce::Desktop::getInstance().getAnimator();

    flex.scrollToCell (3, 0.5f);
    EXPECT_TRUE (animator.isAnimating (flex.getViewedComponent()));
    ASSERT_TRUE (kwtest::runMessageLoopUntil ([&] { return ! animator.isAnimating (flex.getViewedComponent()); }));
    // One step is the cell height plus the spacing, 40 + 8 = 48, so cell 3 starts at 144.
    EXPECT_EQ (viewport.getViewPositionY(), 3 * 48);

    // The last cell cannot come first: the view stops at the end, without blank space below.
    flex.scrollToCell (9, 0.5f);
    ASSERT_TRUE (kwtest::runMessageLoopUntil ([&] { return ! animator.isAnimating (flex.getViewedComponent()); }));
    // There is no spacing after the last cell, so the content is 472 high and the furthest
    // position is 372. Cell 9 starts at 432, which would leave 60 pixels blank.
    EXPECT_EQ (viewport.getViewPositionY(), 10 * 48 - 8 - 100);
}

TEST_F (FlexBoxTest, SendPosReportsMovesButTheFirstAndThoseAwayFromTheOrigin)
{
    // The recorder is made before the box and its moves, so a command sent by the very first move
    // would be heard too.
    kwtest::SvgCommandRecorder page (*tree, { "sendPos" });
    auto& flex = registeredBox ("::cmd:sendPos::hBars:false", 100, 100);
    flex.setCellData (tenCells (40));
    auto& viewport = flex.getViewport();

    viewport.setViewPosition (0, 30);
    EXPECT_TRUE (page.heard.isEmpty()) << "the first move";
    viewport.setViewPosition (0, 60);
    viewport.setViewPosition (0, 0);
    viewport.setViewPosition (0, 10);
    viewport.setViewPosition (0, 10);
    // The move to 60 and the return to 0 are reported. Leaving the origin for 10 is not, and the
    // repeated 10 is no move at all.
    EXPECT_EQ (page.heard, juce::StringArray ({ "sendPos /TestFlexHost/list [0, 60]", "sendPos /TestFlexHost/list [0, 0]" }));

    // "viewPos" reports its final step like any other move.
    page.heard.clear();
    flex.propertyTree.setProperty ("viewPos", pair (0, 100), nullptr);
    // Two commands from one write: the view goes to 100 first and then one pixel further.
    EXPECT_EQ (page.heard, juce::StringArray ({ "sendPos /TestFlexHost/list [0, 100]", "sendPos /TestFlexHost/list [0, 101]" }));
}

TEST_F (FlexBoxTest, ScrollBarsFollowTheirProperties)
{
    struct Case
    {
        const char* properties;
        bool vertical, horizontal;
    };
    const Case cases[] = {
        { "", true, true },
        { "::vBars:false", false, true },
        { "::hBars:false::vScroll:true", true, false },
        { "::vBars:false::hBars:false", false, false },
    };
    for (const auto& c : cases)
    {
        auto& flex = box (c.properties, { 0, 0, 100, 100 });
        // These getters tell whether a bar is enabled, not whether it is visible now, so the boxes
        // need no cells here.
        EXPECT_EQ (flex.getViewport().isVerticalScrollBarShown(), c.vertical) << c.properties;
        EXPECT_EQ (flex.getViewport().isHorizontalScrollBarShown(), c.horizontal) << c.properties;
    }

    // Without the bar, "vScroll" still lets the wheel scroll.
    auto& wheel = box ("::vBars:false::hBars:false::vScroll:true", { 0, 0, 100, 100 });
    wheel.setCellData (tenCells (40));
    EXPECT_FALSE (wheel.getViewport().getVerticalScrollBar().isVisible());
    // This is true when the content reaches beyond the view, 400 against 100 pixels, which is why
    // the box had to be filled first.
    EXPECT_TRUE (wheel.getViewport().canScrollVertically());
}

//======================================================================================================
// Frame, painting and accessibility

TEST_F (FlexBoxTest, AFrameOfEightPartsSurroundsTheScrollArea)
{
    auto& flex = box ("::hBars:false", { 0, 0, 200, 100 });
    const auto part = [] (int w, int h) {
        auto* drawable = new juce::DrawableRectangle();
        drawable->setRectangle (juce::Parallelogram<float> (juce::Rectangle<float> (0.0f, 0.0f, (float) w, (float) h)));
        drawable->setFill (juce::Colours::white);
        return drawable;
    };
    // The order is fixed: the corners top left, top right, bottom left and bottom right, then the
    // top, left, right and bottom borders. The thicknesses 4, 5, 6 and 7 all differ, so a swapped
    // side shows up in the checks.
    juce::Array<juce::Component*> parts { part (10, 10), part (10, 10), part (10, 10), part (10, 10),
                                          part (1, 4),   part (5, 1),   part (6, 1),   part (1, 7) };
    flex.setFrame (parts);

    EXPECT_EQ (parts[1]->getPosition(), juce::Point<int> (190, 0));
    EXPECT_EQ (parts[2]->getPosition(), juce::Point<int> (0, 90));
    EXPECT_EQ (parts[3]->getPosition(), juce::Point<int> (190, 89));
    // Borders are stretched along their side only and reach one pixel under the corners: the top
    // one runs from 9 to 191, while the corners meet it at 10 and 190.
    EXPECT_EQ (parts[4]->getBoundsInParent(), juce::Rectangle<int> (9, 0, 182, 5));
    EXPECT_EQ (parts[5]->getBoundsInParent(), juce::Rectangle<int> (0, 9, 6, 82));
    EXPECT_EQ (parts[6]->getBoundsInParent(), juce::Rectangle<int> (193, 9, 7, 81));
    EXPECT_EQ (parts[7]->getBoundsInParent(), juce::Rectangle<int> (9, 92, 182, 7));
    // BorderSize takes top, left, bottom, right, so the last two values stand in another order
    // than the parts.
    EXPECT_EQ (flex.getFrameInsets(), juce::BorderSize<int> (4, 5, 7, 6));

    // Called by hand because setting the same bounds again would not trigger a layout. The scroll
    // area is then 200 - 5 - 6 = 189 wide and 100 - 4 - 7 = 89 high.
    flex.resized();
    EXPECT_EQ (flex.getViewport().getBounds(), juce::Rectangle<int> (5, 4, 189, 89));
    // Laid out again, the borders keep their own sizes.
    flex.setSize (300, 100);
    EXPECT_EQ (parts[4]->getBoundsInParent(), juce::Rectangle<int> (9, 0, 282, 5));

    // A frame needs all eight parts. With seven, no insets are set and the scroll area stays at
    // the origin.
    auto& seven = box ("::hBars:false", { 0, 0, 200, 100 });
    seven.setFrame ({ part (10, 10), part (10, 10), part (10, 10), part (10, 10), part (1, 4), part (5, 1), part (6, 1) });
    EXPECT_EQ (seven.getViewport().getPosition(), juce::Point<int>());
    EXPECT_EQ (seven.getFrameInsets(), juce::BorderSize<int>());
}

TEST_F (FlexBoxTest, UnderlayThumbColourAndAccessibleTitles)
{
    auto& flex = box ("::showUnderlay:true::scrollThumbColour:argb_x23_ff123456::hBars:false", { 0, 0, 100, 100 });
    // The underlay is painted in the scroll bar's background colour, so an opaque colour is set
    // here that the cleared image cannot contain.
    flex.setColour (juce::ScrollBar::backgroundColourId, juce::Colour (0xff203040));
    juce::Image image (juce::Image::ARGB, 100, 100, true);
    {
        // The scope ends the Graphics before the pixels are read, so that its drawing has reached
        // the image.
        juce::Graphics g (image);
        flex.paintEntireComponent (g, false);
    }
    EXPECT_EQ (image.getPixelAt (50, 50), juce::Colour (0xff203040));
    EXPECT_EQ (flex.findColour (juce::ScrollBar::thumbColourId), juce::Colour (0xff123456));

    auto& plain = box ({}, { 0, 0, 100, 100 });
    juce::Image empty (juce::Image::ARGB, 100, 100, true);
    {
        juce::Graphics g (empty);
        plain.paintEntireComponent (g, false);
    }
    EXPECT_EQ (empty.getPixelAt (50, 50).getAlpha(), 0);

    // The title is passed on to the viewport and, with a suffix, to both bars, even though the
    // horizontal one is turned off. The box and the viewport themselves stay out of the
    // accessibility tree.
    flex.setAccessibleTitle ("Libraries");
    EXPECT_FALSE (flex.isAccessible());
    EXPECT_EQ (flex.getViewport().getTitle(), "Libraries");
    EXPECT_FALSE (flex.getViewport().isAccessible());
    EXPECT_EQ (flex.getViewport().getVerticalScrollBar().getTitle(), "Libraries vertical scrollbar");
    EXPECT_EQ (flex.getViewport().getHorizontalScrollBar().getTitle(), "Libraries horizontal scrollbar");
}
} // namespace
