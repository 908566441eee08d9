/*
 * Drives combo boxes through their property trees and through clicks, then checks texts, geometry,
 * notifications, commands and accessibility. A box is built by make from an id string whose parts
 * after "::" set properties, opened by open and closed by choose or by a click elsewhere. Clicks
 * and the delayed close arrive through the message loop, so the tests pump it until a condition
 * holds, while property writes act at once and are checked straight away. The fixture owns the
 * boxes and the page only holds them as children, which fixes the order of destruction. Loops over
 * case tables destroy each box before they make the next.
 */
#include <MessagePump.h>
#include <SvgCommandRecorder.h>
#include <SvgViewFixture.h>
#include <SyntheticMouse.h>

#include <SvgViews/button/SVGComboBox.h>
#include <SvgViews/core/PropertyIds.h>
#include <SvgViews/core/SVGBaseComponent.h>
#include <SvgViews/text/SVGLabel.h>

#include <gtest/gtest.h>

#include <chrono>
#include <limits>

namespace Ids = Tandrel::Ids;
using Tandrel::SVGButton;
using Tandrel::SVGComboBox;
using Tandrel::SVGManager;
using Clock = std::chrono::steady_clock;

namespace
{
/** Counts the notifications of one property of a tree. */
struct PropertyCounter : juce::ValueTree::Listener
{
    // A ValueTree is a handle to shared data, so this copy sees the writes made through the combo
    // box's own handle. Listeners belong to the handle they were added to, which is why it is kept
    // as a member for as long as the counting lasts.
    PropertyCounter (juce::ValueTree t, juce::Identifier p) : tree (std::move (t)), property (std::move (p))
    {
        tree.addListener (this);
    }
    ~PropertyCounter() override { tree.removeListener (this); }
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& changed) override
    {
        // JUCE calls this for changed values, not for a write of an equal one, so the count tells
        // a real or forced change from a repeated write. It also reports changes in child trees; a
        // property of the same name there would count too.
        if (changed == property)
            ++count;
    }
    juce::ValueTree tree;
    juce::Identifier property;
    int count = 0;
};

/** Combo boxes in a page (an SVGBaseComponent of 1280 by 800) attached to the fixture's control tree. */
struct ComboBoxTest : kwtest::SvgViewFixture
{
    // The expected list positions near the edges depend on this size, for example 800 - 84 = 716
    // for a list pushed up from the bottom.
    ComboBoxTest() { host.setSize (1280, 800); }

    ~ComboBoxTest() override
    {
        // Members of this struct are destroyed before those of its base, so without this loop the
        // page would go before the boxes inside it. The last one made goes first.
        while (! components.empty())
            components.pop_back();
    }

    // Returns a reference to a box owned by the components list, valid until it is destroyed or
    // the fixture ends. Throws when the id does not produce a combo box, so callers need no null
    // check. With inHost false the box gets no parent and is not attached to the control tree.
    SVGComboBox& make (const juce::String& instanceId, juce::Rectangle<int> bounds = { 100, 100, 160, 30 },
                       bool inHost = true)
    {
        const auto xml = juce::parseXML ("<g id=\"" + instanceId + "\"/>");
        auto* combo = dynamic_cast<SVGComboBox*> (manager.createFromElement (*xml));
        if (combo == nullptr)
            throw std::runtime_error ("not a combo box: " + instanceId.toStdString());
        components.emplace_back (combo);
        combo->setBounds (bounds);
        if (inHost)
        {
            // Added without being made visible, so that an id with visible:false keeps its effect;
            // addAndMakeVisible would override it.
            host.addChildComponent (combo);
            // Attached after the box is in the page, and again for each further box, so that the
            // new one joins the control tree too.
            tree->attach (host);
        }
        return *combo;
    }

