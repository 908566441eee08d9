/*
 * Checks two specialised flex boxes: the page switcher, which makes its own radio buttons from a
 * page count, and the list box, which stays one column and reads "rows". Most tests register a
 * small host document, attach the built view to the state tree and drive the control by writing
 * properties, since the radio group and the cell states exist only under a registered path.
 * Properties act synchronously, so cells and counts are checked right after each write.
 */
#include <SvgViewFixture.h>

#include <SvgViews/button/ButtonIds.h>
#include <SvgViews/core/PropertyIds.h>
#include <SvgViews/flex/FlexIds.h>
#include <SvgViews/flex/SVGListBox.h>
#include <SvgViews/flex/SVGPageSwitcher.h>

#include <gtest/gtest.h>

namespace Ids = Tandrel::Ids;
namespace BIds = Tandrel::ButtonIds;
namespace FlexIds = Tandrel::FlexIds;

namespace
{
// Makes a bare array of swatches, each 50 wide and of the given height, to be used where a list is
// given without a surrounding object.
juce::var swatches (int count, int height = 20)
{
    juce::Array<juce::var> cells;
    for (int i = 0; i < count; ++i)
        cells.add (juce::JSON::parse (R"({"genre": "TestSwatch", "size": [50, )" + juce::String (height) + "]}"));
    return cells;
}

struct PageSwitcherListBoxTest : kwtest::SvgViewFixture
{
    /** A registered view (the host) holding one control of the genre as "box", 200 × 100. */
    template <typename Control>
    Control& hosted (const juce::String& genreAndProperties, const juce::String& host = "TestBoxHost")
    {
        // The genre text is pasted into the id together with its "::" properties. The viewBox
        // equals the size, so the box is exactly 200 by 100 pixels. A test that needs two hosts
        // must give the second its own name, because the name is both the registered class and the
        // root of the state path.
        const auto document = R"(<svg id=")" + host + R"(::class:Generic" xmlns="http://www.w3.org/2000/svg" width="200" height="100" viewBox="0 0 200 100">)"
                              R"(<g id="box::genre:)" + genreAndProperties + R"("><rect x="0" y="0" width="200" height="100" fill="none"/></g></svg>)";
        if (manager.addDocument (document) != 1)
            throw std::runtime_error ("host not registered");
        auto& view = build (host);
        tree->attach (view);
        auto* control = dynamic_cast<Control*> (view.findChildWithID ("box"));
        if (control == nullptr)
            throw std::runtime_error ("no such control in the host");
        return *control;
    }

    // Positions are relative to the holder, so a scroll position does not change them.
    static std::vector<juce::Point<int>> positions (Tandrel::SVGFlexBox& flex)
    {
        std::vector<juce::Point<int>> result;
        for (auto* c : flex.getViewedComponent()->getCells())
            result.push_back (c->getPosition());
        return result;
    }
};

//======================================================================================================
// Page switcher

TEST_F (PageSwitcherListBoxTest, ThePageSwitcherMakesOneRadioButtonPerPage)
{
    auto& dots = hosted<Tandrel::SVGPageSwitcher> ("PageSwitcher::horizontal:true::spacing:4::buttonGenre:PageButton");
    // The genre of the buttons alone makes nothing; the page count has to arrive first.
    EXPECT_EQ (dots.getNumCells(), 0);

    dots.propertyTree.setProperty (BIds::externalCellCount, 3, nullptr);
    // Stops the test on a wrong count, since the loop below uses the indices 0 to 2.
    ASSERT_EQ (dots.getNumCells(), 3);
    EXPECT_EQ (static_cast<int> (dots.propertyTree[FlexIds::cellCount]), 3);
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE (i);
        auto* button = dots.getCellControl (i);
        ASSERT_NE (button, nullptr);
        EXPECT_EQ (dots.getCell (i)->getComponentID(), juce::String (i));
        // The path is relative to the button: from "/TestBoxHost/box/0" it leads to
        // "/TestBoxHost/box/pageGroup", so the dots share one group that belongs to this switcher.
        EXPECT_EQ (button->propertyTree[Ids::radio].toString(), "../pageGroup");
        EXPECT_TRUE (stateAt ("/TestBoxHost/box/" + juce::String (i)).isValid());
    }
    // One group below the switcher, with exactly one dot on.
    const auto group = stateAt ("/TestBoxHost/box/pageGroup");
    ASSERT_TRUE (group.isValid());
    // Checks only that some dot of this switcher is selected; the sum below makes sure that it is
    // exactly one.
    EXPECT_TRUE (group[Ids::selectedURL].toString().startsWith ("/TestBoxHost/box/"));
    int on = 0;
    for (int i = 0; i < 3; ++i)
        on += dynamic_cast<juce::Button*> (dots.getCell (i))->getToggleState() ? 1 : 0;
    EXPECT_EQ (on, 1);

    // "buttonState" makes them again: a property written on the old dot is gone.
    dots.getCellControl (0)->propertyTree.setProperty (BIds::label, "old", nullptr);
    // The label serves as a mark on the old button. The count is the same before and after, so its
    // absence is what shows that the buttons were replaced.
    dots.propertyTree.setProperty (BIds::buttonState, 1, nullptr);
    ASSERT_EQ (dots.getNumCells(), 3);
    EXPECT_FALSE (dots.getCellControl (0)->propertyTree.hasProperty (BIds::label));

