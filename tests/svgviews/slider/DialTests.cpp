/*
 * Builds rotary and expression dials from SVG genres and checks them through their public state,
 * their child bounds and the pixels of their snapshots. The fixture turns a genre name and
 * optional instance properties into a live dial with its timer stopped, so a test sets angles and
 * value itself and then reads the result at once. Tests that depend on timer ticks or on a linked
 * button run the message loop until a condition holds. Popup tests also need a host component,
 * because the popup is placed in the dial's surroundings and not inside the dial. Where a host is
 * local to the test, the children are taken off it before it ends.
 */
#include <MessagePump.h>
#include <PixelProbe.h>
#include <SvgViewFixture.h>

#include <SvgViews/button/ButtonIds.h>
#include <SvgViews/button/SVGButton.h>
#include <SvgViews/button/SVGDynamicIcon.h>
#include <SvgViews/core/PropertyIds.h>
#include <SvgViews/core/SVGBaseComponent.h>
#include <SvgViews/flex/SVGFlexBox.h>
#include <SvgViews/slider/ExpressionDial.h>
#include <SvgViews/slider/RotaryDial.h>
#include <SvgViews/slider/SliderIds.h>

#include <gtest/gtest.h>

#include <cmath>

namespace Ids = Tandrel::Ids;
namespace SIds = Tandrel::SliderIds;
using Tandrel::ExpressionDial;
using Tandrel::RotaryDial;
using Tandrel::SVGControl;

namespace
{
// Both must match the fills of the genre's background and masked track, since the pixel probes
// tell slice from background by these two colours alone.
const juce::Colour backgroundColour (0xff202020), fillColour (0xff00c000);

// A broken genre, kept out of the tests' index so that the lint stays green there: it has no anchor.
const char* const noAnchorGenre = R"(<svg id="TestRotaryDialNoAnchor::class:RotaryDial::startAngle:180.f::endAngle:540.f" xmlns="http://www.w3.org/2000/svg" width="100" height="100" viewBox="0 0 100 100">
  <g id="track">
    <rect id="background" x="0" y="0" width="100" height="100" fill="#202020"/>
  </g>
  <circle id="maskedTrack" cx="50" cy="50" r="40" fill="#00c000"/>
  <circle id="thumb" cx="50" cy="15" r="5" fill="#ff0000"/>
</svg>)";

// Dials made here are kept in the fixture's components list, so the references that make returns
// stay usable until the test ends, also after later calls to make.
struct DialTest : kwtest::SvgViewFixture
{
    // Packs everything into one id, for example "dial::genre:TestRotaryDial::reversed:true";
    // instanceId must therefore bring its own leading "::". The component enters the list before
    // its class is checked, so a wrong genre still leaves it there when the exception is thrown.
    template <typename Dial = RotaryDial>
    Dial& make (const juce::String& instanceId = {}, const juce::String& genre = "TestRotaryDial")
    {
        juce::XmlElement element ("g");
        element.setAttribute ("id", "dial::genre:" + genre + instanceId);
        auto* component = manager.createFromElement (element);
        components.emplace_back (component);
        auto* dial = dynamic_cast<Dial*> (component);
        if (dial == nullptr)
            throw std::runtime_error ("not the dial class");
        // With the timer stopped, no tick can bring up the popup or advance the hover count behind
        // a test's back. A test that wants ticks has to start the timer again.
        dial->stopTimer();
        return *dial;
    }

    // Uses the bounds in the parent because they include the thumb's transform, which plain
    // getBounds would leave out. They are whole pixels, so the centre can be off by about half a
    // pixel; the callers allow 0.6.
    static juce::Point<float> thumbCentre (const RotaryDial& dial)
    {
        return dial.getThumb()->getBoundsInParent().toFloat().getCentre();
    }

    /** The point at the angle (degrees clockwise from 6 o'clock) and radius around (50, 50). */
    static juce::Point<float> at (float degrees, float radius = 35.0f)
    {
        // As y grows downwards, adding the cosine puts 0 degrees at the bottom. With radius 35, 90
        // degrees gives (15, 50) on the left, 180 gives (50, 15) at the top and 270 gives (85, 50)
        // on the right.
        const auto a = juce::degreesToRadians (degrees);
        return { 50.0f - radius * std::sin (a), 50.0f + radius * std::cos (a) };
    }