    /** The text of the fixture genre's document with its root id replaced. */
    juce::String genreText (const juce::String& rootId) const
    {
        const auto stream = manager.openStream ("TestComboBox.svg");
        // The replaced text must match the root id in the file exactly. If it does not, replace
        // returns the document unchanged, still under its old name.
        return stream->readEntireStreamAsString().replace ("TestComboBox::class:ComboBox::items:one:two:three::selectedItem:two",
                                                           rootId);
    }

    static void set (SVGComboBox& combo, const juce::Identifier& name, const juce::var& value)
    {
        // Listeners run inside setProperty, so the effect of a write can be checked on the next
        // line without pumping.
        combo.propertyTree.setProperty (name, value, nullptr);
    }

    // Returns void because a fatal assertion needs that. When the list does not open, the
    // assertion leaves this helper and not the calling test.
    static void open (SVGComboBox& combo)
    {
        combo.getSelectedItemButton()->triggerClick();
        ASSERT_TRUE (kwtest::runMessageLoopUntil ([&] { return combo.isPopupVisible(); }));
    }

    // The index must lie within the present items, as nothing checks it here. The reference ends
    // when the items are rebuilt.
    static SVGButton& item (SVGComboBox& combo, int index) { return *combo.getItemButtons()[index]; }

    /** Clicks the item and pumps until the pop-up is closed; the time that took. */
    static std::chrono::milliseconds choose (SVGComboBox& combo, int index)
    {
        // The clock starts before the click is posted, so the time includes the message loop's own
        // latency. Lower bounds on it are therefore sharp, while upper bounds have to be generous.
        const auto start = Clock::now();
        item (combo, index).triggerClick();
        // An expectation rather than an assertion, since a function that returns a value cannot
        // use the fatal form.
        EXPECT_TRUE (kwtest::runMessageLoopUntil ([&] { return ! combo.isPopupVisible(); }));
        return std::chrono::duration_cast<std::chrono::milliseconds> (Clock::now() - start);
    }

    static juce::StringArray itemTexts (SVGComboBox& combo)
    {
        juce::StringArray texts;
        for (auto* button : combo.getItemButtons())
            texts.add (button->getButtonText());
        return texts;
    }

    Tandrel::SVGBaseComponent host;
};

TEST_F (ComboBoxTest, ShowsTheSelectedItemAndOpensOverThePage)
{
    // The id names no items: the three texts and the selected "two" come from the root id of the
    // genre's document.
    auto& combo = make ("combo::genre:TestComboBox");
    auto* button = combo.getSelectedItemButton();
    ASSERT_NE (button, nullptr);
    EXPECT_EQ (button->getButtonText(), "two");
    EXPECT_EQ (itemTexts (combo), juce::StringArray ({ "one", "two", "three" }));
    EXPECT_FALSE (combo.isPopupVisible());

    // The written defaults.
    EXPECT_EQ (combo.propertyTree["delay"], juce::var (0.05));
    // The index is still 0 although "two" stands at index 1: it is written by a choice, not
    // derived from the selected text.
    EXPECT_EQ (combo.propertyTree["selectedIndex"], juce::var (0));
    EXPECT_EQ (combo.propertyTree[Ids::click], juce::var (juce::Array<juce::var> { true, true }));

    auto* arrow = Tandrel::findDescendantWithId (*button, "normalArrow");
    open (combo);
    EXPECT_EQ (combo.getPopupHost(), &host);
    // The pop-up covers the whole page, not just the list, and so receives a click made beside the
    // list.
    EXPECT_EQ (combo.getPopUp().getBounds(), host.getLocalBounds());
    EXPECT_TRUE (button->getToggleState());
    EXPECT_FALSE (item (combo, 0).getToggleState());
    EXPECT_TRUE (item (combo, 1).getToggleState());
    EXPECT_FALSE (item (combo, 2).getToggleState());
    ASSERT_NE (arrow, nullptr);
    EXPECT_TRUE (arrow->isVisible());

    // The items joined the control tree with paths and one radio group.
    for (auto* i : combo.getItemButtons())
        EXPECT_TRUE (i->propertyTree.hasProperty (Ids::absoluteURL));
    EXPECT_EQ (item (combo, 0).propertyTree[Ids::radio], juce::var ("../itemId"));
    EXPECT_EQ (item (combo, 2).propertyTree["index"], juce::var (2));

    // Items rebuilt later are registered by the list.
    set (combo, "items", juce::Array<juce::var> { "a", "b" });
    // Writing items replaces the buttons at once, even while the list is open.
    EXPECT_EQ (itemTexts (combo), juce::StringArray ({ "a", "b" }));
    for (auto* i : combo.getItemButtons())
        EXPECT_TRUE (i->propertyTree.hasProperty (Ids::absoluteURL));
}

