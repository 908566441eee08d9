/*
 * Checks how the cached flex box turns cell data into records, how it makes components from them
 * and how it reports them. Data is laid out in full as records, while components are made just for
 * records near the visible area, so tests compare the two separately. Scrolling, resizing or a new
 * property drives further making, and callbacks hand over the cells concerned. Most tests use a
 * lone box from the fixture; those about registration and commands put the box in a host view and
 * attach it to the control tree. A small container class with fixed answers serves the sizing
 * test.
 */
#include <SvgCommandRecorder.h>
#include <SvgViewFixture.h>

#include <SvgViews/flex/SVGCachedFlexBox.h>

#include <gtest/gtest.h>

using Tandrel::SVGCachedFlexBox;

namespace
{
/** A container whose size context answers fixed values: 100 × 30 per entry, at least 70 high. */
class TestSizedContainer : public juce::Component, public Tandrel::SVGContainer
{
public:
    static constexpr auto keyword = "TestSizedContainer";

    TestSizedContainer (const Tandrel::SVGManager& m, const std::shared_ptr<juce::XmlElement>& genre,
                        const juce::XmlElement* instance)
        : Tandrel::SVGContainer (m)
    {
        initialise (*this, m, genre, instance);
        // The height of 20 comes back in the horizontal and wrapping cases of the sizing test,
        // where the context leaves it alone.
        setSize (100, 20);
    }

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override {}
    void setCellData (const juce::var&) override {}
    void layoutContent() override {}
    juce::Rectangle<int> getContextPair() override { return { 0, 0, 100, 30 }; }
    // This is the floor for the stacked height: one entry gives 30 and is raised to 70, while
    // three give 90 and pass unchanged.
    int getContextIndex() override { return 70; }
};

// Builds an array of equal cell objects, so a test's expected positions follow from the index
// alone.
juce::var rows (int count, const juce::String& genre = "TestRow")
{
    juce::Array<juce::var> cells;
    for (int i = 0; i < count; ++i)
        cells.add (juce::JSON::parse (R"({"genre": ")" + genre + "\"}"));
    return cells;
}

// Keeps the order of the list, so a test can also check the order in which cells are reported.
juce::StringArray idsOf (const SVGCachedFlexBox::CellList& cells)
{
    juce::StringArray ids;
    for (auto* c : cells)
        ids.add (c->getComponentID());
    return ids;
}

// Both ends are included: range (0, 15) gives sixteen IDs.
juce::StringArray range (int first, int last)
{
    juce::StringArray ids;
    for (int i = first; i <= last; ++i)
        ids.add (juce::String (i));
    return ids;
}

struct CachedFlexBoxTest : kwtest::SvgViewFixture
{
    // Makes a lone box outside any control tree. The properties are appended to the element's ID,
    // so they must be empty or begin with "::". Bounds come last, after the box has read its
    // properties; an empty rectangle gives a box without a size.
    SVGCachedFlexBox& box (const juce::String& properties, juce::Rectangle<int> bounds)
    {
        juce::XmlElement element ("g");
        element.setAttribute ("id", "list::genre:CachedFlexBox::hBars:false" + properties);
        auto* made = manager.createFromElement (element);
        // The component joins the fixture's list before its type is checked, so it is already held
        // there if the check throws.
        components.emplace_back (made);
        auto* cached = dynamic_cast<SVGCachedFlexBox*> (made);
        if (cached == nullptr)
            throw std::runtime_error ("not a cached flex box");
        cached->setBounds (bounds);
        return *cached;
    }

    /** A view with one cached box "list" of 200 × 400, not yet attached. */
    SVGCachedFlexBox& hostedBox (const juce::String& properties, juce::Component*& view)
    {
        const auto document = "<svg id=\"TestCachedHost::class:Generic\" xmlns=\"http://www.w3.org/2000/svg\" width=\"400\" "
                              "height=\"400\" viewBox=\"0 0 400 400\"><g id=\"list::genre:CachedFlexBox::hBars:false"
                            + properties + "\"><rect x=\"0\" y=\"0\" width=\"200\" height=\"400\" fill=\"none\"/></g></svg>";
        // The host document has to be registered before build can find it by name, and a count
        // other than one stops the test here.
        if (manager.addDocument (document) != 1)
            throw std::runtime_error ("host not registered");
        view = &build ("TestCachedHost");
        auto* cached = dynamic_cast<SVGCachedFlexBox*> (view->findChildWithID ("list"));
        if (cached == nullptr)
            throw std::runtime_error ("no cached box in the host");
        return *cached;
    }

    // Lists cells in the order the box holds them. After a jump this differs from data order, so a
    // match with range also shows that the cells were made in sequence.
    static juce::StringArray madeIds (const SVGCachedFlexBox& cached)
    {
        juce::StringArray ids;
        for (int i = 0; i < cached.getNumCells(); ++i)
            ids.add (cached.getCell (i)->getComponentID());
        return ids;
    }
};