    // Reads the icon from the property tree, not from what is painted. The argument must be a
    // non-null component that is also an SVGClass, as the cast result is used directly.
    static juce::String iconOf (juce::Component* led)
    {
        return dynamic_cast<Tandrel::SVGClass*> (led)->propertyTree[Ids::icon].toString();
    }
};

// The angle runs linearly from start to end: 0.25 between 180 and 540 is 180 + 0.25 * 360 = 270. A
// reversed dial uses 1 - value, so 0.2 lands at 180 + 288 = 468 degrees, the same spot as 108.
TEST_F (DialTest, the_thumb_turns_clockwise_from_6_o_clock_by_the_value)
{
    struct Case
    {
        const char* what;
        float start, end;
        bool reversed;
        double value;
        float expectedDegrees;
    };
    const Case cases[] = {
        { "0 at 180/540 is 12 o'clock", 180, 540, false, 0.0, 180 },
        { "0.25 at 180/540 is 3 o'clock", 180, 540, false, 0.25, 270 },
        { "0.5 at 180/540 is 6 o'clock", 180, 540, false, 0.5, 360 },
        { "0 at 34/330", 34, 330, false, 0.0, 34 },
        { "1 at 34/330 is 30 degrees before 6 o'clock", 34, 330, false, 1.0, 330 },
        { "reversed 0.2 stands where 0.8 would", 180, 540, true, 0.2, 180 + 0.8f * 360 },
    };
    // Each case gets a new dial, so angles and the reversed flag of one case cannot carry over
    // into the next.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto& dial = make (c.reversed ? "::reversed:true" : "");
        SVGControl::setProperty (dial, SIds::startAngle, c.start);
        SVGControl::setProperty (dial, SIds::endAngle, c.end);
        dial.setValue (c.value);
        const auto expected = at (c.expectedDegrees);
        EXPECT_NEAR (thumbCentre (dial).x, expected.x, 0.6f);
        EXPECT_NEAR (thumbCentre (dial).y, expected.y, 0.6f);
    }

    // The two angles have different upper limits: a start of 400 is cut to 360, an end of 800 to
    // 720. An end may thus lie a full turn beyond the largest start.
    auto& clamped = make();
    SVGControl::setProperty (clamped, SIds::startAngle, 400.0);
    SVGControl::setProperty (clamped, SIds::endAngle, 800.0);
    EXPECT_EQ (clamped.getStartAngle(), 360.0f);
    EXPECT_EQ (clamped.getEndAngle(), 720.0f);
    // Written over the earlier 400, this also shows that a bad number does not leave the previous
    // angle in force: the result is 0, not 360.
    SVGControl::setProperty (clamped, SIds::startAngle, std::nan (""));
    EXPECT_EQ (clamped.getStartAngle(), 0.0f) << "not a number counts as absent";
}

// Reversal affects the text as well as the thumb: 0.2 reads as 80%. The popup is centred on the
// dial's centre at (150, 150), so x is 120 both times; y is 80 above the dial and 200 below it.
TEST_F (DialTest, the_reversed_popup_shows_the_mirrored_text_and_sits_above_or_below)
{
    Tandrel::SVGBaseComponent host;
    host.setBounds (0, 0, 400, 400);
    for (const bool bottom : { false, true })
    {
        auto& dial = make (juce::String ("::reversed:true") + (bottom ? "::popupBottom:true" : ""));
        host.addAndMakeVisible (dial);
        dial.setTopLeftPosition (100, 100);
        dial.setValue (0.2);
        dial.showValuePopup();
        auto* popup = dial.getValuePopup();
        ASSERT_NE (popup, nullptr);
        EXPECT_EQ (popup->propertyTree[SIds::label].toString(), "80%");
        // Centre (50, 50) of a 100 by 100 dial at (100, 100); the popup is 60 by 20.
        const auto expected = bottom ? juce::Point<int> (150 - 30, 150 + 50) : juce::Point<int> (150 - 30, 150 - 50 - 20);
        EXPECT_EQ (popup->getPosition(), expected);
        // Removing a child does not delete it. The dial stays with the fixture, and the next round
        // starts with a host that holds neither the old dial nor its popup.
        host.removeChildComponent (&dial);
        host.removeChildComponent (popup);
    }
}