TEST_F (ComboBoxTest, ASingleItemHidesTheArrow)
{
    auto& combo = make ("combo::genre:TestComboBox::items:one");
    auto* arrow = Tandrel::findDescendantWithId (*combo.getSelectedItemButton(), "normalArrow");
    ASSERT_NE (arrow, nullptr);
    EXPECT_FALSE (arrow->isVisible());
    set (combo, "items", juce::Array<juce::var> { "a", "b" });
    // The arrow follows the number of items on each write, so it returns with the second item.
    EXPECT_TRUE (arrow->isVisible());
}

TEST_F (ComboBoxTest, ChoosingAnItemWritesTheChoiceAfterTheDelay)
{
    // This genre carries a delay of 0.2 in its own root id, to be compared with the same delay
    // given in an instance id.
    ASSERT_GT (manager.addDocument (genreText ("TestSlowComboBox::class:ComboBox::items:one:two:three::selectedItem:two::delay:0.2")), 0);
    struct Case
    {
        const char* name;
        const char* id;
        int choice;
        const char* selected;
        int index;
        // Expected changes of selectedItem while choosing. Choosing "two" when it is already
        // selected gives 0, yet still moves selectedIndex from 0 to 1; forceSelectUpdate makes the
        // same choice give 1.
        int notifications;
        int atLeastMs;
        double delay;
    };
    // A delay in the genre does not reach the instance, which reads 0.05 and closes after about 50
    // ms. The same 0.2 in the instance id is kept and gives 200 ms.
    const Case cases[] = {
        { "choosing three", "c::genre:TestComboBox::items:one:two:three::selectedItem:two", 2, "three", 2, 1, 50, 0.05 },
        { "choosing two again", "c::genre:TestComboBox::items:one:two:three::selectedItem:two", 1, "two", 1, 0, 50, 0.05 },
        { "choosing two again, forced", "c::genre:TestComboBox::items:one:two:three::selectedItem:two::forceSelectUpdate:true",
          1, "two", 1, 1, 50, 0.05 },
        { "with a suffix", "c::genre:TestComboBox::items:one:two:three", 2, "three dB", 2, 1, 50, 0.05 },
        { "delay in the genre is replaced", "c::genre:TestSlowComboBox", 0, "one", 0, 1, 50, 0.05 },
        { "delay in the instance", "c::genre:TestComboBox::delay:0.2", 0, "one", 0, 1, 200, 0.2 },
    };
    for (const auto& c : cases)
    {
        auto& combo = make (c.id);
        // Set before opening, so the buttons are relabelled first. The choice then stores the
        // label with its suffix, "three dB" and not "three".
        if (juce::String (c.selected).endsWith (" dB"))
            set (combo, "suffix", " dB");
        EXPECT_EQ (combo.propertyTree["delay"], juce::var (c.delay)) << c.name;
        open (combo);
        // Created once the list is open, so that earlier writes are not counted. It outlives the
        // box destroyed at the end of the pass, which works because its own handle keeps the
        // tree's data alive.
        PropertyCounter counter (combo.propertyTree, "selectedItem");
        const auto took = choose (combo, c.choice);
        EXPECT_EQ (combo.propertyTree["selectedItem"].toString(), c.selected) << c.name;
        EXPECT_EQ (combo.propertyTree["selectedIndex"], juce::var (c.index)) << c.name;
        EXPECT_EQ (combo.getSelectedItemButton()->getButtonText(), c.selected) << c.name;
        EXPECT_EQ (counter.count, c.notifications) << c.name;
        // JUCE's timer thread may fire a few milliseconds early.
        EXPECT_GE (took.count(), c.atLeastMs - 10) << c.name;
        EXPECT_LT (took.count(), 5000) << c.name;
        EXPECT_FALSE (combo.getSelectedItemButton()->getToggleState()) << c.name;
        destroy (combo);
    }

    // A delay that is not a number counts as absent: the written 0.05 applies.
    auto& combo = make ("c::genre:TestComboBox");
    set (combo, "delay", std::numeric_limits<double>::quiet_NaN());
    open (combo);
    const auto took = choose (combo, 0);
    // The 50 ms of the default delay, less the 10 ms allowed for an early timer.
    EXPECT_GE (took.count(), 40);
    EXPECT_LT (took.count(), 5000);
}