//======================================================================================================
// Records and made cells

TEST_F (CachedFlexBoxTest, MakesOnlyTheCellsWithinOneViewOfTheVisibleArea)
{
    auto& cached = box ({}, { 0, 0, 200, 400 });
    cached.setCellData (rows (100));
    const auto& records = cached.getRecords();
    ASSERT_EQ (records.size(), 100u);
    // Rows are 50 high and take the box's width of 200, so record 7 starts at 7 * 50 = 350.
    EXPECT_EQ (records[7].bounds, juce::Rectangle<int> (0, 350, 200, 50));
    EXPECT_EQ (cached.propertyTree["cellCount"], juce::var (100));
    // The view ends at 400 and one more view reaches 800. Cell 15 starts at 750 and is made; cell
    // 16 would start at 800 and is not.
    EXPECT_EQ (madeIds (cached), range (0, 15));
    EXPECT_EQ (cached.getCell (3)->getBounds(), juce::Rectangle<int> (0, 150, 200, 50));
}

TEST_F (CachedFlexBoxTest, ViewPosScrollsInTenStepsAndMakesEveryCellOnTheWay)
{
    auto& cached = box ({}, { 0, 0, 200, 400 });
    cached.setCellData (rows (100));
    juce::Array<int> positions;
    // Set after the data, so the positions gathered come from the scroll. Repeated reports of one
    // position count once.
    cached.setVisibleAreaCallback ([&] (SVGCachedFlexBox&, const juce::Rectangle<int>& area) { positions.addIfNotAlreadyThere (area.getY()); });
    cached.propertyTree.setProperty ("viewPos", juce::Array<juce::var> { 0, 95 }, nullptr);
    // The scroll has finished when setProperty returns, as no message loop runs in between. It
    // ends at 91, not at the 95 asked for.
    EXPECT_EQ (cached.getViewport().getViewPositionY(), 91);
    EXPECT_TRUE (positions.contains (9) && positions.contains (45) && positions.contains (82)) << "steps of 9";
    // At 91 the view ends at 491, and one view further is 891. Cell 17 starts at 850 and is made,
    // cell 18 at 900 is not.
    EXPECT_EQ (madeIds (cached), range (0, 17));
}

TEST_F (CachedFlexBoxTest, TheFactoryHearsWhichCellsAreVisibleAndWhichLeft)
{
    // A height of 390 lies inside cell 7, which spans 350 to 400, so no cell edge falls on the
    // view's lower edge.
    auto& cached = box ({}, { 0, 0, 200, 390 });
    juce::StringArray visible, left;
    cached.setCellFactory ([&] (SVGCachedFlexBox&, SVGCachedFlexBox::CellList now, SVGCachedFlexBox::CellList gone) {
        visible = idsOf (now);
        left = idsOf (gone);
    });
    cached.setCellData (rows (100));
    EXPECT_EQ (visible, juce::StringArray ({ "7", "6", "5", "4", "3", "2", "1", "0" }));

    // The view now spans 151 to 541. Cell 2 ends at 150 and has left, cell 3 ends at 200 and
    // stays, and cell 10 starts at 500 and has come in. At 150 the bottom edge of cell 2 would
    // still count.
    cached.getViewport().setViewPosition (0, 151);
    EXPECT_EQ (visible, juce::StringArray ({ "10", "9", "8", "7", "6", "5", "4", "3" })) << "last made first";
    EXPECT_EQ (left, juce::StringArray ({ "2", "1", "0" }));
}

TEST_F (CachedFlexBoxTest, ACellIsVisibleByItsCorners)
{
    auto& cached = box ({}, { 0, 0, 200, 400 });
    cached.setCellData (rows (10));
    // Cell 1 spans y 50 to 100.
    EXPECT_FALSE (idsOf (cached.getVisibleCells ({ 0, 60, 200, 20 })).contains ("1")) << "every corner outside";
    // The area's top edge counts as inside. Cell 1 ends at exactly 100 and is visible; cell 0 ends
    // at 50 and is not.
    EXPECT_TRUE (idsOf (cached.getVisibleCells ({ 0, 100, 200, 20 })).contains ("1")) << "bottom edge on the top edge";
    EXPECT_FALSE (idsOf (cached.getVisibleCells ({ 0, 100, 200, 20 })).contains ("0"));

    // A hidden holder reports no visible cells, even for an area that covers its first rows.
    cached.getHolder().setVisible (false);
    EXPECT_TRUE (cached.getVisibleCells ({ 0, 0, 200, 400 }).isEmpty());
}