    // Zero pages is a valid count: the dots leave together with their states, and "cellCount" is
    // written as 0.
    dots.propertyTree.setProperty (BIds::externalCellCount, 0, nullptr);
    EXPECT_EQ (dots.getNumCells(), 0);
    EXPECT_EQ (static_cast<int> (dots.propertyTree[FlexIds::cellCount]), 0);
    EXPECT_FALSE (stateAt ("/TestBoxHost/box/0").isValid());
}

TEST_F (PageSwitcherListBoxTest, ThePageSwitcherBuildsNothingWithoutBothProperties)
{
    struct Case
    {
        const char* name;
        const char* properties;
    };
    // Both cases receive a page count and a button state below, so the missing or empty genre is
    // the only thing that holds the switcher back.
    const Case cases[] = {
        { "no button genre", "" },
        { "an empty button genre", "::buttonGenre:" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::XmlElement element ("g");
        element.setAttribute ("id", juce::String ("dots::genre:PageSwitcher") + c.properties);
        auto* made = manager.createFromElement (element);
        components.emplace_back (made);
        auto& dots = dynamic_cast<Tandrel::SVGPageSwitcher&> (*made);
        dots.setBounds (0, 0, 100, 20);
        dots.propertyTree.setProperty (BIds::externalCellCount, 3, nullptr);
        dots.propertyTree.setProperty (BIds::buttonState, 2, nullptr);
        EXPECT_EQ (dots.getNumCells(), 0);
        // The property is not even created, unlike after a page count of zero with a genre, where
        // it is 0.
        EXPECT_FALSE (dots.propertyTree.hasProperty (FlexIds::cellCount));
    }
}

TEST_F (PageSwitcherListBoxTest, ThePageSwitcherPaintsNoUnderlay)
{
    juce::XmlElement element ("g");
    element.setAttribute ("id", "dots::genre:PageSwitcher::showUnderlay:true");
    auto* made = manager.createFromElement (element);
    components.emplace_back (made);
    made->setBounds (0, 0, 60, 20);
    // This is the colour a plain flex box uses for its underlay. It is opaque, so any underlay
    // would show as a pixel with alpha above 0.
    made->setColour (juce::ScrollBar::backgroundColourId, juce::Colour (0xff203040));
    juce::Image image (juce::Image::ARGB, 60, 20, true);
    {
        juce::Graphics g (image);
        made->paintEntireComponent (g, false);
    }
    EXPECT_EQ (image.getPixelAt (30, 10).getAlpha(), 0);
}

//======================================================================================================
// List box

TEST_F (PageSwitcherListBoxTest, TheListBoxStaysOneColumn)
{
    // The id asks for a wrapping row, which the list box ignores: the second cell lies at y 20 + 5
    // = 25, where a row would have put it at x 55.
    auto& list = hosted<Tandrel::SVGListBox> ("ListBox::horizontal:true::wrap:true::spacing:5::vBars:false");
    list.setCellData (juce::JSON::parse (R"({"rows": [{"genre": "TestSwatch", "size": [50, 20]},
                                                      {"genre": "TestSwatch", "size": [50, 20]}]})"));
    const std::vector<juce::Point<int>> column { { 0, 0 }, { 0, 25 } };
    EXPECT_EQ (positions (list), column);

    // Later writes stay in the tree; the layout does not follow.
    list.propertyTree.setProperty (FlexIds::horizontal, true, nullptr);
    list.propertyTree.setProperty (FlexIds::wrap, true, nullptr);
    list.setCellData (juce::JSON::parse (R"({"rows": [{"genre": "TestSwatch", "size": [50, 20]},
                                                      {"genre": "TestSwatch", "size": [50, 20]}]})"));
    // The written value can still be read from the tree, so the property does not tell how the
    // list is laid out.
    EXPECT_TRUE (static_cast<bool> (list.propertyTree[FlexIds::horizontal]));
    EXPECT_EQ (positions (list), column);
}

TEST_F (PageSwitcherListBoxTest, TheListBoxReadsRows)
{
    auto& list = hosted<Tandrel::SVGListBox> ("ListBox");
    struct Case
    {
        const char* name;
        juce::var data;
        int rows;
    };
    const Case cases[] = {
        { "an object with rows", juce::JSON::parse (R"({"rows": [{"genre": "TestSwatch"}, {"genre": "TestSwatch"}, {"genre": "TestSwatch"}]})"), 3 },
        { "an object with cells only", juce::JSON::parse (R"({"cells": [{"genre": "TestSwatch"}]})"), 0 },
        { "an array", swatches (2), 2 },
        { "rows that are no array", juce::JSON::parse (R"({"rows": 4})"), 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // One row goes in first, so an expected 0 proves that the data emptied the list. Data that
        // was merely ignored would leave 1.
        list.setCellData (swatches (1));
        list.setCellData (c.data);
        EXPECT_EQ (list.getNumCells(), c.rows);
        EXPECT_EQ (static_cast<int> (list.propertyTree[FlexIds::cellCount]), c.rows);
    }

    // A resource of rows, given at run time and in the list's id.
    list.propertyTree.setProperty (FlexIds::cellData, "TestListRows.json", nullptr);
    // Loading by name replaces the rows left by the last case, which were none.
    EXPECT_EQ (list.getNumCells(), 4);
    // Here the resource is named in the id, so the rows are there once the view is built, without
    // a later write.
    auto& fromId = hosted<Tandrel::SVGListBox> ("ListBox::cellData:TestListRows.json", "TestRowsHost");
    EXPECT_EQ (fromId.getNumCells(), 4);
    EXPECT_EQ (static_cast<int> (fromId.propertyTree[FlexIds::cellCount]), 4);
}
} // namespace