TEST_F (ComboBoxTest, ADelayedLambdaWaitsAtMostTenSeconds)
{
    bool fired = false;
    auto* lambda = new SVGManager::DelayedLambda ([&fired] { fired = true; }, 20000);
    // A request of 20000 ms is cut down to an interval of 10001.
    EXPECT_EQ (lambda->getTimerInterval(), 10001);
    EXPECT_TRUE (lambda->isTimerRunning());
    // Deleting a waiting object stops its timer without running the function.
    delete lambda;
    EXPECT_FALSE (fired);

    int calls = 0;
    new SVGManager::DelayedLambda ([&calls] { ++calls; }, 5);
    ASSERT_TRUE (kwtest::runMessageLoopUntil ([&] { return calls > 0; }));
    // A JUCE timer repeats until it is stopped, so the queue is pumped once more after the first
    // call to show that the function ran once.
    ASSERT_TRUE (kwtest::runPostedMessages());
    EXPECT_EQ (calls, 1);
}

TEST_F (ComboBoxTest, ClosingWithoutAChoice)
{
    auto& combo = make ("combo::genre:TestComboBox");
    // Spans both ways of closing below, so the final 0 holds for the two together.
    PropertyCounter counter (combo.propertyTree, "selectedItem");

    // A click beside the list.
    open (combo);
    // The point (5, 5) lies in the pop-up but outside the list, which starts at (100, 100) with
    // the default bounds.
    combo.getPopUp().mouseDown (kwtest::makeMouseEvent (combo.getPopUp(), { 5.0f, 5.0f }));
    ASSERT_TRUE (kwtest::runMessageLoopUntil ([&] { return ! combo.isPopupVisible(); }));
    EXPECT_FALSE (combo.getSelectedItemButton()->getToggleState());

    // A second click on the button.
    open (combo);
    // The button is on while the list is open, so this click turns it off and closes the list.
    combo.getSelectedItemButton()->triggerClick();
    ASSERT_TRUE (kwtest::runMessageLoopUntil ([&] { return ! combo.isPopupVisible(); }));
    EXPECT_EQ (counter.count, 0);
    EXPECT_EQ (combo.propertyTree["selectedItem"].toString(), "two");
}