// Covers the path that the other popup test skips by calling showValuePopup: hover starts the
// count, timer ticks raise it, and the popup appears without a direct call.
TEST_F (DialTest, the_real_timer_shows_the_popup_after_half_a_second_of_hover)
{
    Tandrel::SVGBaseComponent host;
    host.setBounds (0, 0, 400, 400);
    auto& dial = make();
    host.addAndMakeVisible (dial);
    // Needed because make stopped the timer; without it the hover count would stay put and the
    // wait below would run out.
    dial.startTimer (RotaryDial::timerPeriodMs);
    SVGControl::setProperty (dial, SIds::isOver, true);
    // The popup object already exists before it is shown, so a non-null pointer proves nothing
    // about visibility. That is why the test looks at its parent after the wait.
    auto* popup = dial.getValuePopup();
    ASSERT_NE (popup, nullptr);
    EXPECT_TRUE (kwtest::runMessageLoopUntil ([&] { return dial.getHoverTicks() >= 5; }));
    EXPECT_EQ (popup->getParentComponent(), &host);
    host.removeChildComponent (&dial);
    host.removeChildComponent (popup);
}

// In a row of five, the first cell's popup is shifted 7 pixels to the right and the last cell's 4
// pixels to the left. The shift comes on top of the usual centring: with a dial at base.x, the
// popups start at base.x + 27 and base.x + 16.
TEST_F (DialTest, dials_in_a_flex_box_nudge_their_popups_outwards)
{
    const char* const box = R"(<svg id="TestDialRow::class:FlexBox" xmlns="http://www.w3.org/2000/svg" width="600" height="120" viewBox="0 0 600 120">
  <rect x="0" y="0" width="600" height="120" fill="none"/>
</svg>)";
    // The row's genre has to be registered before build can find it by name.
    manager.addDocument (box);
    Tandrel::SVGBaseComponent host;
    host.setBounds (0, 0, 800, 400);
    auto& flex = build ("TestDialRow");
    host.addAndMakeVisible (flex);
    auto* flexBox = dynamic_cast<Tandrel::SVGFlexBox*> (&flex);
    ASSERT_NE (flexBox, nullptr);
    juce::Array<juce::var> cells;
    for (int i = 0; i < 5; ++i)
    {
        // The var made when the object is added to the array holds a counted reference, so the raw
        // pointer needs no delete.
        auto* cell = new juce::DynamicObject();
        cell->setProperty ("genre", "TestRotaryDial");
        cells.add (cell);
    }
    flexBox->setCellData (cells);
    // Stops the test here if the cells were not created, before cells 0 and 4 are asked for.
    ASSERT_EQ (static_cast<int> (flexBox->propertyTree["cellCount"]), 5);

    for (const auto& [cellIndex, nudge] : { std::pair { 0, 7 }, std::pair { 4, -4 } })
    {
        SCOPED_TRACE (cellIndex);
        auto* dial = dynamic_cast<RotaryDial*> (flexBox->getCell (cellIndex));
        ASSERT_NE (dial, nullptr);
        dial->showValuePopup();
        auto* popup = dial->getValuePopup();
        ASSERT_NE (popup, nullptr);
        // The popup hangs on the host while the dial sits deeper, inside the flex box. The dial's
        // position must be converted to the host's level before the two can be compared.
        const auto base = Tandrel::SVGManager::getPositionInBase (dial);
        EXPECT_EQ (popup->getX(), base.x + 50 - 30 + nudge);
        host.removeChildComponent (popup);
    }
    host.removeChildComponent (&flex);
}

