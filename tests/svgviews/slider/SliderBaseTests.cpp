/*
 * Checks slider behaviour through StandardSlider controls: how ids and later property writes set
 * range, skew and value, and how mouse and wheel events become value changes, gestures or events
 * for others. State lives in two places, the JUCE slider and its propertyTree. A property write
 * drives the slider, while a plain setValue reaches the tree only after the posted messages have
 * run, so tests run those before they read the property. Wheel events carry times chosen by the
 * test, which keeps bursts independent of the clock. One helper records the order of property
 * writes, another counts the wheel events that a slider hands on.
 */
#include <MessagePump.h>
#include <SvgViewFixture.h>
#include <SyntheticMouse.h>

#include <SvgViews/button/SVGButton.h>
#include <SvgViews/core/PropertyIds.h>
#include <SvgViews/layout/SVGGeneric.h>
#include <SvgViews/slider/SliderIds.h>
#include <SvgViews/slider/StandardSlider.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace Ids = Tandrel::Ids;
namespace SIds = Tandrel::SliderIds;
using Tandrel::SVGControl;
using Tandrel::SVGSliderBase;

namespace
{
// A slider genre with both popup layers, and one with "max:100" in the genre id.
const char* const sliderGenres = R"(<svg id="TestStandard::class:StandardSlider::style:hlin" xmlns="http://www.w3.org/2000/svg" width="200" height="20" viewBox="0 0 200 20">
  <rect x="0" y="0" width="200" height="20" fill="#202020"/>
  <g id="valuePopup"><g id="normal"><rect x="0" y="30" width="60" height="20" fill="#303030"/></g>
    <g id="label::genre:Label"><g id="text"><rect x="0" y="30" width="60" height="20" fill="none"/><text x="4" y="45" font-family="ProximaNova-Regular" font-size="12" fill="#ffffff">0</text></g></g></g>
  <g id="valuePopupLeft"><g id="normal"><rect x="0" y="30" width="90" height="20" fill="#303030"/></g>
    <g id="label::genre:Label"><g id="text"><rect x="0" y="30" width="90" height="20" fill="none"/><text x="4" y="45" font-family="ProximaNova-Regular" font-size="12" fill="#ffffff">0</text></g></g></g>
</svg>)";
// This genre has no popup layers; it serves the construction case in which a maximum of 100
// written only in the genre id does not survive, and the slider ends with 1.
const char* const genreMaxGenre = R"(<svg id="TestStandardMax::class:StandardSlider::max:100" xmlns="http://www.w3.org/2000/svg" width="200" height="20" viewBox="0 0 200 20">
  <rect x="0" y="0" width="200" height="20" fill="#202020"/>
</svg>)";

// The value of a slider that nobody has set, in the slider and in its property. It is not 0, so
// comparing with it exactly shows that an event left the slider untouched, and a test that needs
// the minimum has to set 0 itself.
constexpr double initialValue = 2.220446049250313e-16;

/** Records "name=value" of the named properties of one tree, in order. */
struct Recorder : juce::ValueTree::Listener
{
    // JUCE ties a listener to the ValueTree object it was added to, not to the shared data behind
    // it. The tree is therefore kept as a member and the listener is added to that member; the
    // argument has been moved from by then.
    Recorder (juce::ValueTree t, juce::Array<juce::Identifier> n) : tree (std::move (t)), names (std::move (n))
    {
        tree.addListener (this);
    }
    ~Recorder() override { tree.removeListener (this); }
    void valueTreePropertyChanged (juce::ValueTree& changed, const juce::Identifier& name) override
    {
        // JUCE reports a property only when its value really changes, so writing the same value
        // twice gives one entry. Booleans turn into "1" and "0", hence entries such as
        // "gesture=1".
        if (names.contains (name))
            changes.add (name.toString() + "=" + changed[name].toString());
    }
    juce::ValueTree tree;
    juce::Array<juce::Identifier> names;
    juce::StringArray changes;
};

/** A parent that counts the wheel events its children pass on. */
struct WheelParent : juce::Component
{
    // Does not call the base class, which would pass the event further up, so an event ends here
    // after it was counted. If the slider keeps an event, count stays as it was.
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override { ++count; }
    int count = 0;
};