TEST_F (ComboBoxTest, ThePopUpListIsPlacedByTheAlignmentWords)
{
    // Across, a box at 100 and 200 wide puts the list at 100 + (200 - 142) / 2 = 129 when centred
    // and at 300 - 142 = 158 when right-aligned. The button, 160 wide, moves within the box by
    // (200 - 160) / 2 = 20 or by 40.
    struct Case
    {
        const char* name;
        const char* id;
        juce::Rectangle<int> comboBounds;
        // Down, a list at 780 would end at 864, so it moves up to 800 - 84 = 716. Bottom gives 430
        // - 84 = 346 and middle 415 - 42 = 373. Padding of 10 keeps the right-aligned list at 1280
        // - 10 - 142 = 1128 instead of 1138. A word unknown for the axis leaves the list at x 0.
        juce::Rectangle<int> list;
        int buttonX;
    };
    // Items 120 by 24, a frame of 6: the list is 6 + 10 + 6 + 120 = 142 wide and 3 * 24 + 12 = 84 high.
    const Case cases[] = {
        { "left, top", "c::genre:TestComboBox", { 100, 100, 160, 30 }, { 100, 100, 142, 84 }, 0 },
        { "centre", "c::genre:TestComboBox::hAlign:centre", { 100, 100, 200, 30 }, { 129, 100, 142, 84 }, 20 },
        { "right", "c::genre:TestComboBox::hAlign:right", { 100, 100, 200, 30 }, { 158, 100, 142, 84 }, 40 },
        { "offset", "c::genre:TestComboBox::popupHOffset:15", { 100, 100, 160, 30 }, { 115, 100, 142, 84 }, 0 },
        { "top near the bottom", "c::genre:TestComboBox", { 100, 780, 160, 30 }, { 100, 716, 142, 84 }, 0 },
        { "bottom", "c::genre:TestComboBox::vAlign:bottom", { 100, 400, 160, 30 }, { 100, 346, 142, 84 }, 0 },
        { "middle", "c::genre:TestComboBox::vAlign:middle", { 100, 400, 160, 30 }, { 100, 373, 142, 84 }, 0 },
        { "padding at the left edge", "c::genre:TestComboBox::popupPadding:10", { 0, 100, 160, 30 }, { 10, 100, 142, 84 }, 0 },
        { "padding at the right edge", "c::genre:TestComboBox::popupPadding:10::hAlign:right", { 1120, 100, 160, 30 },
          { 1128, 100, 142, 84 }, 0 },
        { "an unknown word", "c::genre:TestComboBox::hAlign:middle", { 100, 100, 160, 30 }, { 0, 100, 142, 84 }, 0 },
    };
    for (const auto& c : cases)
    {
        auto& combo = make (c.id, c.comboBounds);
        open (combo);
        // The list's bounds are relative to the pop-up, which covers the page, so they compare
        // directly with page coordinates.
        EXPECT_EQ (combo.getList().getBounds(), c.list) << c.name;
        EXPECT_EQ (combo.getSelectedItemButton()->getX(), c.buttonX) << c.name;
        EXPECT_EQ (combo.getComboRectangle(), c.comboBounds) << c.name;
        destroy (combo);
    }

    // A combo box of zero size takes its button's.
    auto& empty = make ("c::genre:TestComboBox", { 50, 60, 0, 0 });
    EXPECT_EQ (empty.getBounds(), juce::Rectangle<int> (50, 60, 160, 30));
}