// A plain slice begins at the start angle, a centred one at the middle of the range, here 180
// degrees or 12 o'clock. Centred 0.75 reaches 270 degrees and fills the upper right quarter;
// centred 0.25 goes back to 90 and fills the upper left.
TEST_F (DialTest, the_slice_spans_from_the_start_or_the_middle_to_the_thumb)
{
    struct Case
    {
        const char* what;
        bool centred;
        double value;
        std::vector<juce::Point<int>> filled, empty;
    };
    // 0/360 from 6 o'clock. Probes at 25 pixels from the centre, away from the thumb.
    const Case cases[] = {
        { "centred 0.75: 12 to 3 o'clock", true, 0.75, { { 65, 30 } }, { { 35, 30 }, { 65, 70 }, { 35, 70 } } },
        { "centred 0.25: 12 to 9 o'clock", true, 0.25, { { 35, 30 } }, { { 65, 30 }, { 65, 70 }, { 35, 70 } } },
        { "from 6 o'clock to 12 o'clock", false, 0.5, { { 35, 70 }, { 35, 30 } }, { { 65, 30 }, { 65, 70 } } },
    };
    // The filled and empty points of a case together cover the four quarters once, so a slice that
    // is too long fails just as one that is too short or on the wrong side.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto& dial = make (c.centred ? "::centred:true" : "");
        SVGControl::setProperty (dial, SIds::startAngle, 0.0);
        SVGControl::setProperty (dial, SIds::endAngle, 360.0);
        dial.setValue (c.value);
        const auto image = dial.createComponentSnapshot (dial.getLocalBounds());
        for (auto p : c.filled)
            EXPECT_TRUE (kwtest::pixelNear (image, p.x, p.y, fillColour)) << p.toString();
        for (auto p : c.empty)
            EXPECT_TRUE (kwtest::pixelNear (image, p.x, p.y, backgroundColour)) << p.toString();
    }
}

// Sharing is checked by pointer as well as by flag. Recolouring must give the changed dial
// drawings of its own and leave the shared ones as they were, for dials that exist already and for
// those made afterwards.
TEST_F (DialTest, dials_of_one_genre_share_their_track_drawings_until_a_colour_row_changes_one)
{
    auto& first = make();
    auto& second = make();
    for (auto* dial : { &first, &second })
    {
        dial->setValue (0.5);
        EXPECT_TRUE (dial->getBackground().isShared());
        EXPECT_TRUE (dial->getMaskedTrack().isShared());
    }
    EXPECT_EQ (first.getBackground().get(), second.getBackground().get());
    EXPECT_EQ (first.getMaskedTrack().get(), second.getMaskedTrack().get());

    const juce::Colour red (0xffff0000), blue (0xff0000ff);
    // A colour row is a pair of the colour to look for and the one to put in its place. Here green
    // becomes red in the mask, and in the next call dark grey becomes blue in the background.
    SVGControl::setProperty (first, SIds::replaceSliderMaskColour, juce::Array<juce::var> { "ff00c000", "ffff0000" });
    SVGControl::setProperty (first, SIds::replaceSliderBackgroundColour, juce::Array<juce::var> { "ff202020", "ff0000ff" });
    EXPECT_FALSE (first.getMaskedTrack().isShared());
    EXPECT_FALSE (first.getBackground().isShared());
    // Made after the recolouring on purpose: had the shared drawing itself been changed, this dial
    // would come out red and blue too.
    auto& later = make();
    later.setValue (0.5);
    // The slice from 12 o'clock clockwise to 6 o'clock covers the right half; the left half shows the background.
    const struct
    {
        RotaryDial* dial;
        juce::Colour fill, background;
    } expected[] = { { &first, red, blue }, { &second, fillColour, backgroundColour }, { &later, fillColour, backgroundColour } };
    for (const auto& e : expected)
    {
        const auto image = e.dial->createComponentSnapshot (e.dial->getLocalBounds());
        EXPECT_TRUE (kwtest::pixelNear (image, 65, 50, e.fill));
        EXPECT_TRUE (kwtest::pixelNear (image, 30, 50, e.background));
    }

    // A colour row that is no pair changes nothing and copies nothing.
    auto& untouched = make();
    SVGControl::setProperty (untouched, SIds::replaceSliderMaskColour, "#ff0000");
    EXPECT_TRUE (untouched.getMaskedTrack().isShared());
}

TEST_F (DialTest, without_an_anchor_the_thumb_turns_about_the_origin)
{
    // The genre must be known to the manager before make refers to it by name.
    manager.addDocument (noAnchorGenre);
    auto& dial = make ({}, "TestRotaryDialNoAnchor");
    EXPECT_EQ (dial.getCentre(), juce::Point<float>());
    dial.setValue (0.25); // 270 degrees about (0, 0): the drawn thumb (50, 15) goes to (15, -50)
    EXPECT_NEAR (thumbCentre (dial).x, 15.0f, 0.6f);
    EXPECT_NEAR (thumbCentre (dial).y, -50.0f, 0.6f);
}