juce::MouseWheelDetails wheelDelta (float deltaY)
{
    // The braces zero the remaining fields, so the event has no horizontal part and is neither
    // reversed, smooth nor inertial.
    juce::MouseWheelDetails wheel {};
    wheel.deltaY = deltaY;
    return wheel;
}

// Registers the two genres for each test and builds sliders of them with a fixed size.
struct SliderBaseTest : kwtest::SvgViewFixture
{
    SliderBaseTest()
    {
        manager.addDocument (sliderGenres);
        manager.addDocument (genreMaxGenre);
    }

    /** A slider of the genre with the instance id's properties, as a view builds it. */
    SVGSliderBase& make (const juce::String& instanceId, const juce::String& genre = "TestStandard")
    {
        juce::XmlElement element ("g");
        element.setAttribute ("id", "slider::genre:" + genre + instanceId);
        auto* component = manager.createFromElement (element);
        components.emplace_back (component);
        auto* slider = dynamic_cast<SVGSliderBase*> (component);
        if (slider == nullptr)
            throw std::runtime_error ("not a slider");
        // The mouse positions in the tests are meant for this area of 200 by 20, so the size has
        // to be there before the first event.
        slider->setBounds (0, 0, 200, 20);
        return *slider;
    }
};

TEST_F (SliderBaseTest, a_new_slider_and_its_ranges_follow_the_construction_order)
{
    struct Case
    {
        const char* what;
        const char* instance;
        const char* genre;
        double minimum, maximum, sliderValue;
    };
    // Inverted turns the value round within the range, so the slider shows 1 - initialValue while
    // the property keeps initialValue. A max in the instance id holds, as the third case shows
    // with 100.
    const Case cases[] = {
        { "bare", "", "TestStandard", 0.0, 1.0, initialValue },
        { "inverted", "::inverted:true", "TestStandard", 0.0, 1.0, 1.0 - initialValue },
        { "max in the instance", "::max:100", "TestStandard", 0.0, 100.0, initialValue },
        { "max only in the genre is replaced by the default", "", "TestStandardMax", 0.0, 1.0, initialValue },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto& slider = make (c.instance, c.genre);
        EXPECT_EQ (slider.getMinimum(), c.minimum);
        EXPECT_EQ (slider.getMaximum(), c.maximum);
        EXPECT_EQ (slider.getSkewFactor(), 1.0);
        EXPECT_EQ (slider.getValue(), c.sliderValue);
        // The same for each case: neither the range nor the inversion changes what the property
        // starts with.
        EXPECT_EQ (static_cast<double> (slider.propertyTree[Ids::value]), initialValue);
    }
}