TEST_F (ComboBoxTest, AutoResizeAndAutoFitFollowTheWidestItem)
{
    // Underscores in an id stand for spaces, so the second item reads "a much longer item text",
    // the string measured below.
    auto& combo = make ("combo::genre:TestComboBox::autoResize:true::autoFit:true::items:a:a_much_longer_item_text");
    auto* label = combo.getItemButtons()[1]->getLabel();
    ASSERT_NE (label, nullptr);
    const auto scrollBar = combo.getLookAndFeel().getDefaultScrollbarWidth();
    // The offset is the part of an item's width of 120 that its label does not take, plus room for
    // a scroll bar. Adding the text's width to it gives the widest item.
    EXPECT_EQ (combo.getLabelOffset(), scrollBar + 120 - label->getWidth());
    const auto widest = combo.getLabelOffset() + label->getFont().getStringWidth ("a much longer item text");
    EXPECT_EQ (combo.getWidestItem(), widest);

    open (combo);
    // The same sum as for a list of fixed width, with the measured width in place of 120.
    EXPECT_EQ (combo.getList().getWidth(), 6 + 10 + 6 + widest);

    auto* selectedLabel = combo.getSelectedItemButton()->getLabelComponent();
    ASSERT_NE (selectedLabel, nullptr);
    // Taking the offset away leaves the bare text width, and the scroll bar's width is added
    // again. The arrow then follows 30 after the label.
    EXPECT_EQ (selectedLabel->getWidth(), widest - combo.getLabelOffset() + scrollBar);
    auto* button = combo.getSelectedItemButton();
    auto* arrow = Tandrel::findDescendantWithId (*button, "normalArrow");
    ASSERT_NE (arrow, nullptr);
    EXPECT_EQ (button->getLocalPoint (arrow, juce::Point<int>()).x, selectedLabel->getWidth() + 30);

    // Short items keep the least width of 60.
    set (combo, "items", "a");
    // The width is worked out anew from the present items, so the long text before leaves no
    // trace.
    EXPECT_EQ (combo.getWidestItem(), 60);

    // The product mode's fixed arrow.
    auto& mode = make ("productModeComboBox::genre:TestComboBox::autoFit:true::autoResize:true::fixedArrow:true");
    mode.autoFit();
    auto* modeArrow = Tandrel::findDescendantWithId (*mode.getSelectedItemButton(), "normalArrow");
    ASSERT_NE (modeArrow, nullptr);
    // The fixed arrow is measured back from the button's width of 160, which gives -135, left of
    // the button's own origin.
    EXPECT_EQ (mode.getSelectedItemButton()->getLocalPoint (modeArrow, juce::Point<int>()).x, 160 - 295);
}

TEST_F (ComboBoxTest, ItemsComeFromItemsEnabledAndAutoFill)
{
    struct Case
    {
        const char* name;
        const char* id;
        juce::StringArray texts;
        juce::Array<bool> enabled;
    };
    // Items without an entry in itemsEnabled are enabled. Auto fill appends to the given items,
    // counting from one above the offset: 10 + 1, 10 + 2 and 10 + 3 after "x". A number as items
    // gives an empty list, and a fill count that is not a number adds nothing.
    const Case cases[] = {
        { "items enabled shorter than items", "c::genre:TestComboBox::itemsEnabled:false", { "one", "two", "three" },
          { false, true, true } },
        { "auto fill", "c::genre:TestComboBox::items:x::autoFill:3::autoFillOffset:10", { "x", "11", "12", "13" },
          { true, true, true, true } },
        { "items as a number", "c::genre:TestComboBox::items:5", {}, {} },
        { "auto fill not a number", "c::genre:TestComboBox::items:x::autoFill:abc", { "x" }, { true } },
    };
    for (const auto& c : cases)
    {
        auto& combo = make (c.id);
        EXPECT_EQ (itemTexts (combo), c.texts) << c.name;
        // Bounded by both lengths, so a wrong number of items is reported by the check above and
        // not read out of range here.
        for (int i = 0; i < c.enabled.size() && i < combo.getItemButtons().size(); ++i)
            EXPECT_EQ (item (combo, i).isEnabled(), c.enabled[i]) << c.name << " " << i;
        destroy (combo);
    }

    // A suffix relabels the existing buttons.
    auto& combo = make ("c::genre:TestComboBox");
    auto* first = combo.getItemButtons()[0];
    set (combo, "suffix", " dB");
    // The same object as before: a suffix changes labels in place, unlike a write to items, which
    // makes new buttons. Pointers to the items stay valid across it.
    EXPECT_EQ (combo.getItemButtons()[0], first);
    EXPECT_EQ (itemTexts (combo), juce::StringArray ({ "one dB", "two dB", "three dB" }));
}

