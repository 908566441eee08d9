/*
 * Builds buttons from SVG element ids, drives them with made-up mouse, key and property events,
 * and checks the outcome in three places: the property tree, the named commands and the drawn
 * pixels. Buttons come from two sources. Loose ones are built straight from an element and belong
 * to no control tree, while view buttons are found by path in a view attached to the fixture's
 * tree. The two behave differently in how a click ends and in drag reports, so the choice matters
 * in each test. Listeners are attached after the button is built and before the action under test,
 * so the logs hold only what that action wrote.
 */
#include <FakeChooserLauncher.h>
#include <MessagePump.h>
#include <PixelProbe.h>
#include <SvgViewFixture.h>
#include <SyntheticMouse.h>

#include <SvgViews/button/ButtonIds.h>
#include <SvgViews/button/SVGButton.h>
#include <SvgViews/button/SVGDynamicIcon.h>
#include <SvgViews/button/SVGFileChooserButton.h>
#include <SvgViews/button/SVGIconButton.h>
#include <TempDir.h>
#include <SvgViews/core/PropertyIds.h>
#include <SvgViews/core/SVGCommandBroadcaster.h>
#include <SvgViews/text/LabelIds.h>
#include <SvgViews/text/SVGLabel.h>

#include <gtest/gtest.h>

namespace Ids = Tandrel::Ids;
namespace BIds = Tandrel::ButtonIds;
using Tandrel::SVGButton;

namespace
{
// The colours of the fixture genres' state groups.
const juce::Colour normalColour (0xff202080), overColour (0xff208020), downColour (0xff802020),
    disabledColour (0xff808080), normalOnColour (0xff2020f0), overOnColour (0xff20f020), downOnColour (0xfff02020),
    disabledOnColour (0xffc0c0c0);

// Wraps a list of mixed values in one var, since several button properties take a list. Numbers,
// bools and strings keep their own types, so a 0 in the list stays a number and does not become
// the text "0".
juce::var array (std::initializer_list<juce::var> values)
{
    return juce::Array<juce::var> (values);
}

/** Records the changes of every property tree below the root, in order, as "name=value". */
struct ChangeRecorder : juce::ValueTree::Listener
{
    // A ValueTree is a handle on shared data, and listeners belong to the handle they were added
    // to. The recorder therefore registers on its own member and removes itself from that same
    // member. A caller's temporary handle may go away without ending the recording.
    explicit ChangeRecorder (juce::ValueTree t) : tree (std::move (t)) { tree.addListener (this); }
    ~ChangeRecorder() override { tree.removeListener (this); }

    // Runs for the watched tree and for its descendants, because ValueTree passes property changes
    // up to its parents. The value is read at the moment of the change, so a later write does not
    // alter an earlier entry. Bools print as 1 and 0, so setting "clicked" to true is logged as
    // "clicked=1".
    void valueTreePropertyChanged (juce::ValueTree& changed, const juce::Identifier& name) override
    {
        if (name != Ids::control && name != Ids::tree)
            changes.add (name.toString() + "=" + changed[name].toString());
    }

    juce::ValueTree tree;
    juce::StringArray changes;
};

/** Hears the named command of a control tree once the tree announces it. */
struct CommandHearer : juce::ChangeListener
{
    // At first this listens to the tree alone. The command's broadcaster is looked up in the
    // callback, so a hearer can be created before the broadcaster can be found.
    CommandHearer (Tandrel::SVGControlTree& t, juce::String n) : tree (t), name (std::move (n)) { tree.addChangeListener (this); }
    ~CommandHearer() override { tree.removeChangeListener (this); }

    void changeListenerCallback (juce::ChangeBroadcaster* source) override
    {
        if (source == &tree)
        {
            // An announcement that comes before the named command exists finds nothing and is
            // ignored. Adding the same listener twice has no effect in a ChangeBroadcaster, so
            // repeated announcements do not make one command count twice.
            if (auto* b = tree.findCommandBroadcaster (name))
                b->addChangeListener (this);
            return;
        }
        auto* b = dynamic_cast<Tandrel::SVGCommandBroadcaster*> (source);
        // The value is recorded before the hook runs, because the hook may delete the view and the
        // button that sent the command.
        heard.add (b->getValue().toString());
        if (onCommand)
            onCommand();
    }

    Tandrel::SVGControlTree& tree;
    juce::String name;
    juce::StringArray heard;
    // Optional action to run on each command. When it is empty, commands are just recorded.
    std::function<void()> onCommand;
};

struct ButtonTest : kwtest::SvgViewFixture
{
    // The standalone check is shared by the whole class, so it is set for each test and cleared
    // again in the destructor. Otherwise the answer chosen by one test would still hold in the
    // next. Here it says yes, which lets the Return key click unless a test replaces it.
    ButtonTest() { SVGButton::setStandaloneCheck ([] { return true; }); }
    ~ButtonTest() override { SVGButton::setStandaloneCheck ({}); }

    /** The button of an instance element with the id, as a container builds it (unregistered). */
    SVGButton& make (const juce::String& instanceId)
    {
        // The id carries the whole configuration: a name, then "::" and "name:value" pairs, one of
        // which names the genre. It is pasted into the XML unescaped, so an id passed in must not
        // contain a double quote.
        const auto xml = juce::parseXML ("<g id=\"" + instanceId + "\"/>");
        auto* component = manager.createFromElement (*xml);
        // The component goes into the fixture's list before its type is checked, so it is still
        // owned there when the check throws.
        components.emplace_back (component);
        // A wrong type throws instead of using a gtest ASSERT, because those macros return without
        // a value and cannot be used in a function that returns a reference.
        auto* button = dynamic_cast<SVGButton*> (component);
        if (button == nullptr)
            throw std::runtime_error ("not a button: " + instanceId.toStdString());
        return *button;
    }

    /** The registered button of the view at the path. */
    SVGButton& viewButton (const juce::String& path)
    {
        // The view is built and attached on the first request and reused afterwards, so several
        // calls in one test see the same button. A test that deletes the view must set the pointer
        // back to null, or the next call would use the dead one.
        if (view == nullptr)
        {
            view = &build ("TestButtonView");
            tree->attach (*view);
        }
        auto* button = dynamic_cast<SVGButton*> (componentAt (path));
        if (button == nullptr)
            throw std::runtime_error ("no button at " + path.toStdString());
        return *button;
    }

    // Renders the component with its children and reads one pixel. The default point suits the 100
    // by 40 drawings: it is in the middle and near the top edge, above the label, which starts at
    // 10, 10, so text cannot disturb the colour.
    static juce::Colour colourAt (juce::Component& c, int x = 50, int y = 4)
    {
        const auto image = c.createComponentSnapshot (c.getLocalBounds());
        return image.getPixelAt (x, y);
    }

    // Sends enter, press and release in the order a real pointer gives them. The enter goes
    // through the Component type because Button declares that method protected, and the virtual
    // call still reaches the button's own version. The message loop is not run here, so a test
    // that needs the released state must wait for it.
    static void click (SVGButton& button, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        static_cast<juce::Component&> (button).mouseEnter (kwtest::makeMouseEvent (button, { 5.0f, 5.0f }));
        button.mouseDown (kwtest::makeMouseEvent (button, { 5.0f, 5.0f }, mods));
        button.mouseUp (kwtest::makeMouseEvent (button, { 5.0f, 5.0f }, mods));
    }