TEST_F (SliderBaseTest, property_writes_drive_range_skew_and_value_and_bad_numbers_count_as_absent)
{
    auto& slider = make ("");
    // The range is still 0 to 1, so a minimum of 5 would lie above the maximum. The write leaves
    // both ends as they were.
    SVGControl::setProperty (slider, SIds::min, 5.0);
    EXPECT_EQ (slider.getRange(), juce::Range<double> (0.0, 1.0)) << "a minimum above the maximum is ignored";

    // A skew has to be greater than 0. Zero and -2 leave the factor at 1, and 0.5 then shows that
    // a valid number is still taken afterwards.
    SVGControl::setProperty (slider, SIds::skew, 0.0);
    EXPECT_EQ (slider.getSkewFactor(), 1.0);
    SVGControl::setProperty (slider, SIds::skew, -2.0);
    EXPECT_EQ (slider.getSkewFactor(), 1.0);
    SVGControl::setProperty (slider, SIds::skew, 0.5);
    EXPECT_EQ (slider.getSkewFactor(), 0.5);

    // Infinity is a number to the property tree but not a usable end of a range, so the maximum is
    // the default 1, as if none had been written.
    SVGControl::setProperty (slider, SIds::max, std::numeric_limits<double>::infinity());
    EXPECT_EQ (slider.getMaximum(), 1.0);

    // Moves the slider away from its minimum first; otherwise the fall to 0 caused by the NaN
    // could not be told from no change.
    SVGControl::setProperty (slider, Ids::value, 0.5);
    ASSERT_TRUE (kwtest::runPostedMessages());
    SVGControl::setProperty (slider, Ids::value, std::numeric_limits<double>::quiet_NaN());
    ASSERT_TRUE (kwtest::runPostedMessages());
    EXPECT_EQ (slider.getValue(), 0.0);
    EXPECT_EQ (static_cast<double> (slider.propertyTree[Ids::value]), 0.0) << "the minimum is written back";

    // The application's own setValue with a progress that is not a number: the slider ends at its minimum.
    slider.setValue (0.5);
    slider.setValue (std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ (slider.getValueText (false), "0%");
    // The text already reads "0%", but the value is corrected through the message loop. NaN
    // compares unequal to 0.0, so the condition cannot hold before the correction has happened.
    ASSERT_TRUE (kwtest::runMessageLoopUntil ([&] { return slider.getValue() == 0.0; }));
    ASSERT_TRUE (kwtest::runPostedMessages());
    EXPECT_EQ (static_cast<double> (slider.propertyTree[Ids::value]), 0.0);
}

TEST_F (SliderBaseTest, value_changes_are_written_back_after_the_message_loop_ran)
{
    auto& slider = make ("::inverted:true");
    slider.setValue (0.25);
    ASSERT_TRUE (kwtest::runPostedMessages());
    // The property holds the value turned round, 1 - 0.25 = 0.75. The slider must still read 0.25
    // afterwards, which shows that the written property does not come back as a second change.
    EXPECT_DOUBLE_EQ (static_cast<double> (slider.propertyTree[Ids::value]), 0.75);
    EXPECT_DOUBLE_EQ (slider.getValue(), 0.25);

    auto& plain = make ("");
    plain.setValue (0.4);
    ASSERT_TRUE (kwtest::runPostedMessages());
    EXPECT_DOUBLE_EQ (static_cast<double> (plain.propertyTree[Ids::value]), 0.4);
}

TEST_F (SliderBaseTest, enable_transparent_and_deep_enable)
{
    auto& slider = make ("");
    SVGControl::setProperty (slider, Ids::enable, false);
    EXPECT_FLOAT_EQ (slider.getAlpha(), 0.4f);
    EXPECT_TRUE (slider.isEnabled()) << "\"enable\" only changes the look of a slider";
    // Enabled again before transparent is written, so the 0.4 that follows comes from transparent
    // alone.
    SVGControl::setProperty (slider, Ids::enable, true);
    SVGControl::setProperty (slider, SIds::transparent, true);
    EXPECT_FLOAT_EQ (slider.getAlpha(), 0.4f);
    SVGControl::setProperty (slider, SIds::transparent, false);
    EXPECT_FLOAT_EQ (slider.getAlpha(), 1.0f);
    // Unlike enable, deepEnable switches the component itself off as well as dimming it, so
    // isEnabled changes with it.
    SVGControl::setProperty (slider, SIds::deepEnable, false);
    EXPECT_FALSE (slider.isEnabled());
    EXPECT_FLOAT_EQ (slider.getAlpha(), 0.4f);
    SVGControl::setProperty (slider, SIds::deepEnable, true);
    EXPECT_TRUE (slider.isEnabled());
}

TEST_F (SliderBaseTest, a_drag_snaps_to_the_step_unless_shift_is_held_and_ends_at_the_default_with_snap)
{
    // The slider keeps JUCE's text box on its left: its track runs over the right part.
    auto& slider = make ("::step:0.1");
    slider.mouseDown (kwtest::makeMouseEvent (slider, { 117.0f, 10.0f }, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier)));
    slider.mouseDrag (kwtest::makeDragEvent (slider, { 117.0f, 10.0f }, { 133.0f, 10.0f }));
    const auto snapped = slider.getValue();
    // Multiplied by 10, a multiple of 0.1 is a whole number apart from rounding: 0.3 gives 3,
    // whereas 0.26 would give 2.6 and miss by 0.4.
    EXPECT_NEAR (snapped * 10.0, std::round (snapped * 10.0), 1e-9) << snapped;
    EXPECT_GT (snapped, 0.0);
    EXPECT_EQ (slider.getInterval(), 0.0) << "the interval is restored after each drag step";

    const juce::ModifierKeys shiftDrag (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier);
    // The same drag goes on with shift held, so step no longer applies. The check below is the
    // reverse of the one above: the value must lie off the multiples of 0.1.
    slider.mouseDrag (kwtest::makeMouseEvent (slider, { 117.0f, 10.0f }, { 151.0f, 10.0f }, shiftDrag));
    slider.mouseDrag (kwtest::makeMouseEvent (slider, { 117.0f, 10.0f }, { 157.0f, 10.0f }, shiftDrag));
    const auto free = slider.getValue();
    EXPECT_GT (std::abs (free * 10.0 - std::round (free * 10.0)), 1e-6) << free;
    slider.mouseUp (kwtest::makeMouseEvent (slider, { 157.0f, 10.0f }));
    // The property holds the raw modifier flags of the press and is back at 0 after the release.
    EXPECT_EQ (static_cast<int> (slider.propertyTree[SIds::modifiers]), 0);

    auto& snapping = make ("::snapToDefault:true::defaultValue:0.5");
    Recorder recorder (snapping.propertyTree, { Ids::value, SIds::gesture });
    snapping.mouseDown (kwtest::makeMouseEvent (snapping, { 110.0f, 10.0f }, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier)));
    snapping.mouseDrag (kwtest::makeDragEvent (snapping, { 110.0f, 10.0f }, { 170.0f, 10.0f }));
    snapping.mouseUp (kwtest::makeMouseEvent (snapping, { 170.0f, 10.0f }));
    // The drag may write values in between, and how many is not fixed, so the last two entries are
    // counted from the end. The default has to arrive before the gesture closes; otherwise a
    // listener would see a change outside any gesture. No message loop runs here, so these writes
    // happen during the mouse calls themselves.
    ASSERT_GE (recorder.changes.size(), 3);
    EXPECT_EQ (recorder.changes[0], "gesture=1");
    EXPECT_EQ (recorder.changes[recorder.changes.size() - 2], "value=0.5");
    EXPECT_EQ (recorder.changes[recorder.changes.size() - 1], "gesture=0");
}