TEST_F (ComboBoxTest, CommandsInfoAndAccessibility)
{
    kwtest::SvgCommandRecorder recorder (*tree, { "comboCmd" });
    auto& combo = make ("combo::genre:TestComboBox::cmd:comboCmd::useTextForInfo:true");
    EXPECT_EQ (item (combo, 2).propertyTree[Ids::info], juce::var ("three"));

    combo.setAccessiblePrefix ("Sort");
    EXPECT_EQ (item (combo, 0).getTitle(), "Sort one");
    // The combo box's own handler speaks for the button, naming the selected text in its title, so
    // the button itself stays out of the accessibility tree.
    EXPECT_FALSE (combo.getSelectedItemButton()->isAccessible());

    open (combo);
    choose (combo, 2);
    // One round sends three commands in order: the button going on as the list opens, the chosen
    // text, and the button going off as it closes.
    ASSERT_TRUE (kwtest::runMessageLoopUntil ([&] { return recorder.heard.size() >= 3; }));
    ASSERT_EQ (recorder.values.size(), 3);
    EXPECT_EQ (recorder.values[0]["toggle"], juce::var (true));
    EXPECT_TRUE (recorder.values[0].hasProperty ("modifiers"));
    EXPECT_EQ (recorder.values[1], juce::var ("three"));
    EXPECT_EQ (recorder.values[2]["toggle"], juce::var (false));

    combo.setTitle ("Sort by");
    auto handler = combo.createAccessibilityHandler();
    EXPECT_EQ (handler->getRole(), juce::AccessibilityRole::comboBox);
    EXPECT_EQ (handler->getTitle(), "Sort by selected three");
    EXPECT_TRUE (handler->getCurrentState().isExpandable());
    EXPECT_TRUE (handler->getCurrentState().isCollapsed());
    ASSERT_TRUE (handler->getActions().invoke (juce::AccessibilityActionType::press));
    // Pressing through accessibility opens the list within the call, so nothing is pumped before
    // this check, unlike after triggerClick.
    EXPECT_TRUE (combo.isPopupVisible());
    EXPECT_TRUE (handler->getCurrentState().isExpanded());
}

TEST_F (ComboBoxTest, MidiValuesChooseByNoteOrNumber)
{
    struct Case
    {
        const char* source;
        int value;
        const char* selected;
        int mode;
    };
    // The chosen text is made from the MIDI value and need not be one of the items: note 60 gives
    // "C4", which the list does not hold.
    const Case cases[] = { { "note", 60, "C4", 0 }, { "ccNumber", 7, "7", 1 } };
    for (const auto& c : cases)
    {
        auto& combo = make (juce::String ("c::genre:TestComboBox::midiSource:") + c.source);
        open (combo);
        EXPECT_EQ (combo.getMidiEditMode(), c.mode) << c.source;
        // Opening the list registers this box's path as the target of MIDI editing, and closing it
        // clears the path again.
        EXPECT_EQ (tree->getMidiEditURL(), combo.propertyTree[Ids::absoluteURL].toString()) << c.source;
        // Choosing by MIDI skips the delay: the value is stored and the list closed before
        // setProperty returns.
        set (combo, "midiValue", c.value);
        EXPECT_EQ (combo.propertyTree["selectedItem"].toString(), c.selected) << c.source;
        EXPECT_FALSE (combo.isPopupVisible()) << c.source;
        EXPECT_TRUE (tree->getMidiEditURL().isEmpty()) << c.source;
        destroy (combo);
    }
}

TEST_F (ComboBoxTest, AHiddenInstanceShownLaterOpensAFullList)
{
    auto& combo = make ("combo::genre:TestComboBox::visible:false");
    EXPECT_FALSE (combo.isVisible());
    set (combo, Ids::visible, true);
    EXPECT_TRUE (combo.isVisible());
    open (combo);
    EXPECT_TRUE (combo.getList().isVisible());
    // The items were made while the box was hidden, and the list must still hold them all once it
    // is shown.
    EXPECT_EQ (combo.getList().getNumCells(), 3);
    EXPECT_EQ (combo.getList().getHeight(), 84);
}