// The lit count is value times LED count, rounded to nearest: 0.5 * 53 + 0.5 = 27, which lights
// indices 0 to 26.
TEST_F (DialTest, the_loading_dial_lights_its_leds_in_proportion)
{
    auto& dial = make<ExpressionDial> ({}, "LoadingDial");
    ASSERT_EQ (dial.getLedCount(), 53);
    dial.setValue (0.5);
    const auto& leds = dial.getLedGroup();
    for (int k = 0; k < 53; ++k)
        EXPECT_EQ (iconOf (leds.getLed (k)), k <= 26 ? "on" : "off") << k;

    // The move to 0.5001 and back gives two value changes with topLedActive already on. Both still
    // round to 27 lit LEDs, so the topmost remains index 26 and the one below it keeps the plain
    // icon.
    SVGControl::setProperty (dial, SIds::topLedActive, true);
    dial.setValue (0.5001);
    dial.setValue (0.5);
    EXPECT_EQ (iconOf (leds.getLed (26)), "active");
    EXPECT_EQ (iconOf (leds.getLed (25)), "on");
    SVGControl::setProperty (dial, SIds::led, "on");
    SVGControl::setProperty (dial, SIds::topLedActive, false);
    SVGControl::setProperty (dial, SIds::isOver, true);
    EXPECT_EQ (iconOf (leds.getLed (3)), "on") << "hovered, the \"led\" text names the highlighted icon";
}

TEST_F (DialTest, a_value_step_rebuilds_only_the_leds_that_change)
{
    auto& dial = make<ExpressionDial> ({}, "LoadingDial");
    dial.setValue (0.5);
    // Counts changes of the icon property only. A ValueTree does not notify when a property is set
    // to the value it already has, so an LED that keeps its icon adds nothing.
    struct Counter : juce::ValueTree::Listener
    {
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& name) override
        {
            if (name == Ids::icon)
                ++count;
        }
        int count = 0;
    } counter;
    for (const auto& led : dial.getLedGroup().getLeds())
        dynamic_cast<Tandrel::SVGClass*> (led.get())->propertyTree.addListener (&counter);
    dial.setValue (0.54); // 28.6 + 0.5: two more LEDs
    EXPECT_EQ (counter.count, 2);
    // The counter lives on the stack while the LEDs live on with the fixture, so it has to be
    // unhooked before it goes out of scope.
    for (const auto& led : dial.getLedGroup().getLeds())
        dynamic_cast<Tandrel::SVGClass*> (led.get())->propertyTree.removeListener (&counter);
}

// Two genres cover two layouts: one with a button, an icon and LEDs, and one with LEDs numbered
// from 1 and no button. In both, LEDs become children of the dial, but getLed counts from 0
// whatever the genre's numbering.
TEST_F (DialTest, the_expression_dial_keeps_its_button_icon_and_indexed_leds)
{
    auto& dial = make<ExpressionDial> ({}, "TestExpressionDial");
    EXPECT_EQ (dial.getLedCount(), 3);
    ASSERT_NE (dial.getButton(), nullptr);
    EXPECT_NE (dynamic_cast<Tandrel::SVGButton*> (dial.getButton()), nullptr);
    ASSERT_NE (dial.getGenreIcon(), nullptr);
    EXPECT_EQ (dial.getButton()->getParentComponent(), &dial);
    EXPECT_EQ (dial.getLedGroup().getLed (0)->getParentComponent(), &dial);
    EXPECT_FALSE (dial.getLedGroup().getLed (0)->isAccessible());
    dial.setValue (1.0);
    EXPECT_EQ (iconOf (dial.getLedGroup().getLed (2)), "on");

    const char* const oneBased = R"(<svg id="TestDialFromOne::class:ExpressionDial::max:100" xmlns="http://www.w3.org/2000/svg" width="100" height="100" viewBox="0 0 100 100">
  <g id="track"><rect id="background" x="0" y="0" width="100" height="100" fill="#202020"/></g>
  <rect id="anchor" x="48" y="48" width="4" height="4" fill="none"/>
  <circle id="thumb" cx="50" cy="25" r="4" fill="#ff0000"/>
  <g id="led1::genre:TestLed::index:1"><rect x="20" y="2" width="10" height="10" fill="none"/></g>
  <g id="led2::genre:TestLed::index:2"><rect x="45" y="2" width="10" height="10" fill="none"/></g>
  <g id="led3::genre:TestLed::index:3"><rect x="70" y="2" width="10" height="10" fill="none"/></g>
  <g id="unnumbered::genre:TestLed"><rect x="70" y="70" width="10" height="10" fill="none"/></g>
</svg>)";
    manager.addDocument (oneBased);
    auto& fromOne = make<ExpressionDial> ({}, "TestDialFromOne");
    EXPECT_EQ (fromOne.getMaximum(), 100.0) << "the expression dial reads the genre's \"max\"";
    EXPECT_EQ (fromOne.getLedCount(), 3) << "the LED without an index is dropped";
    EXPECT_EQ (fromOne.getNumChildComponents(), 4) << "three LEDs and the thumb";
    // With a maximum of 100 this is the full range, so the third LED must light as well, although
    // its index in the genre is 3 and its place in the group is 2.
    fromOne.setValue (100.0);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ (iconOf (fromOne.getLedGroup().getLed (k)), "on") << "LEDs indexed from 1 light up too";
}