TEST_F (SliderBaseTest, a_right_press_writes_the_modifiers_and_never_reaches_the_slider)
{
    auto& slider = make ("");
    const juce::ModifierKeys right (juce::ModifierKeys::rightButtonModifier);
    slider.mouseDown (kwtest::makeMouseEvent (slider, { 150.0f, 10.0f }, right));
    EXPECT_EQ (static_cast<int> (slider.propertyTree[SIds::modifiers]), juce::ModifierKeys::rightButtonModifier);
    EXPECT_EQ (slider.getValue(), initialValue);
    // The property may be absent or false; both mean that no gesture was opened.
    EXPECT_FALSE (slider.propertyTree.hasProperty (SIds::gesture) && static_cast<bool> (slider.propertyTree[SIds::gesture]));
}

TEST_F (SliderBaseTest, ctrl_click_resets_and_alt_double_click_copies_to_the_partner_inside_a_gesture)
{
    auto& view = addComponent (nullptr, "view");
    auto& partner = addControl (&view, "partner");
    auto& slider = make ("::reset:true::defaultValue:0.3::partner:/view/partner");
    view.addAndMakeVisible (slider);
    // The slider names its partner by the path /view/partner, so the view is attached once both
    // controls are in it.
    tree->attach (view);

    // Set away from the default, so that the 0.3 after the ctrl-click can only come from the
    // reset.
    slider.setValue (0.8);
    slider.mouseDown (kwtest::makeMouseEvent (slider, { 10.0f, 10.0f },
                                              juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier)));
    slider.mouseUp (kwtest::makeMouseEvent (slider, { 10.0f, 10.0f }));
    EXPECT_DOUBLE_EQ (slider.getValue(), 0.3);

    slider.setValue (0.6);
    // Listens to the partner's tree, not the slider's. The exact list shows that the copy is one
    // value write enclosed by a gesture on the partner, and that 0.3 arrives there rather than the
    // 0.6 the slider held before.
    Recorder recorder (partner.propertyTree, { Ids::value, SIds::gesture });
    slider.mouseDoubleClick (kwtest::makeMouseEvent (slider, { 10.0f, 10.0f }, juce::ModifierKeys (juce::ModifierKeys::altModifier)));
    EXPECT_EQ (recorder.changes, juce::StringArray ({ "gesture=1", "value=0.3", "gesture=0" }))
        << "the double-click resets first, then the partner gets the value";
}