TEST_F (ComboBoxTest, BrokenGenresNoHostAndDeletionBeforeTheClose)
{
    const auto file = manager.openStream ("TestComboBox.svg")->readEntireStreamAsString();
    // Cuts one layer out of the document, from its opening tag to the end of that line, so the
    // layer must stand on a single line in the file. The root is renamed so that the result can be
    // added beside the intact genre.
    const auto withoutLayer = [&file] (const juce::String& name, const juce::String& rootName) {
        const auto start = file.indexOf ("<g id=\"" + name);
        auto text = file.substring (0, start) + file.substring (file.indexOf (start, "\n"));
        return text.replace ("TestComboBox::class", rootName + "::class");
    };
    ASSERT_GT (manager.addDocument (withoutLayer ("selectedItem", "TestNoSelected")), 0);
    ASSERT_GT (manager.addDocument (withoutLayer ("listItem", "TestNoList")), 0);
    for (const auto* genre : { "TestNoSelected", "TestNoList" })
    {
        auto& combo = make (juce::String ("c::genre:") + genre);
        // Without one of its two layers the box is inert. The calls below must then be harmless in
        // any state, while the property tree still stores what is written to it.
        EXPECT_TRUE (combo.isInert()) << genre;
        set (combo, "items", juce::Array<juce::var> { "a", "b" });
        set (combo, "selectedItem", "b");
        set (combo, "forceUpdate", true);
        set (combo, "autoFit", true);
        combo.openPopup();
        combo.closePopup();
        combo.setAccessiblePrefix ("x");
        combo.createAccessibilityHandler()->getActions().invoke (juce::AccessibilityActionType::press);
        EXPECT_FALSE (combo.isPopupVisible()) << genre;
        EXPECT_EQ (combo.propertyTree["selectedItem"], juce::var ("b")) << genre;
        destroy (combo);
    }

    // No page above it: the list does not open and the button goes off again.
    auto& loose = make ("c::genre:TestComboBox", { 0, 0, 160, 30 }, false);
    loose.getSelectedItemButton()->triggerClick();
    // There is no later state to wait for, so the posted click is simply run and the result read.
    ASSERT_TRUE (kwtest::runPostedMessages());
    EXPECT_FALSE (loose.isPopupVisible());
    EXPECT_FALSE (loose.getSelectedItemButton()->getToggleState());
    EXPECT_EQ (loose.getPopupHost(), nullptr);

    // The combo box deleted before its delayed close.
    auto& doomed = make ("c::genre:TestComboBox::delay:0.05");
    open (doomed);
    int fired = 0;
    item (doomed, 2).triggerClick();
    // The item going on shows that the click was handled and the delayed close is now waiting.
    // Destroying the box before that would test nothing.
    ASSERT_TRUE (kwtest::runMessageLoopUntil ([&] { return item (doomed, 2).getToggleState(); }));
    destroy (doomed);
    // Runs 100 ms from now, after the close due at 50 ms, so by the time it fires the close has
    // met a box that is gone.
    new SVGManager::DelayedLambda ([&fired] { ++fired; }, 100);
    ASSERT_TRUE (kwtest::runMessageLoopUntil ([&] { return fired > 0; }));

    // The item deleted before the delayed close: the list is rebuilt meanwhile.
    auto& combo = make ("c::genre:TestComboBox::delay:0.05");
    open (combo);
    PropertyCounter counter (combo.propertyTree, "selectedItem");
    item (combo, 2).triggerClick();
    ASSERT_TRUE (kwtest::runMessageLoopUntil ([&] { return item (combo, 2).getToggleState(); }));
    // Replaces the clicked button while its close is waiting. That close then has no item to act
    // for: the list stays open and no choice is written.
    set (combo, "items", juce::Array<juce::var> { "x", "y" });
    new SVGManager::DelayedLambda ([&fired] { ++fired; }, 100);
    // The counter is shared with the earlier wait and already stands at 1, hence the comparison
    // with 1.
    ASSERT_TRUE (kwtest::runMessageLoopUntil ([&] { return fired > 1; }));
    EXPECT_TRUE (combo.isPopupVisible());
    EXPECT_EQ (counter.count, 0);
}
} // namespace