TEST_F (DialTest, a_ring_from_the_template_puts_an_led_every_two_steps)
{
    auto& dial = make<ExpressionDial> ({}, "TestExpressionRing");
    const auto& ring = dial.getLedGroup();
    ASSERT_EQ (ring.getLedCount(), 5);
    EXPECT_EQ (ring.getMaxIndex(), 4);
    for (int k = 0; k < 5; ++k)
    {
        // Here angles run clockwise from 12 o'clock, unlike in the fixture's at. LED 0 at 180
        // degrees sits at (100, 140), and LED 4 at 204 degrees at about (83.7, 136.5).
        const auto a = juce::degreesToRadians (180.0f + 6.0f * static_cast<float> (k));
        const juce::Point<float> expected (100.0f + 40.0f * std::sin (a), 100.0f - 40.0f * std::cos (a));
        auto* led = ring.getLed (k);
        // The bounds are whole pixels and leave out the transform, so the fraction of the position
        // sits in the translation. Adding the two keeps it, which allows a tolerance of 0.01
        // instead of the 0.6 used for thumbs.
        const auto centre = led->getBounds().toFloat().getCentre()
                            + juce::Point<float> (led->getTransform().getTranslationX(), led->getTransform().getTranslationY());
        EXPECT_NEAR (centre.x, expected.x, 0.01f) << k;
        EXPECT_NEAR (centre.y, expected.y, 0.01f) << k;
        EXPECT_EQ (led->getComponentID(), "expressionLed" + juce::String (k));
    }
}

// Nothing here touches the dial directly: the button's state is written and the dial's isOver is
// expected to follow, 1 turning it on and 2 turning it off.
TEST_F (DialTest, the_loading_dial_follows_its_button_through_the_script)
{
    const char* const view = R"(<svg id="TestLoadingView::class:Generic" xmlns="http://www.w3.org/2000/svg" width="200" height="200" viewBox="0 0 200 200">
  <g id="loadingDial::genre:LoadingDial"><rect x="0" y="0" width="160" height="160" fill="none"/></g>
</svg>)";
    manager.addDocument (view);
    auto& root = build ("TestLoadingView");
    tree->attach (root);
    auto* dial = dynamic_cast<ExpressionDial*> (componentAt ("/TestLoadingView/loadingDial"));
    ASSERT_NE (dial, nullptr);
    auto button = stateAt ("/TestLoadingView/loadingDial/button1");
    ASSERT_TRUE (button.isValid());

    button.setProperty (Tandrel::ButtonIds::buttonState, 1, nullptr);
    // The wait ends on a bool of either value or on something that counts as true. The check after
    // it then demands true, so a false written in response to state 1 fails the test.
    ASSERT_TRUE (kwtest::runMessageLoopUntil ([dial] { return dial->propertyTree[SIds::isOver].isBool() || static_cast<bool> (dial->propertyTree[SIds::isOver]); }));
    EXPECT_TRUE (static_cast<bool> (dial->propertyTree[SIds::isOver]));
    button.setProperty (Tandrel::ButtonIds::buttonState, 2, nullptr);
    ASSERT_TRUE (kwtest::runMessageLoopUntil ([dial] { return ! static_cast<bool> (dial->propertyTree[SIds::isOver]); }));
}
} // namespace