TEST_F (SliderBaseTest, the_wheel_goes_to_the_view_around_until_a_burst_shows_it_is_meant_for_the_slider)
{
    WheelParent parent;
    auto& fresh = make ("");
    parent.addAndMakeVisible (fresh);
    // A made-up clock that moves 50 ms per event, so the seven events form one burst however
    // slowly the test runs.
    juce::int64 t = 1000000;
    for (int i = 1; i <= 6; ++i)
        fresh.mouseWheelMove (kwtest::makeTimedMouseEvent (fresh, { 10.0f, 10.0f }, t += 50), wheelDelta (0.1f));
    EXPECT_EQ (parent.count, 6);
    EXPECT_EQ (fresh.getValue(), initialValue);
    fresh.mouseWheelMove (kwtest::makeTimedMouseEvent (fresh, { 10.0f, 10.0f }, t += 50), wheelDelta (0.1f));
    EXPECT_EQ (parent.count, 6) << "the seventh event of a new slider moves it";
    EXPECT_GT (fresh.getValue(), initialValue);
    // The slider belongs to the fixture and outlives this local parent, so it is taken out before
    // the parent goes.
    parent.removeChildComponent (&fresh);

    // "enable" written after construction only changes the look; in an id initialise would disable the
    // component itself.
    WheelParent second;
    auto& disabled = make ("");
    SVGControl::setProperty (disabled, Ids::enable, false);
    second.addAndMakeVisible (disabled);
    t += 1000;
    for (int i = 1; i <= 7; ++i)
        disabled.mouseWheelMove (kwtest::makeTimedMouseEvent (disabled, { 10.0f, 10.0f }, t += 100), wheelDelta (0.1f));
    EXPECT_EQ (second.count, 7);
    EXPECT_FALSE (static_cast<bool> (disabled.propertyTree[Ids::enable]));
    disabled.mouseWheelMove (kwtest::makeTimedMouseEvent (disabled, { 10.0f, 10.0f }, t += 100), wheelDelta (0.1f));
    EXPECT_EQ (second.count, 7);
    // Taking the wheel also writes enable back to true. Here seven events went to the parent
    // first, one more than for the fresh slider above.
    EXPECT_TRUE (static_cast<bool> (disabled.propertyTree[Ids::enable])) << "the eighth event takes the slider";
    EXPECT_GT (disabled.getValue(), initialValue);
    second.removeChildComponent (&disabled);
}

TEST_F (SliderBaseTest, a_vertical_slider_at_its_minimum_leaves_an_upward_wheel_alone)
{
    WheelParent parent;
    auto& slider = make ("::style:vlin");
    parent.addAndMakeVisible (slider);
    // Needed because a new slider stands at initialValue, slightly above the minimum, and the rule
    // applies at the minimum itself.
    slider.setValue (0.0);
    slider.mouseWheelMove (kwtest::makeTimedMouseEvent (slider, { 10.0f, 10.0f }, 5000), wheelDelta (0.2f));
    // Zero is the time of a slider that has registered no wheel event. The event at 5000 leaves no
    // trace in it and does not reach the parent either.
    EXPECT_EQ (slider.getLastWheelTime(), 0) << "ignored altogether";
    EXPECT_EQ (parent.count, 0);
    slider.mouseWheelMove (kwtest::makeTimedMouseEvent (slider, { 10.0f, 10.0f }, 6000), wheelDelta (-0.2f));
    EXPECT_EQ (slider.getLastWheelTime(), 6000);
    EXPECT_EQ (slider.getWheelCount(), 1) << "a downward one goes on to the burst rule";
    parent.removeChildComponent (&slider);
}