TEST_F (CachedFlexBoxTest, RecordsCountObjectsAndCellCountCountsElements)
{
    auto& cached = box ({}, { 0, 0, 200, 400 });
    cached.setCellData (juce::JSON::parse (R"([{"genre": "TestRow"}, 1, {"genre": "TestRow"}])"));
    ASSERT_EQ (cached.getRecords().size(), 2u);
    // The name comes from the count of objects, not from the array position: the second object
    // stands at position 2 but is called "1".
    EXPECT_EQ (cached.getRecords()[1].name, "1");
    EXPECT_EQ (cached.propertyTree["cellCount"], juce::var (3));

    // A genre that makes nothing keeps its place as an empty record, never made, taking no space.
    cached.setCellData (juce::JSON::parse (R"({"cells": [{"genre": "TestRow"}, {"genre": "NoSuchGenre"}, {"genre": "TestRow"}]})"));
    const auto& records = cached.getRecords();
    ASSERT_EQ (records.size(), 3u);
    EXPECT_TRUE (records[1].bounds.isEmpty());
    // The empty record adds no height, so the third record follows the first directly at 50.
    EXPECT_EQ (records[2].bounds.getY(), 50);
    EXPECT_EQ (madeIds (cached), juce::StringArray ({ "0", "2" }));

    // Data that is neither array nor object empties the box and its count.
    cached.setCellData ("nothing");
    // Cells made for the previous data must go as well, not just the records.
    EXPECT_EQ (cached.getNumCells(), 0);
    EXPECT_EQ (cached.propertyTree["cellCount"], juce::var (0));
}