    // The attached view, or null while none exists. It is built on demand by viewButton.
    juce::Component* view = nullptr;
};

//======================================================================================================
// Construction

TEST_F (ButtonTest, ConstructionKeepsTheRulesOfItsOrder)
{
    // The genre id holds both "value:true" and "toggle:false", so one document shows that they are
    // treated differently. The toggle setting reaches a button of this genre, while the value
    // counts only when the instance carries it. The "label" layer is a bare rectangle, not a
    // Label.
    ASSERT_EQ (manager.addDocument (R"(<svg id="TestGenreValue::class:Button::value:true::toggle:false::front:label" )"
                                    R"(xmlns="http://www.w3.org/2000/svg" width="60" height="30" viewBox="0 0 60 30">)"
                                    R"(<g id="normal"><rect width="60" height="30" fill="#202080"/></g>)"
                                    R"(<g id="label"><rect x="5" y="5" width="20" height="10" fill="#ffffff"/></g></svg>)"),
               1);
    struct Case
    {
        const char* name;
        const char* id;
        bool toggles;
        bool on;
        // The button's style as a number: 0 when no scaling applies or an unknown one is given,
        // and 2 for "stretched".
        juce::int32 style;
    };
    const Case cases[] = {
        { "toggle:false in a genre does not toggle", "a::genre:TestGenreValue", false, false, 0 },
        { "value only in the genre is lost", "c::genre:TestGenreValue", false, false, 0 },
        { "value in the instance is on", "d::genre:TestButtonAllStates::value:true", true, true, 0 },
        { "scaling:centre changes nothing", "e::genre:TestButtonAllStates::scaling:centre", true, false, 0 },
        { "scaling:stretched", "f::genre:TestButtonAllStates::scaling:stretched", true, false, 2 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto& button = make (c.id);
        EXPECT_EQ (button.getClickingTogglesState(), c.toggles);
        EXPECT_EQ (button.getToggleState(), c.on);
        // The toggle state and the tree's value must agree. A missing property reads as false, so
        // this also holds for a button that never had a value written.
        EXPECT_EQ (static_cast<bool> (button.propertyTree[Ids::value]), c.on);
        EXPECT_EQ (static_cast<juce::int32> (button.getStyle()), c.style);
    }

    // Switching toggling off later is no switch.
    auto& toggling = make ("b::genre:TestButtonAllStates");
    toggling.propertyTree.setProperty (BIds::toggle, false, nullptr);
    EXPECT_TRUE (toggling.getClickingTogglesState());

    // Zero width: the image's drawing size. A "label" layer that is no Label gives no label, but the text.
    auto& plain = make ("g::genre:TestGenreValue::label:Hello");
    EXPECT_EQ (plain.getWidth(), 60);
    EXPECT_EQ (plain.getHeight(), 30);
    EXPECT_EQ (plain.getLabel(), nullptr);
    // The two getters differ on purpose. The layer's rectangle still becomes a component that is
    // laid out with the button, but it is no Label and cannot show text, so getLabel gives null
    // and the caption remains available as the button's own text.
    EXPECT_NE (plain.getLabelComponent(), nullptr);
    EXPECT_EQ (plain.getButtonText(), "Hello");

    // Without genre XML: an empty button, nothing initialised.
    SVGButton empty (manager, nullptr, nullptr);
    EXPECT_EQ (empty.getShownImage(), nullptr);
    EXPECT_EQ (empty.getLayers(), nullptr);
    EXPECT_FALSE (empty.propertyTree.hasProperty (Ids::value));
}

TEST_F (ButtonTest, ChildrenAreOrderedHighlightImageLabels)
{
    auto& button = make ("a::genre:TestButtonTwoLabels::twoLabels:true");
    ASSERT_NE (button.getLabel(), nullptr);
    ASSERT_NE (button.getSecondaryLabel(), nullptr);
    // Children are painted in list order, so a later one covers an earlier one. Positions are
    // counted from the end: with n children the second label is at n - 1, the first label at n - 2
    // and the image at n - 3. Whatever lies below the image does not affect the check.
    const auto& children = button.getChildren();
    ASSERT_GE (children.size(), 3);
    EXPECT_EQ (children.getLast(), button.getSecondaryLabel());
    EXPECT_EQ (children[children.size() - 2], button.getLabel());
    EXPECT_EQ (children.indexOf (button.getShownImage()), children.size() - 3);
    EXPECT_FALSE (button.getLabel()->isAccessible());

    auto& lit = make ("b::genre:TestButtonHighlight");
    ASSERT_NE (lit.getHighlight(), nullptr);
    // The highlight is first in the list and so is painted behind the artwork and the labels. It
    // starts hidden until "showHighlight" turns it on.
    EXPECT_EQ (lit.getChildren().getFirst(), lit.getHighlight());
    EXPECT_FALSE (lit.getHighlight()->isVisible());
}

//======================================================================================================
// Clicks

TEST_F (ButtonTest, AMouseClickRunsTheSequenceInOrder)
{
    auto& button = viewButton ("/TestButtonView/tab");
    // Both listeners are created after the view, so its own setup writes stay out of the log, and
    // before the click, so no part of the sequence is missed.
    CommandHearer go (*tree, "go");
    ChangeRecorder recorder (tree->getRootTree());
    click (button);
    // Runs the message loop until the button is no longer down, so that writes which arrive with
    // later messages are in the log before it is read.
    ASSERT_TRUE (kwtest::runMessageLoopUntil ([&] { return ! button.isDown(); }));

    // Only the click's own writes, from "clicked" true to "clicked" false.
    const auto first = recorder.changes.indexOf ("clicked=1");
    ASSERT_GE (first, 0) << recorder.changes.joinIntoString (", ").toStdString();
    juce::StringArray sequence;
    // State and gesture entries fall in between the steps of the click and are left out, so the
    // comparison covers just the order that matters: clicked on, new value, modifiers cleared,
    // clicked off. The command is no property change and is checked through the hearer.
    for (int i = first; i < recorder.changes.size(); ++i)
        if (! recorder.changes[i].startsWith ("buttonState") && ! recorder.changes[i].startsWith ("gesture"))
            sequence.add (recorder.changes[i]);
    EXPECT_EQ (sequence, juce::StringArray ({ "clicked=1", "value=1", "modifiers=0", "clicked=0" }))
        << recorder.changes.joinIntoString (", ").toStdString();
    EXPECT_EQ (go.heard, juce::StringArray ({ "1" }));
    EXPECT_TRUE (button.getToggleState());
}

TEST_F (ButtonTest, AnUnregisteredButtonKeepsClickedTrue)
{
    auto& button = make ("a::genre:TestButtonAllStates");
    click (button);
    // The button belongs to no control tree, and nothing sets "clicked" back to false as happens
    // for a button in a view. The toggle itself does not depend on the tree and still takes place.
    EXPECT_TRUE (static_cast<bool> (button.propertyTree[BIds::clicked]));
    EXPECT_TRUE (button.getToggleState());
}

TEST_F (ButtonTest, CmdToggleSendsOncePerClick)
{
    auto& button = viewButton ("/TestButtonView/tab");
    // The button starts off, so two clicks give the values 1 and 0. The exact list shows that this
    // property does not add a second command to a click.
    button.propertyTree.setProperty (BIds::cmdToggle, true, nullptr);
    CommandHearer go (*tree, "go");
    click (button);
    click (button);
    EXPECT_EQ (go.heard, juce::StringArray ({ "1", "0" }));
}

TEST_F (ButtonTest, ClickButtonRunsOneSequenceWithoutToggling)
{
    auto& registered = viewButton ("/TestButtonView/tab");
    CommandHearer go (*tree, "go");
    // Setting this property acts as a remote click and runs at once: the checks follow without
    // running the message loop. The button sets the property back to false itself, so that it can
    // be set to true again later. The toggle state does not change.
    registered.propertyTree.setProperty (BIds::clickButton, true, nullptr);
    EXPECT_EQ (go.heard.size(), 1);
    EXPECT_FALSE (registered.getToggleState());
    EXPECT_FALSE (static_cast<bool> (registered.propertyTree[BIds::clickButton]));
    EXPECT_FALSE (static_cast<bool> (registered.propertyTree[BIds::clicked]));

    auto& loose = make ("x::genre:TestButtonAllStates");
    ChangeRecorder recorder (loose.propertyTree);
    loose.propertyTree.setProperty (BIds::clickButton, true, nullptr);
    // Without a control tree the property stays true. A ValueTree reports a write only when the
    // value differs, so a second true reaches no listener and cannot start another click.
    EXPECT_TRUE (static_cast<bool> (loose.propertyTree[BIds::clickButton]));
    const auto count = recorder.changes.size();
    loose.propertyTree.setProperty (BIds::clickButton, true, nullptr);
    EXPECT_EQ (recorder.changes.size(), count) << "a second true is no change";
}

// A handler that deletes the view, and the button with it, stops the sequence: AddressSanitizer reports any
// later touch of the freed button.
TEST_F (ButtonTest, TheViewMayBeDeletedByTheClickItRuns)
{
    // Three ways to start a click are combined with three moments of deletion. The end of the
    // gesture belongs to the mouse alone, so there are three mouse cases and two each for the
    // property and the Return key, seven together.
    enum class Trigger { mouse, clickButton, returnKey };
    enum class Deleter { clickedHandler, command, mouseUp };
    struct Case
    {
        const char* name;
        Trigger trigger;
        Deleter deleter;
    };
    const Case cases[] = {
        { "clicked handler, mouse", Trigger::mouse, Deleter::clickedHandler },
        { "command, mouse", Trigger::mouse, Deleter::command },
        { "gesture at mouse-up", Trigger::mouse, Deleter::mouseUp },
        { "clicked handler, clickButton", Trigger::clickButton, Deleter::clickedHandler },
        { "command, clickButton", Trigger::clickButton, Deleter::command },
        { "clicked handler, Return", Trigger::returnKey, Deleter::clickedHandler },
        { "command, Return", Trigger::returnKey, Deleter::command },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case needs a new view. The pointer is cleared first so that viewButton builds
        // again, and the components left from the previous case are destroyed from the newest to
        // the oldest.
        view = nullptr;
        while (! components.empty())
            components.pop_back();
        auto& button = viewButton ("/TestButtonView/tab");
        // Becomes null when the button is destroyed, so the test can see the deletion without
        // touching the button.
        juce::Component::SafePointer<juce::Component> watch (&button);
        auto* doomed = view;
        CommandHearer go (*tree, "go");

        struct Deleting : juce::ValueTree::Listener
        {
            // Takes the name and the new value of each change. It must be filled before the
            // listener is attached, because calling an empty std::function throws.
            std::function<void (const juce::Identifier&, const juce::var&)> onChange;
            void valueTreePropertyChanged (juce::ValueTree& t, const juce::Identifier& n) override { onChange (n, t[n]); }
        } deleting;
        auto drop = [this, doomed]
        {
            // The pointer is cleared before the view is destroyed. Destruction may itself cause
            // property changes, and the handler, which checks this pointer, then does not try to
            // destroy the view a second time. The address was copied beforehand for that reason.
            view = nullptr;
            destroy (*doomed);
        };
        // A second handle on the button's properties. It keeps the shared data alive after the
        // button is gone, so the listener can still be removed at the end of the case.
        juce::ValueTree state = button.propertyTree;
        if (c.deleter == Deleter::command)
            go.onCommand = drop;
        else
            deleting.onChange = [&] (const juce::Identifier& n, const juce::var& v)
            {
                // The first case reacts when "clicked" turns true, at the start of the sequence,
                // and the other when "gesture" turns false, at mouse-up. The opposite changes,
                // such as "gesture" turning true on the press, are ignored.
                const bool hit = c.deleter == Deleter::clickedHandler ? (n == BIds::clicked && static_cast<bool> (v))
                                                                       : (n == BIds::gesture && ! static_cast<bool> (v));
                if (hit && view != nullptr)
                    drop();
            };
        // When the command does the deleting, no change handler was set, so the listener must stay
        // unattached. Removing it later is harmless even if it was never added.
        if (c.deleter != Deleter::command)
            state.addListener (&deleting);

        // The deletions in the mouse cases happen during the release, which is the last thing the
        // click helper does. The helper therefore never uses the button after it has been
        // destroyed.
        if (c.trigger == Trigger::mouse)
            click (button);
        else if (c.trigger == Trigger::clickButton)
            state.setProperty (BIds::clickButton, true, nullptr);
        else
        {
            // The key press just queues the click, so the messages must be run before the deletion
            // can be seen. The wait tests the safe pointer and not the button.
            button.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
            kwtest::runMessageLoopUntil ([&] { return watch == nullptr; });
        }
        EXPECT_EQ (watch, nullptr);
        state.removeListener (&deleting);
    }
}

//======================================================================================================
// Pointer, keys and focus

TEST_F (ButtonTest, ModifiersGestureAndDragDisplacement)
{
    auto& button = viewButton ("/TestButtonView/tab");
    // This number is combined with the modifiers of the event. Shift is 1 and the left button 16
    // in JUCE's raw flags, so with 4 added the property reads 21 while the button is held.
    button.propertyTree.setProperty (BIds::clickModifiers, 4, nullptr);
    button.propertyTree.setProperty (BIds::drag, true, nullptr);
    ChangeRecorder recorder (button.propertyTree);

    const juce::ModifierKeys shift (juce::ModifierKeys::shiftModifier | juce::ModifierKeys::leftButtonModifier);
    button.mouseDown (kwtest::makeMouseEvent (button, { 5.0f, 5.0f }, shift));
    EXPECT_EQ (static_cast<int> (button.propertyTree[BIds::modifiers]), shift.getRawFlags() | 4);
    EXPECT_TRUE (static_cast<bool> (button.propertyTree[BIds::gesture]));

    juce::Array<int> displacements;
    // Each report is the step since the previous drag event, not the distance from the press. From
    // x = 5 the pointer goes to 15, 30 and 35, which gives 10, 15 and 5.
    for (float x : { 15.0f, 30.0f, 35.0f })
    {
        button.mouseDrag (kwtest::makeDragEvent (button, { 5.0f, 5.0f }, { x, 5.0f }));
        displacements.add (button.propertyTree[BIds::dragDispX]);
    }
    EXPECT_EQ (displacements, juce::Array<int> ({ 10, 15, 5 }));

    // Released far outside: still a click, since drags never leave the pressed state.
    button.mouseUp (kwtest::makeMouseEvent (button, { 5.0f, 5.0f }, { 500.0f, 500.0f }, shift));
    EXPECT_TRUE (button.getToggleState());
    // Mouse-up clears what the press and the drag had set. The last step of 5 does not remain, and
    // the modifiers return to 0 without keeping the extra 4.
    EXPECT_EQ (static_cast<int> (button.propertyTree[BIds::dragDispX]), 0);
    EXPECT_EQ (static_cast<int> (button.propertyTree[BIds::modifiers]), 0);
    EXPECT_FALSE (static_cast<bool> (button.propertyTree[BIds::gesture]));

    // Unregistered: no drag reports.
    auto& loose = make ("x::genre:TestButtonAllStates::drag:true");
    loose.mouseDown (kwtest::makeMouseEvent (loose, { 5.0f, 5.0f }, juce::ModifierKeys::leftButtonModifier));
    loose.mouseDrag (kwtest::makeDragEvent (loose, { 5.0f, 5.0f }, { 25.0f, 5.0f }));
    // The property must be missing altogether, which shows that not even a zero was written.
    EXPECT_FALSE (loose.propertyTree.hasProperty (BIds::dragDispX));
}

TEST_F (ButtonTest, ForwardsOnAClickOrADoubleClickOnlyWhenAsked)
{
    auto& button = viewButton ("/TestButtonView/tab");
    // The button's own value goes to the root tree's "seen".
    button.propertyTree.setProperty (Ids::fwd, array ({ "tree", "seen", "!" }), nullptr);
    auto& root = tree->getRootTree();

    click (button);
    ASSERT_TRUE (kwtest::runMessageLoopUntil ([&] { return ! button.isDown(); }));
    EXPECT_FALSE (root.hasProperty ("seen")) << "no forward without fwdClick";

    // With fwdClick the forward comes after the value and the command, before the click ends.
    button.propertyTree.setProperty (BIds::fwdClick, true, nullptr);
    // Attached after the first click, so the log starts with the second one. The first click
    // turned the button on, so this one turns it off, and the value, the forwarded value and the
    // end of the click are all looked for with "=0".
    ChangeRecorder recorder (root);
    click (button);
    ASSERT_TRUE (kwtest::runMessageLoopUntil ([&] { return ! button.isDown(); }));
    EXPECT_EQ (root["seen"], juce::var (false));
    const auto& changes = recorder.changes;
    EXPECT_LT (changes.indexOf ("value=0"), changes.indexOf ("seen=0")) << changes.joinIntoString (", ").toStdString();
    EXPECT_LT (changes.indexOf ("seen=0"), changes.indexOf ("clicked=0")) << changes.joinIntoString (", ").toStdString();

    // A double click forwards only with fwdDoubleClick, and on its own (no click sequence).
    button.propertyTree.setProperty (BIds::fwdClick, false, nullptr);
    // The text serves as a marker that no button value can equal. If it is still there after the
    // double click, nothing was forwarded, whereas leaving the earlier false in place would make a
    // new forward of false invisible.
    root.setProperty ("seen", "none", nullptr);
    button.mouseDoubleClick (kwtest::makeMouseEvent (button, { 5.0f, 5.0f }, juce::ModifierKeys::leftButtonModifier));
    EXPECT_EQ (root["seen"], juce::var ("none"));
    button.propertyTree.setProperty (BIds::fwdDoubleClick, true, nullptr);
    button.mouseDoubleClick (kwtest::makeMouseEvent (button, { 5.0f, 5.0f }, juce::ModifierKeys::leftButtonModifier));
    // The forwarded value is still false, as the second click left it, because a double click does
    // not toggle the button.
    EXPECT_EQ (root["seen"], juce::var (false));
}

TEST_F (ButtonTest, ATriggerDownClickRunsInsideTheGesture)
{
    auto& button = viewButton ("/TestButtonView/tab");
    button.propertyTree.setProperty (BIds::triggerDown, true, nullptr);
    ChangeRecorder recorder (button.propertyTree);

    // The events are sent one at a time, not through the click helper, so that the state between
    // press and release can be checked.
    static_cast<juce::Component&> (button).mouseEnter (kwtest::makeMouseEvent (button, { 5.0f, 5.0f }));
    button.mouseDown (kwtest::makeMouseEvent (button, { 5.0f, 5.0f }, juce::ModifierKeys::leftButtonModifier));
    // The whole click ran at mouse-down, after the gesture began.
    EXPECT_TRUE (button.getToggleState());
    // A reference to the live log, not a copy. The checks after the release use the same name and
    // need the entries added by then.
    const auto& changes = recorder.changes;
    ASSERT_GE (changes.indexOf ("gesture=1"), 0) << changes.joinIntoString (", ").toStdString();
    EXPECT_LT (changes.indexOf ("gesture=1"), changes.indexOf ("clicked=1")) << changes.joinIntoString (", ").toStdString();
    EXPECT_GE (changes.indexOf ("clicked=0"), 0);
    EXPECT_FALSE (changes.contains ("gesture=0"));

    // Mouse-up ends the gesture and clicks no second time.
    button.mouseUp (kwtest::makeMouseEvent (button, { 5.0f, 5.0f }, juce::ModifierKeys::leftButtonModifier));
    EXPECT_TRUE (button.getToggleState());
    // The release adds two final entries in a fixed order: the gesture ends first, then the
    // modifiers are cleared.
    EXPECT_EQ (changes[changes.size() - 1], "modifiers=0");
    EXPECT_EQ (changes[changes.size() - 2], "gesture=0") << changes.joinIntoString (", ").toStdString();
    int clicks = 0;
    for (const auto& change : changes)
        clicks += change == "clicked=1" ? 1 : 0;
    EXPECT_EQ (clicks, 1);
}

TEST_F (ButtonTest, FocusGainIsAnnouncedEvenWhenAlreadyTrue)
{
    auto& button = make ("a::genre:TestButtonAllStates");
    // The property is made true before the recorder is attached. An ordinary write of true would
    // then be silent, because a ValueTree skips equal values, yet listeners must still hear of the
    // focus. Exactly one entry is expected, so the announcement must not be doubled either.
    button.propertyTree.setProperty (BIds::focused, true, nullptr);
    ChangeRecorder recorder (button.propertyTree);
    button.focusGained (juce::Component::focusChangedDirectly);
    EXPECT_EQ (recorder.changes, juce::StringArray ({ "focused=1" }));
    button.focusLost (juce::Component::focusChangedDirectly);
    EXPECT_EQ (recorder.changes[recorder.changes.size() - 1], "focused=0");
}

TEST_F (ButtonTest, ReturnClicksOnlyInAStandaloneApplication)
{
    auto& button = make ("a::genre:TestButtonAllStates");
    // In this setting the key is refused, which leaves it free for others to handle. The posted
    // messages are run before checking the toggle state, so that a click waiting in the queue
    // would show up.
    SVGButton::setStandaloneCheck ([] { return false; });
    EXPECT_FALSE (button.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    kwtest::runPostedMessages();
    EXPECT_FALSE (button.getToggleState());

    SVGButton::setStandaloneCheck ([] { return true; });
    EXPECT_TRUE (button.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    // The click arrives through the message queue after the key was accepted, so the toggle state
    // is waited for and not read at once.
    EXPECT_TRUE (kwtest::runMessageLoopUntil ([&] { return button.getToggleState(); }));
}

//======================================================================================================
// Page switching

TEST_F (ButtonTest, SwitchPageMovesTheRadioGroupOnePage)
{
    auto& button = viewButton ("/TestButtonView/tab");
    auto root = tree->getRootTree();
    // Two bare trees are enough for the page switch, which finds them by their absolute paths.
    // Seen from "/TestButtonView/tab", the relative path "../pages" leads to
    // "/TestButtonView/pages", and the radio group lies below it. With three cells the pages are
    // numbered 0 to 2.
    juce::ValueTree switcher ("svgProperties"), group ("svgRadioGroupTree");
    switcher.setProperty (Ids::absoluteURL, "/TestButtonView/pages", nullptr);
    switcher.setProperty (BIds::externalCellCount, 3, nullptr);
    group.setProperty (Ids::absoluteURL, "/TestButtonView/pages/pageGroup", nullptr);
    root.appendChild (switcher, nullptr);
    root.appendChild (group, nullptr);

    struct Case
    {
        const char* name;
        juce::var pageSwitcher;
        bool wrap;
        const char* from;
        const char* to;
    };
    // Only the last part of the selected path is a page number. Up from 2 would be 3, which wraps
    // to 0 or stays at 2. Down from 0 would be -1, which wraps to 2 or stays at 0. An empty
    // selection has no number to count from. The quoted "a/b" must not be split at its slash, or
    // the path could not be put together again.
    const Case cases[] = {
        { "up, wrapping", array ({ "up", "../pages" }), true, "/View/pages/2", "/View/pages/0" },
        { "up, not wrapping", array ({ "up", "../pages" }), false, "/View/pages/2", "/View/pages/2" },
        { "down, wrapping", array ({ "down", "../pages" }), true, "/View/pages/0", "/View/pages/2" },
        { "down, not wrapping", array ({ "down", "../pages" }), false, "/View/pages/0", "/View/pages/0" },
        { "up inside the range", array ({ "up", "../pages" }), false, "/View/pages/0", "/View/pages/1" },
        { "left is no direction", array ({ "left", "../pages" }), true, "/View/pages/1", "/View/pages/1" },
        { "one element does nothing", array ({ "up" }), true, "/View/pages/1", "/View/pages/1" },
        { "an empty selection stays", array ({ "up", "../pages" }), true, "", "" },
        { "a quoted slash stays one token", array ({ "up", "../pages" }), true, "/View/\"a/b\"/1", "/View/\"a/b\"/2" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        switcher.setProperty (BIds::pageWrap, c.wrap, nullptr);
        // The selection is written anew for each case, since the group still holds the result of
        // the one before. The switch is then called directly, without a click, so nothing else can
        // change the selection.
        group.setProperty (Ids::selectedURL, c.from, nullptr);
        button.propertyTree.setProperty (BIds::pageSwitcher, c.pageSwitcher, nullptr);
        button.switchPage();
        EXPECT_EQ (group[Ids::selectedURL].toString(), c.to);
    }
}

//======================================================================================================
// Artwork

TEST_F (ButtonTest, EachStateShowsItsArtworkOrItsFallback)
{
    // The first three values have the same numbers as JUCE's normal, over and down states, because
    // they are cast to that type further on. Keep this order. Disabled is no button state in JUCE
    // and gets its own branch.
    enum State { normal, over, down, disabled };
    struct Case
    {
        const char* genre;
        State state;
        bool on;
        juce::Colour colour;
    };
    // The first eight rows cover a genre that draws each combination of state and toggle. The
    // others show the fallbacks. With only a normal drawing, that one serves for everything. With
    // a drawing for normal-on as well, the toggled states use it, while an untoggled press still
    // shows plain normal.
    const Case cases[] = {
        { "TestButtonAllStates", normal, false, normalColour },
        { "TestButtonAllStates", over, false, overColour },
        { "TestButtonAllStates", down, false, downColour },
        { "TestButtonAllStates", disabled, false, disabledColour },
        { "TestButtonAllStates", normal, true, normalOnColour },
        { "TestButtonAllStates", over, true, overOnColour },
        { "TestButtonAllStates", down, true, downOnColour },
        { "TestButtonAllStates", disabled, true, disabledOnColour },
        { "TestButtonNormalOnly", over, false, normalColour },
        { "TestButtonNormalOnly", down, true, normalColour },
        { "TestButtonNormalOnly", disabled, false, normalColour },
        { "TestButtonNormalOnly", disabled, true, normalColour },
        { "TestButtonNormalOn", over, true, normalOnColour },
        { "TestButtonNormalOn", down, true, normalOnColour },
        { "TestButtonNormalOn", down, false, normalColour },
        { "TestButtonNormalOn", disabled, true, normalOnColour },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.genre) + " state " + juce::String (c.state) + (c.on ? " on" : " off"));
        auto& button = make (juce::String ("b::genre:") + c.genre);
        button.setToggleState (c.on, juce::dontSendNotification);
        if (c.state == disabled)
        {
            button.setEnabled (false);
            // The image follows at the next state change only.
            button.setState (juce::Button::buttonOver);
            // Setting the state a button already has does nothing. A new button is already normal,
            // so it must pass through another state first for the picture to be chosen again.
            button.setState (juce::Button::buttonNormal);
        }
        else
        {
            button.setState (static_cast<juce::Button::ButtonState> (c.state));
        }
        ASSERT_NE (button.getShownImage(), nullptr);
        // The picture itself stays opaque even for a disabled button without a disabled drawing.
        // The normal drawing fills that slot here, so the fading that the base class applies to an
        // empty disabled slot does not happen.
        EXPECT_FLOAT_EQ (button.getShownImage()->getAlpha(), 1.0f);
        // Snapshot of the image alone: the whole button fades with "alphaDisabled".
        EXPECT_TRUE (kwtest::coloursNear (colourAt (*button.getShownImage()), c.colour));
    }
}

TEST_F (ButtonTest, TheBaseAloneFadesTheNormalImageWhenDisabled)
{
    Tandrel::DrawableButtonBase base ("base", Tandrel::DrawableButtonBase::fitted);
    juce::DrawableRectangle normal;
    normal.setRectangle (juce::Parallelogram<float> (juce::Rectangle<float> (0, 0, 20, 10)));
    base.setImages (&normal);
    base.setSize (20, 10);
    // Unlike the SVG button, the base class reacts to enablement at once, with no change of button
    // state. With no disabled drawing given it keeps the normal one and fades it.
    base.setEnabled (false);
    ASSERT_NE (base.getShownImage(), nullptr);
    EXPECT_FLOAT_EQ (base.getShownImage()->getAlpha(), 0.4f);
}

TEST_F (ButtonTest, SlotsGivenTheSameDrawableShareOneCopy)
{
    using Base = Tandrel::DrawableButtonBase;
    Base base ("base", Base::fitted);
    juce::DrawableRectangle plain, pressed;
    plain.setRectangle (juce::Parallelogram<float> (juce::Rectangle<float> (0, 0, 20, 10)));
    plain.setFill (juce::Colours::white);
    pressed.setRectangle (juce::Parallelogram<float> (juce::Rectangle<float> (0, 0, 20, 10)));
    pressed.setFill (juce::Colours::red);
    // The arguments follow the order normal, over, down, disabled, then the same four for the
    // toggled button. One slot is left null on purpose, to show that it stays empty in the base
    // class and receives no substitute.
    base.setImages (&plain, &plain, &pressed, &plain, &plain, nullptr, &pressed, &plain);
    base.setSize (20, 10);

    auto* normal = base.getImage (Base::normalSlot);
    auto* down = base.getImage (Base::downSlot);
    ASSERT_NE (normal, nullptr);
    ASSERT_NE (down, nullptr);
    EXPECT_NE (normal, &plain) << "a copy, not the caller's drawable";
    EXPECT_NE (normal, down);
    for (auto slot : { Base::overSlot, Base::disabledSlot, Base::normalOnSlot, Base::disabledOnSlot })
        EXPECT_EQ (base.getImage (slot), normal) << slot;
    EXPECT_EQ (base.getImage (Base::downOnSlot), down);
    EXPECT_EQ (base.getImage (Base::overOnSlot), nullptr);

    // One image child at a time, whichever slot it serves.
    const auto imageChildren = [&base] {
        // Counts the drawables among the children. If a change of state added the new picture
        // without taking out the old one, the count would be 2.
        int n = 0;
        for (auto* child : base.getChildren())
            n += dynamic_cast<juce::Drawable*> (child) != nullptr ? 1 : 0;
        return n;
    };
    base.setState (juce::Button::buttonOver);
    EXPECT_EQ (base.getShownImage(), normal);
    base.setState (juce::Button::buttonDown);
    EXPECT_EQ (base.getShownImage(), down);
    EXPECT_EQ (imageChildren(), 1);
    base.setState (juce::Button::buttonNormal);
    base.setEnabled (false);
    EXPECT_EQ (base.getShownImage(), normal) << "the disabled slot's own drawing, shared with normal";
    EXPECT_FLOAT_EQ (normal->getAlpha(), 1.0f);

    // Without a disabled drawing the normal one fades, and shows fully again once enabled.
    base.setImages (&plain);
    // The shown image is asked for again because new copies were made. The pointers taken earlier
    // belong to the former set of images and must not be used from here on.
    EXPECT_FLOAT_EQ (base.getShownImage()->getAlpha(), 0.4f);
    base.setEnabled (true);
    // The fade was applied to the normal copy itself, so enabling must undo it. Otherwise the
    // button would stay pale.
    EXPECT_FLOAT_EQ (base.getShownImage()->getAlpha(), 1.0f);
    EXPECT_EQ (imageChildren(), 1);
}

TEST_F (ButtonTest, TheLabelTakesTheStatesProperties)
{
    auto& tab = make ("t::genre:TestButtonAllStates");
    auto* label = tab.getLabel();
    ASSERT_NE (label, nullptr);
    // Reads the property anew on each call, since the label's colour is compared before and after
    // several state changes.
    auto textColour = [&] { return label->propertyTree[Tandrel::LabelIds::textColour].toString(); };
    const auto grey = textColour();
    EXPECT_TRUE (grey.containsIgnoreCase ("ffaaaaaa")) << grey;
    tab.setState (juce::Button::buttonOver);
    EXPECT_TRUE (textColour().containsIgnoreCase ("ffffffff")) << textColour();
    tab.setState (juce::Button::buttonNormal);
    EXPECT_EQ (textColour(), grey);
    // A filled slot (down from over) carries no properties: the label stays as it was.
    tab.setState (juce::Button::buttonOver);
    tab.setState (juce::Button::buttonDown);
    EXPECT_TRUE (textColour().containsIgnoreCase ("ffffffff"));
    EXPECT_FALSE (label->isAccessible());

    // Disabled: 0.4 for an empty set (the normal-only genre), 1 for a non-empty one.
    auto& plain = make ("p::genre:TestButtonNormalOnly");
    plain.setEnabled (false);
    plain.setState (juce::Button::buttonOver);
    EXPECT_FLOAT_EQ (plain.getLabel()->getAlpha(), 0.4f);

    // The disabled layer here carries a text colour, so its set of label properties is not empty
    // and the label keeps full opacity. The normal-only genre above has no such properties and
    // gets the fade.
    ASSERT_EQ (manager.addDocument (R"(<svg id="TestDisabledProps::class:Button" xmlns="http://www.w3.org/2000/svg" width="60" height="30" viewBox="0 0 60 30">)"
                                    R"(<g id="normal"><rect width="60" height="30" fill="#202080"/></g>)"
                                    R"(<g id="disabled::textColour:argb_x23_ff555555"><rect width="60" height="30" fill="#808080"/></g>)"
                                    R"(<g id="label::genre:Label"><g id="text"><rect x="5" y="5" width="50" height="20" fill="none"/>)"
                                    R"(<text x="6" y="20" font-size="12" fill="#aaaaaa">A</text></g></g></svg>)"),
               1);
    auto& marked = make ("m::genre:TestDisabledProps");
    marked.setEnabled (false);
    // The label follows at a change of state, not when the button is disabled, so the state is
    // changed before the opacity is read.
    marked.setState (juce::Button::buttonOver);
    EXPECT_FLOAT_EQ (marked.getLabel()->getAlpha(), 1.0f);
}

TEST_F (ButtonTest, TheCaptionIsTheButtonsLabelTextNotTheDrawnSample)
{
    // The drawn text of the label layer ("Go") gives the caption its face, size and colour only.
    auto& bare = make ("b::genre:TestButtonNormalOnly");
    ASSERT_NE (bare.getLabel(), nullptr);
    EXPECT_EQ (bare.getLabel()->getText(), "");
    EXPECT_EQ (bare.getLabel()->findColour (juce::Label::textColourId), juce::Colour (0xffaaaaaa));

    struct Case
    {
        const char* name;
        const char* id;
        const char* caption;
    };
    const Case cases[] = {
        { "in the instance", "i::genre:TestButtonNormalOnly::label:Start", "Start" },
        { "in the genre", "g::genre:RememberMeButton", "REMEMBER_ME" },
        { "the instance's over the genre's", "o::genre:RememberMeButton::label:Keep", "Keep" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto& button = make (c.id);
        ASSERT_NE (button.getLabel(), nullptr);
        EXPECT_EQ (button.getLabel()->getText(), c.caption);
        EXPECT_EQ (button.getButtonText(), c.caption);
        // The caption is drawn: light pixels in the label's area.
        const auto shot = button.createComponentSnapshot (button.getLocalBounds());
        // The edges of small text blend with the background, so just a few pixels come near the
        // pure text colour. The check therefore asks for more than five and not for an exact
        // number.
        EXPECT_GT (kwtest::countPixelsNear (shot, button.getLabel()->getBounds(), button.getLabel()->findColour (juce::Label::textColourId), 40), 5);
    }
}

TEST_F (ButtonTest, RecolouringByStateColoursAndReplacement)
{
    auto& button = make ("a::genre:TestButtonAllStates");
    // The three entries stand for normal, over and down. An empty entry leaves the artwork of that
    // state in its own colour, which is why over still shows the genre's green.
    button.propertyTree.setProperty (BIds::buttonStateColours, array ({ "ffff0000", "", "ff00ff00" }), nullptr);
    auto colourIn = [&] (juce::Button::ButtonState s)
    {
        button.setState (s);
        return colourAt (*button.getShownImage());
    };
    EXPECT_TRUE (kwtest::coloursNear (colourIn (juce::Button::buttonNormal), juce::Colours::red));
    EXPECT_TRUE (kwtest::coloursNear (colourIn (juce::Button::buttonOver), overColour));
    EXPECT_TRUE (kwtest::coloursNear (colourIn (juce::Button::buttonDown), juce::Colour (0xff00ff00)));

    auto& two = make ("b::genre:TestButtonAllStates");
    // Two inputs that must change nothing: a state list with two entries where three are needed,
    // and a replacement whose first entry is the number 0 and not a colour text. The picture keeps
    // its original colour.
    two.propertyTree.setProperty (BIds::buttonStateColours, array ({ "ffff0000", "ff00ff00" }), nullptr);
    two.propertyTree.setProperty (BIds::replaceColour, array ({ 0, "ffffffff" }), nullptr);
    EXPECT_TRUE (kwtest::coloursNear (colourAt (*two.getShownImage()), normalColour));

    // "buttonColour" recolours the six enabled slots; disabled follows only through the shared normal drawable.
    auto& tinted = make ("c::genre:TestButtonNormalOnly::buttonColour:argb_x23_ffff8000");
    tinted.setEnabled (false);
    tinted.setState (juce::Button::buttonOver);
    EXPECT_TRUE (kwtest::coloursNear (colourAt (*tinted.getShownImage()), juce::Colour (0xffff8000)));
}

TEST_F (ButtonTest, ColourSetsThatShareAnElementDoNotShareDrawables)
{
    auto& first = make ("a::genre:TestButtonAllStates");
    first.propertyTree.setProperty (BIds::buttonStateColours, array ({ "ffff0000", "ff00ff00", "" }), nullptr);
    // This list starts with the same red as the first one but has no colour for over. If
    // recoloured drawings were shared by element alone, this button would show the green made for
    // the first.
    auto& second = make ("b::genre:TestButtonAllStates");
    second.propertyTree.setProperty (BIds::buttonStateColours, array ({ "ffff0000", "", "" }), nullptr);
    second.setState (juce::Button::buttonOver);
    EXPECT_TRUE (kwtest::coloursNear (colourAt (*second.getShownImage()), overColour));

    auto& greenOver = make ("c::genre:TestButtonAllStates");
    greenOver.propertyTree.setProperty (BIds::buttonStateColours, array ({ "", "ff00ff00", "" }), nullptr);
    // Built after a button that recoloured the same over layer. It must still find the original
    // colour, so recolouring has to work on a separate drawing and leave the shared one as it was.
    auto& plain = make ("d::genre:TestButtonAllStates");
    plain.setState (juce::Button::buttonOver);
    EXPECT_TRUE (kwtest::coloursNear (colourAt (*plain.getShownImage()), overColour));

    auto& swapped = make ("e::genre:TestButtonAllStates");
    swapped.propertyTree.setProperty (BIds::replaceColour, array ({ "ff202080", "ffffffff" }), nullptr);
    EXPECT_TRUE (kwtest::coloursNear (colourAt (*swapped.getShownImage()), juce::Colours::white));
    // Replaces the colour of the over layer, which the normal layer does not contain. The normal
    // picture must therefore stay as drawn, and must not turn white as it did for the previous
    // button with a different pair.
    auto& other = make ("f::genre:TestButtonAllStates");
    other.propertyTree.setProperty (BIds::replaceColour, array ({ "ff208020", "ffffffff" }), nullptr);
    EXPECT_TRUE (kwtest::coloursNear (colourAt (*other.getShownImage()), normalColour));
}

TEST_F (ButtonTest, ButtonsOfAGenreShareCachedDrawablesAndClonesShareLabelProperties)
{
    auto& prototype = make ("a::genre:TestButtonAllStates");
    // Counted after the first button has filled the cache. Neither a second button of the genre
    // nor a clone may raise the number, which shows that both reuse what is there.
    const auto entries = manager.getDrawableCache().getNumEntries();
    make ("b::genre:TestButtonAllStates");
    EXPECT_EQ (manager.getDrawableCache().getNumEntries(), entries);

    SVGButton clone (&prototype, manager, prototype.getLayers()->genre);
    EXPECT_EQ (manager.getDrawableCache().getNumEntries(), entries);
    ASSERT_NE (clone.getLabel(), nullptr);
    clone.setState (juce::Button::buttonOver);
    EXPECT_TRUE (clone.getLabel()->propertyTree[Tandrel::LabelIds::textColour].toString().containsIgnoreCase ("ffffffff"));
    EXPECT_TRUE (kwtest::coloursNear (colourAt (*clone.getShownImage()), overColour));
    EXPECT_EQ (clone.getWidth(), 100);

    // A genre without a prototype is not enough in this constructor. The clone takes its artwork
    // from the prototype, so a null one gives a button with no picture.
    SVGButton empty (nullptr, manager, prototype.getLayers()->genre);
    EXPECT_EQ (empty.getShownImage(), nullptr);
}

//======================================================================================================
// Highlights, enablement, layout, hit test

TEST_F (ButtonTest, HighlightsInTheirThreeForms)
{
    auto& single = make ("a::genre:TestButtonHighlight");
    single.propertyTree.setProperty (BIds::showHighlight, true, nullptr);
    EXPECT_TRUE (single.getHighlight()->isVisible());

    auto& states = make ("b::genre:TestButtonStateHighlights");
    auto* active = states.getStateHighlight ("Active");
    auto* over = states.getStateHighlight ("Over");
    ASSERT_NE (active, nullptr);
    ASSERT_NE (over, nullptr);
    // The list is read in pairs of a name and a flag. A name that no highlight has is skipped
    // without stopping the rest, and a highlight that is not listed stays hidden.
    states.propertyTree.setProperty (BIds::showHighlight, array ({ "Active", true, "missing", true }), nullptr);
    EXPECT_TRUE (active->isVisible());
    EXPECT_FALSE (over->isVisible());
    EXPECT_TRUE (active->isAlwaysOnTop());
}

TEST_F (ButtonTest, DisablingAnAncestorFadesTheButtonOnly)
{
    auto& parent = addControl (nullptr, "parent");
    auto& button = make ("a::genre:TestButtonAllStates::alphaDisabled:0.25");
    parent.addAndMakeVisible (button);
    const auto* imageBefore = button.getShownImage();
    parent.propertyTree.setProperty (Ids::enable, false, nullptr);
    button.setEnabled (false);
    // A component stores its opacity in 8 bits. 0.25 times 255 is 63.75, stored as 64, which reads
    // back as about 0.251, so an exact comparison would fail. 0.4 gives exactly 102, which is why
    // other tests can compare it directly.
    EXPECT_NEAR (button.getAlpha(), 0.25f, 0.01f);
    EXPECT_EQ (button.getShownImage(), imageBefore) << "re-picked only at the next state change";
    button.setState (juce::Button::buttonOver);
    EXPECT_TRUE (kwtest::coloursNear (colourAt (*button.getShownImage()), disabledColour));
    // The parent shows the button but does not own it. It is taken out again before the fixture
    // destroys the two.
    parent.removeChildComponent (&button);
}

TEST_F (ButtonTest, LayoutByStyle)
{
    auto& fitted = make ("a::genre:TestButtonAllStates");
    fitted.setSize (200, 40);
    // The drawing is 100 by 40 and the button 200 by 40. The height limits the scale to 1, and the
    // 100 pixels left over are split evenly, so the picture starts at x = 50. The label moves by
    // the same 50, from 10 to 60.
    auto bounds = fitted.getShownImage()->getBoundsInParent();
    EXPECT_EQ (bounds, juce::Rectangle<int> (50, 0, 100, 40)) << bounds.toString();
    // The label moves with the artwork.
    EXPECT_EQ (fitted.getLabelComponent()->getBoundsInParent().getPosition(), juce::Point<int> (60, 10));

    auto& stretched = make ("b::genre:TestButtonAllStates::scaling:stretched");
    stretched.setSize (200, 40);
    EXPECT_EQ (stretched.getShownImage()->getBoundsInParent(), juce::Rectangle<int> (0, 0, 200, 40));

    auto& raw = make ("c::genre:TestButtonAllStates::scaling:raw");
    raw.setSize (200, 80);
    EXPECT_TRUE (raw.getShownImage()->getTransform().isIdentity());

    // The over drawing is twice as large as the normal one in each direction. Fitted by itself it
    // would be halved to suit the button. With "scaleFromNormal" it takes the placement of the
    // normal drawing, which has exactly the button's size and needs no transform, so the over
    // drawing may reach past the edges.
    ASSERT_EQ (manager.addDocument (R"(<svg id="TestBigOver::class:Button::scaleFromNormal:true" xmlns="http://www.w3.org/2000/svg" width="100" height="40" viewBox="0 0 100 40">)"
                                    R"(<g id="normal"><rect width="100" height="40" fill="#202080"/></g>)"
                                    R"(<g id="over"><rect x="-50" y="-20" width="200" height="80" fill="#208020"/></g></svg>)"),
               1);
    auto& fromNormal = make ("d::genre:TestBigOver");
    fromNormal.setState (juce::Button::buttonOver);
    EXPECT_TRUE (fromNormal.getShownImage()->getTransform().isIdentity()) << "placed as the normal drawing is";
}

TEST_F (ButtonTest, ALabelThatGrowsResizesAFittingButton)
{
    ASSERT_EQ (manager.addDocument (R"(<svg id="TestGrowing::class:Button" xmlns="http://www.w3.org/2000/svg" width="60" height="30" viewBox="0 0 60 30">)"
                                    R"(<g id="normal"><rect width="60" height="30" fill="#202080"/></g>)"
                                    R"(<g id="label::genre:Label::resizeToFitContent:true"><g id="text"><rect width="60" height="30" fill="none"/>)"
                                    R"(<text x="2" y="20" font-family="ProximaNova-Regular" font-size="14" fill="#ffffff">A</text></g></g></svg>)"),
               1);
    auto& button = make ("g::genre:TestGrowing::resizeToFitContent:true::label:Hi");
    auto* label = button.getLabel();
    ASSERT_NE (label, nullptr);
    // Taken before the caption changes, for comparison. A fitting button ends where its label
    // ends, so its width equals the label's right edge both before and after the longer text.
    const int before = button.getWidth();
    EXPECT_EQ (before, label->getRight());

    button.propertyTree.setProperty (BIds::label, "A caption a good deal longer", nullptr);
    EXPECT_GT (label->getWidth(), before);
    EXPECT_EQ (button.getWidth(), label->getRight());
    // The artwork takes the label's size.
    EXPECT_EQ (button.getShownImage()->getWidth(), label->getWidth());
    EXPECT_EQ (button.getShownImage()->getHeight(), label->getHeight());

    // Without the fit the button keeps its size.
    auto& fixed = make ("f::genre:TestGrowing::label:Hi");
    const auto size = fixed.getBounds();
    // The label of this genre still has its own fit setting. The check is that its growth does not
    // reach a button that was not told to fit.
    fixed.propertyTree.setProperty (BIds::label, "A caption a good deal longer", nullptr);
    EXPECT_EQ (fixed.getBounds(), size);
}

TEST_F (ButtonTest, HAlignLabelSetsTheCaptionsAlignment)
{
    auto& button = make ("h::genre:TestButtonNormalOnly::hAlignLabel:right");
    auto* label = button.getLabel();
    ASSERT_NE (label, nullptr);
    // The button hands its setting on to the label's own alignment property, and the label turns
    // that into a justification. Both ends are checked, once for a value given when the button is
    // built and once for a later change.
    EXPECT_EQ (label->propertyTree[BIds::hAlign].toString(), "right");
    EXPECT_TRUE (label->getJustificationType().testFlags (juce::Justification::right));
    button.propertyTree.setProperty (BIds::hAlignLabel, "left", nullptr);
    EXPECT_EQ (label->propertyTree[BIds::hAlign].toString(), "left");
    EXPECT_TRUE (label->getJustificationType().testFlags (juce::Justification::left));
}

TEST_F (ButtonTest, TheHitLayerAnswersAsDrawn)
{
    auto& button = make ("a::genre:TestButtonHit");
    EXPECT_TRUE (button.hitTest (20, 20));
    EXPECT_FALSE (button.hitTest (80, 20));
    button.setSize (200, 80);
    // The hit shape scales with the artwork. At the first size x = 80 was outside, yet in the
    // larger button x = 90 is inside, and the edge has moved to somewhere before 120.
    EXPECT_TRUE (button.hitTest (90, 40));
    EXPECT_FALSE (button.hitTest (120, 40));
}

//======================================================================================================
// Icon button and dynamic icon

TEST_F (ButtonTest, IconButtonOpacityFollowsTheState)
{
    auto& button = dynamic_cast<Tandrel::SVGIconButton&> (make ("i::genre:TestIconButton::icon:0::iconAlpha:0.5::scaling:raw"));
    auto* icon = dynamic_cast<Tandrel::SVGDynamicIcon*> (button.getDynamicIcon());
    ASSERT_NE (icon, nullptr);
    ASSERT_NE (icon->getIcon(), nullptr) << "the instance's icon reaches the icon through targets";
    // Compared with a margin because opacity is stored in 8 bits, where 0.5 falls between 127 and
    // 128.
    EXPECT_NEAR (icon->getAlpha(), 0.5f, 0.01f);
    for (auto state : { juce::Button::buttonOver, juce::Button::buttonDown })
    {
        button.setState (state);
        EXPECT_FLOAT_EQ (icon->getAlpha(), 1.0f);
    }
    button.setState (juce::Button::buttonNormal);
    EXPECT_NEAR (icon->getAlpha(), 0.5f, 0.01f);
    // Toggled on: full opacity from the next "buttonState" message on.
    button.setToggleState (true, juce::dontSendNotification);
    // The toggle was changed without notification, so the icon does not react yet. Passing through
    // over and back to normal makes it look at the state again, and it then stays opaque in the
    // normal state too.
    button.setState (juce::Button::buttonOver);
    button.setState (juce::Button::buttonNormal);
    EXPECT_FLOAT_EQ (icon->getAlpha(), 1.0f);

    // Centred also in the raw style: a wider button moves the icon by half the difference.
    button.setSize (80, 40);
    EXPECT_EQ (icon->getBoundsInParent().getPosition(), juce::Point<int> (30, 10));
}

TEST_F (ButtonTest, DynamicIconShowsTheNamedLayer)
{
    auto& icon = dynamic_cast<Tandrel::SVGDynamicIcon&> (build ("TestGlyphs"));
    EXPECT_EQ (icon.getIcon(), nullptr);
    // Both flags start as true, so a false can have come only from the icon. Letting clicks
    // through means that a button below the icon receives them.
    bool clicks = true, childClicks = true;
    icon.getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_FALSE (clicks || childClicks);

    // At zero size the layer keeps its own transform, also after a resize.
    icon.propertyTree.setProperty (BIds::icon, "0", nullptr);
    ASSERT_NE (icon.getIcon(), nullptr);
    EXPECT_TRUE (icon.getIcon()->getTransform().isIdentity());
    icon.setSize (40, 40);
    EXPECT_TRUE (icon.getIcon()->getTransform().isIdentity()) << "a resize does not refit";

    struct Case
    {
        const char* scaling;
        juce::Rectangle<int> bounds;
    };
    const Case cases[] = {
        { "stretched", { 0, 0, 40, 40 } },
        { "centre", { 0, 0, 40, 40 } },
        { "fill", { 0, 0, 40, 40 } },
        { "raw", { 0, 0, 40, 40 } },
        { "unknown", { 0, 0, 40, 40 } },
    };
    // The size is changed before the scaling modes are tried, because a resize alone does not
    // place the layer again. Each change of the scaling property then fits it to 80 by 40.
    icon.setSize (80, 40);
    // The layer is 40 by 40 in an area of 80 by 40. Stretched fills the area. Centre keeps scale 1
    // and leaves 20 on each side. Fill doubles the layer to 80 by 80, so it starts 20 above the
    // top. Raw and an unknown word both give the layer's own place, and since raw follows fill,
    // the earlier transform must really be removed.
    const juce::Rectangle<int> expected[] = { { 0, 0, 80, 40 }, { 20, 0, 40, 40 }, { 0, -20, 80, 80 }, { 0, 0, 40, 40 }, { 0, 0, 40, 40 } };
    for (size_t i = 0; i < std::size (cases); ++i)
    {
        SCOPED_TRACE (cases[i].scaling);
        icon.propertyTree.setProperty (BIds::scaling, cases[i].scaling, nullptr);
        EXPECT_EQ (icon.getIcon()->getBoundsInParent(), expected[i]) << icon.getIcon()->getBoundsInParent().toString();
    }

    // An unknown layer keeps the icon.
    auto* shown = icon.getIcon();
    icon.propertyTree.setProperty (BIds::icon, "nothing", nullptr);
    EXPECT_EQ (icon.getIcon(), shown);
}

TEST_F (ButtonTest, DynamicIconColourReplacesOnlyWhite)
{
    auto& icon = dynamic_cast<Tandrel::SVGDynamicIcon&> (build ("TestGlyphs"));
    // The size must be set before the icon is chosen. The layer is fitted when it is loaded, and a
    // later resize would leave it at its old scale.
    icon.setSize (20, 20);
    icon.propertyTree.setProperty (BIds::icon, "0", nullptr);
    auto snapshot = [&] { return icon.createComponentSnapshot (icon.getLocalBounds()); };
    EXPECT_TRUE (kwtest::pixelNear (snapshot(), 5, 10, juce::Colours::white));
    icon.propertyTree.setProperty (BIds::iconColour, "ffff0000", nullptr);
    auto image = snapshot();
    EXPECT_TRUE (kwtest::pixelNear (image, 5, 10, juce::Colours::red));
    // The second pixel belongs to a blue part of the same layer, which must survive the change.
    // Clearing the colour afterwards brings the white back, so the original drawing cannot have
    // been overwritten.
    EXPECT_TRUE (kwtest::pixelNear (image, 15, 10, juce::Colour (0xff0080ff)));
    icon.propertyTree.setProperty (BIds::iconColour, "", nullptr);
    EXPECT_TRUE (kwtest::pixelNear (snapshot(), 5, 10, juce::Colours::white));

    // Properties of the genre id have no effect: "icon:1" is never read.
    ASSERT_EQ (manager.addDocument (R"(<svg id="Layer_1" xmlns="http://www.w3.org/2000/svg" width="20" height="20">)"
                                    R"(<g id="TestIconProps::class:DynamicIcon::icon:1"><g id="1"><rect width="20" height="20" fill="#ffffff"/></g></g></svg>)"),
               1);
    auto& dot = dynamic_cast<Tandrel::SVGDynamicIcon&> (build ("TestIconProps"));
    EXPECT_FALSE (dot.propertyTree.hasProperty (BIds::icon));
    EXPECT_EQ (dot.getIcon(), nullptr);
}

//======================================================================================================
// Folder chooser

juce::File tempFolder (const kwtest::TempDir& temp)
{
    return juce::File (juce::String (temp.path().string()));
}

using kwtest::FakeLauncher;

TEST_F (ButtonTest, ChooserDefaultsCountOnlyFromTheInstance)
{
    ASSERT_EQ (manager.addDocument (R"(<svg id="TestChooserDefaults::class:FileChooserButton::selectDirectories:true::dialogTitle:Genre" )"
                                    R"(xmlns="http://www.w3.org/2000/svg" width="60" height="30" viewBox="0 0 60 30">)"
                                    R"(<g id="normal"><rect width="60" height="30" fill="#202080"/></g></svg>)"),
               1);
    // The fake is never handed to a button, so it takes effect by being constructed and has to
    // exist before the click. It keeps the requests and the answer callbacks instead of opening a
    // real dialog.
    FakeLauncher launcher;
    auto& genreOnly = dynamic_cast<Tandrel::SVGFileChooserButton&> (make ("a::genre:TestChooserDefaults"));
    EXPECT_FALSE (static_cast<bool> (genreOnly.propertyTree[BIds::selectDirectories]));
    // The title in the genre id is ignored and the built-in default is used. The second button
    // carries a title in its own id, and that one reaches the request.
    EXPECT_EQ (genreOnly.makeRequest().title, "Please select the file you want to load...");
    EXPECT_TRUE (genreOnly.makeRequest().nativeDialog);
    EXPECT_FALSE (genreOnly.makeRequest().packagesAsDirectories);
    EXPECT_EQ (genreOnly.makeRequest().patterns, "") << "the tree's *.* never reaches the field";
    EXPECT_EQ (genreOnly.propertyTree[BIds::filePatterns].toString(), "*.*");

    auto& titled = dynamic_cast<Tandrel::SVGFileChooserButton&> (make ("b::genre:TestChooserDefaults::dialogTitle:Pick"));
    click (titled);
    ASSERT_EQ (launcher.requests.size(), 1u);
    EXPECT_EQ (launcher.requests[0].title, "Pick");
}

TEST_F (ButtonTest, AConfirmedFolderIsWrittenAndNothingElse)
{
    kwtest::TempDir temp;
    // The folder name has a space and an accented letter. The bytes are marked as UTF-8 because a
    // plain char string given to juce::String is expected to be ASCII.
    const auto folder = tempFolder (temp).getChildFile (juce::CharPointer_UTF8 ("Sample Libraries \xc3\xa9"));
    ASSERT_TRUE (folder.createDirectory());
    FakeLauncher launcher;
    auto& chooser = dynamic_cast<Tandrel::SVGFileChooserButton&> (make ("c::genre:TestChooser"));
    ChangeRecorder recorder (chooser.propertyTree);

    click (chooser);
    ASSERT_EQ (launcher.requests.size(), 1u);
    launcher.expectingRequests = false;
    click (chooser); // ignored while open
    // Plays the part of the user confirming the dialog, by calling the callback stored with the
    // first request.
    launcher.answers[0] (folder);
    EXPECT_EQ (chooser.propertyTree[BIds::selectedFilePath].toString(), folder.getFullPathName());
    // A click on this button opens the chooser in place of the usual click sequence. Neither
    // property may appear in the log, and the button does not toggle.
    for (const auto* absent : { "clicked", "value" })
        EXPECT_FALSE (recorder.changes.joinIntoString (",").contains (absent)) << absent;
    EXPECT_FALSE (chooser.getToggleState());

    // Cancel writes nothing; the next click opens a new chooser once the old one is released.
    ASSERT_TRUE (kwtest::runMessageLoopUntil ([&] { return ! chooser.isChooserOpen(); }));
    launcher.expectingRequests = true;
    click (chooser);
    ASSERT_EQ (launcher.requests.size(), 2u);
    // An empty file stands for a cancelled dialog. The path chosen earlier must remain.
    launcher.answers[1] (juce::File());
    EXPECT_EQ (chooser.propertyTree[BIds::selectedFilePath].toString(), folder.getFullPathName());
}

TEST_F (ButtonTest, DeletingTheChooserButtonClosesItsChooser)
{
    FakeLauncher launcher;
    auto& chooser = make ("d::genre:TestChooser");
    click (chooser);
    ASSERT_EQ (launcher.answers.size(), 1u);
    destroy (chooser);
    EXPECT_EQ (*launcher.closedCount, 1);
    // The callback outlives the button, as a late answer from a dialog would. It has to notice
    // that its owner is gone. The posted messages are run afterwards so that any queued work is
    // covered as well.
    launcher.answers[0] (juce::File ("/tmp")); // AddressSanitizer: nothing of the button is touched
    kwtest::runPostedMessages();
}

TEST_F (ButtonTest, ChooserButtonPropertiesApplyOnlyWhileItIsBuilt)
{
    FakeLauncher launcher;
    // Nothing in this test may open a chooser, not even the "clickButton" property set further
    // down.
    launcher.expectingRequests = false;
    auto& chooser = dynamic_cast<Tandrel::SVGFileChooserButton&> (make ("e::genre:TestChooser::label:First"));
    ASSERT_NE (chooser.getLabel(), nullptr);
    EXPECT_EQ (chooser.getLabel()->propertyTree[Ids::value].toString(), "First");
    chooser.propertyTree.setProperty (BIds::label, "Second", nullptr);
    chooser.propertyTree.setProperty (BIds::clickButton, true, nullptr);
    EXPECT_EQ (chooser.getLabel()->propertyTree[Ids::value].toString(), "First");
    // The label itself is still live. Its own value property changes the text even though the
    // button no longer passes its caption on.
    chooser.getLabel()->propertyTree.setProperty (Ids::value, "Third", nullptr);
    EXPECT_EQ (chooser.getLabel()->getText(), "Third");
}

TEST_F (ButtonTest, TheStartFolderIsAnExistingAbsoluteFolder)
{
    kwtest::TempDir temp;
    using Chooser = Tandrel::SVGFileChooserButton;
    EXPECT_EQ (Chooser::findStartFolder ("relative/path"), juce::File());
    EXPECT_EQ (Chooser::findStartFolder (""), juce::File());
    EXPECT_EQ (Chooser::findStartFolder (tempFolder (temp).getFullPathName()), tempFolder (temp));
    // Two levels of this path do not exist, so the search climbs to the nearest folder that does,
    // here the temporary one. A relative or empty path has no such starting point and gives an
    // empty file.
    EXPECT_EQ (Chooser::findStartFolder (tempFolder (temp).getChildFile ("missing/deeper").getFullPathName()), tempFolder (temp));
}
} // namespace