TEST_F (SliderBaseTest, the_popup_is_built_from_the_layer_that_popupPos_names_and_shows_the_value_text)
{
    EXPECT_EQ (make ("::hidePopups:true").getValuePopup(), nullptr);
    // The pointer outlives this statement because make leaves the slider in components.
    auto* left = make ("::popupPos:left").getValuePopup();
    ASSERT_NE (left, nullptr);
    // The two layers differ in width, 90 for valuePopupLeft and 60 for valuePopup, so the width
    // tells which one was used.
    EXPECT_EQ (left->getWidth(), 90);
    auto& slider = make ("");
    ASSERT_NE (slider.getValuePopup(), nullptr);
    EXPECT_EQ (slider.getValuePopup()->getWidth(), 60);

    slider.setValue (0.126);
    // 0.126 is 12.6 percent and rounds to 13. With true the text is that of the opposite side, 1 -
    // 0.126 = 87.4 percent, which rounds to 87.
    EXPECT_EQ (slider.getValueText (false), "13%");
    EXPECT_EQ (slider.getValueText (true), "87%");
    SVGControl::setProperty (slider, SIds::convert, "pan");
    // With convert set to "pan" the text is the bare number, with neither percent scaling nor a
    // suffix.
    EXPECT_EQ (slider.getValueText (false), "0.126");
    // The popup hands the conversion on through its targets: the first entry is for convert, the
    // second for omitSuffix and carries the "pan" written just before.
    const auto targets = slider.getValuePopup()->propertyTree[Ids::targets];
    ASSERT_EQ (targets.size(), 2);
    EXPECT_EQ (targets[0]["property"].toString(), "convert");
    EXPECT_EQ (targets[1]["property"].toString(), "omitSuffix");
    EXPECT_EQ (targets[1]["value"].toString(), "pan");
}

TEST_F (SliderBaseTest, destruction_in_the_middle_of_a_drag_ends_the_gesture)
{
    auto& slider = make ("");
    // A copy of a ValueTree refers to the same data, so the state can still be read after the
    // slider is gone.
    auto state = slider.propertyTree;
    slider.mouseDown (kwtest::makeMouseEvent (slider, { 50.0f, 10.0f }, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier)));
    ASSERT_TRUE (static_cast<bool> (state[SIds::gesture]));
    destroy (slider);
    // No mouseUp can follow once the slider is destroyed. If the destructor left gesture true,
    // readers of the tree would wait for an end that never comes.
    EXPECT_FALSE (static_cast<bool> (state[SIds::gesture]));
}

TEST_F (SliderBaseTest, a_container_passes_the_wheel_to_its_sliders_and_a_label_its_clicks)
{
    const char* const view = R"(<svg id="TestForwardView::class:Generic::forwardScrollToSliders:true" xmlns="http://www.w3.org/2000/svg" width="300" height="60" viewBox="0 0 300 60">
  <g id="slider::genre:TestStandard"><rect x="0" y="0" width="200" height="20" fill="none"/></g>
  <g id="caption::genre:Label::forwardClicksToUrl:../slider"><g id="text"><rect x="0" y="30" width="200" height="20" fill="none"/><text x="4" y="45" font-family="ProximaNova-Regular" font-size="12" fill="#ffffff">Level</text></g></g>
</svg>)";
    manager.addDocument (view);
    auto& root = build ("TestForwardView");
    tree->attach (root);
    auto* slider = dynamic_cast<SVGSliderBase*> (componentAt ("/TestForwardView/slider"));
    auto* label = componentAt ("/TestForwardView/caption");
    ASSERT_NE (slider, nullptr);
    ASSERT_NE (label, nullptr);

    // The point (250, 50) lies outside both the slider and the caption, so the event belongs to
    // the container. The slider still counts it, with the event's own time of 7000.
    root.mouseWheelMove (kwtest::makeTimedMouseEvent (root, { 250.0f, 50.0f }, 7000), wheelDelta (0.1f));
    EXPECT_EQ (slider->getWheelCount(), 1);
    EXPECT_EQ (slider->getLastWheelTime(), 7000);

    // The caption's url ../slider leads up to the view and down to the slider. The flags of the
    // right press turn up in the slider's own modifiers property, as if it had been pressed
    // itself.
    label->mouseDown (kwtest::makeMouseEvent (*label, { 5.0f, 5.0f }, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier)));
    EXPECT_EQ (static_cast<int> (slider->propertyTree[SIds::modifiers]), juce::ModifierKeys::rightButtonModifier);
}
} // namespace