TEST_F (CachedFlexBoxTest, ContainerGenresAreSizedByTheirContext)
{
    manager.registerClass<TestSizedContainer>();
    ASSERT_EQ (manager.addDocument (R"(<svg id="TestSized::class:TestSizedContainer" xmlns="http://www.w3.org/2000/svg" width="100" height="20"/>)"), 1);
    struct Case
    {
        const char* name;
        const char* properties;
        const char* cell;
        juce::Point<int> size;
    };
    // Vertical boxes multiply the entry height: 3 * 30 = 90, 1 * 30 raised to 70, 4 * 30 = 120.
    // The horizontal box multiplies the width instead, 3 * 100 = 300, and keeps the height of 20.
    const Case cases[] = {
        { "vertical, three presets", "", R"({"genre": "TestSized", "presetArray": [1, 2, 3]})", { 100, 90 } },
        { "vertical, at least the minimum", "", R"({"genre": "TestSized", "presetArray": [1]})", { 100, 70 } },
        { "vertical, cell data as the count", "", R"({"genre": "TestSized", "cellData": [1, 2, 3, 4]})", { 100, 120 } },
        { "horizontal", "::horizontal:true::vBars:false", R"({"genre": "TestSized", "presetArray": [1, 2, 3]})", { 300, 20 } },
        { "wrapping keeps the prototype's size", "::wrap:true", R"({"genre": "TestSized", "presetArray": [1, 2, 3]})", { 100, 20 } },
    };
    for (const auto& c : cases)
    {
        auto& cached = box (c.properties, { 0, 0, 400, 400 });
        cached.setCellData (juce::Array<juce::var> { juce::JSON::parse (c.cell) });
        ASSERT_EQ (cached.getRecords().size(), 1u) << c.name;
        // The single record starts at the origin, so its bottom right corner equals its size.
        EXPECT_EQ (cached.getRecords()[0].bounds.getBottomRight(), c.size) << c.name;
    }
}

TEST_F (CachedFlexBoxTest, ALaterLayoutLeavesMadeCellsWhereTheyAre)
{
    auto& cached = box ({}, { 0, 0, 200, 400 });
    cached.setCellData (rows (40));
    cached.propertyTree.setProperty ("spacing", 10, nullptr);
    // The record moves at once to 50 + 10 = 60, while the component made earlier keeps its old
    // position.
    EXPECT_EQ (cached.getRecords()[1].bounds.getY(), 60);
    EXPECT_EQ (cached.getCell (1)->getY(), 50);
    // Cells made afterwards follow the new layout.
    cached.getViewport().setViewPosition (0, 600);
    // Looked up by ID, because an index into the made cells follows the order of making. The view
    // ends at 1000 and one view further is 1400, so cell 20 at 1200 has been made.
    auto* later = cached.getHolder().findMadeCell ("20");
    ASSERT_NE (later, nullptr);
    EXPECT_EQ (later->getY(), 20 * 60);
}

TEST_F (CachedFlexBoxTest, ScrollToCellCountsRecordsAfterAJump)
{
    auto& cached = box ({}, { 0, 0, 200, 400 });
    cached.setCellData (rows (100));
    cached.propertyTree.setProperty ("scrollCellID", 60, nullptr);
    // Record 60 starts at 60 * 50 = 3000, although its component did not exist before the jump.
    EXPECT_EQ (cached.getViewport().getViewPositionY(), 3000);
    // The first cells were made before the jump and those around 3000 after it, so index 20 of the
    // made cells is a different cell. The scroll below must therefore use the record: 20 * 50 =
    // 1000.
    EXPECT_NE (cached.getCell (20)->getComponentID(), "20") << "made out of order";
    cached.scrollToCell (20);
    EXPECT_EQ (cached.getViewport().getViewPositionY(), 1000);
}

TEST_F (CachedFlexBoxTest, GetCellIndexFindsTheRecordOfAMatchingCell)
{
    auto& cached = box ({}, { 0, 0, 200, 400 });
    cached.setCellData (juce::JSON::parse (R"([{"genre": "TestRow", "label": "a"}, {"genre": "TestRow", "label": "b"}])"));
    auto* second = cached.getCell (1);
    juce::Component inner;
    second->addChildComponent (inner);
    // A component inside a cell leads to the cell around it, so a click target deep in a row can
    // be turned into its index.
    EXPECT_EQ (cached.getCellIndex (&inner), 1);
    EXPECT_EQ (cached.getCellIndex (nullptr), -1);
    // The match goes by the cell's properties. Once the label differs from the data, no record
    // fits and the answer is -1.
    dynamic_cast<Tandrel::SVGClass*> (second)->propertyTree.setProperty ("label", "changed", nullptr);
    EXPECT_EQ (cached.getCellIndex (second), -1);
    second->removeChildComponent (&inner);
}

//======================================================================================================
// In a control tree

TEST_F (CachedFlexBoxTest, LoadsItsResourceWhenRegisteredAndRegistersCellsBeforeTheRowCallback)
{
    juce::Component* view = nullptr;
    auto& cached = hostedBox ("::cellData:TestRows.json", view);
    EXPECT_EQ (cached.getRecords().size(), 0u) << "not before registration";
    juce::StringArray registered;
    // The state is looked up inside the callback, so an ID is gathered just when the cell's path
    // already exists at that moment.
    cached.setRowCallback ([&] (SVGCachedFlexBox&, const SVGCachedFlexBox::CellList& made) {
        for (auto* c : made)
            if (stateAt ("/TestCachedHost/list/" + c->getComponentID()).isValid())
                registered.add (c->getComponentID());
    });
    tree->attach (*view);
    EXPECT_EQ (cached.propertyTree["cellCount"], juce::var (3));
    EXPECT_EQ (registered, juce::StringArray ({ "0", "1", "2" }));
}

TEST_F (CachedFlexBoxTest, SendPosOnEveryUpdate)
{
    kwtest::SvgCommandRecorder page (*tree, { "sendPos" });
    juce::Component* view = nullptr;
    auto& cached = hostedBox ("::cmd:sendPos", view);
    tree->attach (*view);
    cached.setCellData (rows (20));
    // Drops what attaching and filling the box sent, leaving the two direct calls below to be
    // counted.
    page.heard.clear();
    cached.updateVisibleCells ({ 0, 0, 200, 400 });
    cached.updateVisibleCells ({ 0, 0, 200, 400 });
    // Both calls send, although the position has not changed in between.
    EXPECT_EQ (page.heard, juce::StringArray ({ "sendPos /TestCachedHost/list [0, 0]", "sendPos /TestCachedHost/list [0, 0]" }));
}

//======================================================================================================
// Without a size

TEST_F (CachedFlexBoxTest, DataGivenBeforeASizeAppearsAtTheFirstSizeAndSurvivesASizeOfZero)
{
    auto& cached = box ({}, {});
    juce::StringArray heard;
    cached.setCellFactory ([&] (SVGCachedFlexBox&, SVGCachedFlexBox::CellList now, SVGCachedFlexBox::CellList gone) {
        // Reading every cell handed over: a deleted one would stop AddressSanitizer here.
        for (auto* c : now)
            heard.add ("+" + c->getComponentID());
        for (auto* c : gone)
            heard.add ("-" + c->getComponentID());
    });
    cached.setCellData (rows (100));
    // Without a size there is no area to fill, so the records wait and no component is made.
    EXPECT_EQ (cached.getNumCells(), 0);
    EXPECT_EQ (cached.getRecords().size(), 100u);

    cached.setBounds (0, 0, 200, 400);
    EXPECT_EQ (madeIds (cached), range (0, 15));

    cached.setSize (0, 0);
    EXPECT_EQ (cached.getRecords().size(), 100u);
    // A size of zero keeps the sixteen cells, and growing back reuses them instead of making them
    // again.
    EXPECT_EQ (cached.getNumCells(), 16);
    cached.setSize (200, 400);
    EXPECT_EQ (cached.getNumCells(), 16);
    EXPECT_TRUE (heard.contains ("+0"));
}
} // namespace
