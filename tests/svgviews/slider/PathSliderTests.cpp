/*
 * Checks a slider whose thumb runs along an SVG path by building controls from genre ids and then
 * reading the thumb's transform, pixels of a snapshot and the property tree. The fixture stops
 * each slider's timer, so easing and the popup's hover count advance only when a test calls
 * timerCallback itself. A value goes in through setValue or as a property, and a value set on the
 * slider is read back from the tree after the posted messages have run. The popup tests also put
 * the slider in a parent, because the popup becomes a child of that parent.
 */
#include <MessagePump.h>
#include <PixelProbe.h>
#include <SvgViewFixture.h>

#include <SvgViews/button/SVGButton.h>
#include <SvgViews/core/PropertyIds.h>
#include <SvgViews/core/SVGBaseComponent.h>
#include <SvgViews/slider/PathSlider.h>
#include <SvgViews/slider/SliderIds.h>
#include <SvgViews/text/SVGLabel.h>

#include <gtest/gtest.h>

namespace Ids = Tandrel::Ids;
namespace SIds = Tandrel::SliderIds;
using Tandrel::PathSlider;
using Tandrel::SVGControl;

namespace
{
// The colours of the fixture TestPathSlider.
const juce::Colour backgroundColour (0xff202020), fillColour (0xff00c000), thumbColour (0xffff0000);
// The row for the pixel probes. The thumb's vertical translation on the horizontal track is 15, so
// this row crosses background, fill and thumb alike.
constexpr int trackY = 15;

// A broken genre, kept out of the tests' index so that the lint stays green there: the track is closed.
const char* const closedTrackGenre = R"(<svg id="TestPathSliderClosed::class:PathSlider::style:hlin" xmlns="http://www.w3.org/2000/svg" width="120" height="40" viewBox="0 0 120 40">
  <g id="track">
    <rect id="background" x="0" y="0" width="120" height="40" fill="#202020"/>
    <path id="path" d="M10 15 L100 15 L100 25 L10 25 Z" fill="none" stroke="#404040" stroke-width="1"/>
  </g>
  <rect id="maskedTrack" x="10" y="15" width="90" height="10" fill="#00c000"/>
  <circle id="thumb" cx="50" cy="20" r="4" fill="#ff0000"/>
</svg>)";

// Builds path sliders from an id and reads how they are drawn. Each make call adds another slider
// to components, so a test can work with several of them side by side.
struct PathSliderTest : kwtest::SvgViewFixture
{
    // The arguments are joined into one id, such as bar::genre:TestPathSlider::reversed:true, so
    // instanceId has to bring its own leading colons.
    PathSlider& make (const juce::String& instanceId = {}, const juce::String& genre = "TestPathSlider")
    {
        juce::XmlElement element ("g");
        element.setAttribute ("id", "bar::genre:" + genre + instanceId);
        auto* component = manager.createFromElement (element);
        // Stored before the cast is checked, so a component of the wrong type already has an owner
        // when the throw leaves the function.
        components.emplace_back (component);
        auto* slider = dynamic_cast<PathSlider*> (component);
        if (slider == nullptr)
            throw std::runtime_error ("not a path slider");
        // From here on the tests tick by hand. A running timer could add ticks while a test runs
        // the message loop and upset counts such as "four ticks show nothing".
        slider->stopTimer();
        return *slider;
    }

    // The thumb is moved by its transform, so its place on the track is the translation; its
    // bounds do not tell it.
    static float thumbX (const PathSlider& slider) { return slider.getThumb()->getTransform().getTranslationX(); }

    static juce::Image snapshot (PathSlider& slider) { return slider.createComponentSnapshot (slider.getLocalBounds()); }
};

TEST_F (PathSliderTest, the_thumb_follows_the_track_and_the_fill_grows_from_the_anchor)
{
    auto& slider = make();
    EXPECT_EQ (slider.getBounds(), juce::Rectangle<int> (0, 0, 905, 30));
    EXPECT_NEAR (slider.getTrackLength(), 899.6f, 0.01f);

    struct Case
    {
        const char* what;
        bool reversed;
        double value;
        float thumb;
        int filledX, emptyX;
    };
    // The track starts at x 2.5, so the thumb is at 2.5 + proportion * 899.6: a half gives 2.5 +
    // 449.8 = 452.3, a quarter 227.4. Reversed counts from the far end, so 0.25 lands at 0.75 of
    // the length, 677.2. There the fill reaches from the right end to the thumb, which puts 800
    // inside it and 300 outside.
    const Case cases[] = {
        { "half", false, 0.5, 452.3f, 300, 600 },
        { "a quarter", false, 0.25, 227.4f, 100, 400 },
        { "a quarter reversed", true, 0.25, 677.2f, 800, 300 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto& s = make (c.reversed ? "::reversed:true" : "");
        s.setValue (c.value);
        EXPECT_NEAR (thumbX (s), c.thumb, 0.05f);
        EXPECT_NEAR (s.getThumb()->getTransform().getTranslationY(), 15.0f, 0.05f);
        const auto image = snapshot (s);
        EXPECT_TRUE (kwtest::pixelNear (image, c.filledX, trackY, fillColour));
        EXPECT_TRUE (kwtest::pixelNear (image, c.emptyX, trackY, backgroundColour));
        // The thumb covers the end of the fill, so its own colour is expected at the rounded
        // position, 452 for 452.3.
        EXPECT_TRUE (kwtest::pixelNear (image, juce::roundToInt (c.thumb), trackY, thumbColour));
    }
}

TEST_F (PathSliderTest, centred_fills_from_the_middle_to_the_thumb)
{
    struct Case
    {
        double value;
        int filledX;
        std::vector<int> emptyX;
    };
    // The fill lies between the middle at 452.3 and the thumb. For 0.75 the thumb is at 677.2, so
    // 550 is filled while 350 and 800 are not; for 0.25 it is at 227.4, so 350 is filled while 100
    // and 550 are not.
    const Case cases[] = { { 0.75, 550, { 350, 800 } }, { 0.25, 350, { 100, 550 } } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        auto& s = make ("::centred:true");
        s.setValue (c.value);
        const auto image = snapshot (s);
        EXPECT_TRUE (kwtest::pixelNear (image, c.filledX, trackY, fillColour));
        for (auto x : c.emptyX)
            EXPECT_TRUE (kwtest::pixelNear (image, x, trackY, backgroundColour)) << x;
    }
}

TEST_F (PathSliderTest, a_track_that_is_not_one_open_path_has_no_length)
{
    // Has to come before make, whose id names this genre.
    manager.addDocument (closedTrackGenre);
    auto& slider = make ({}, "TestPathSliderClosed");
    // With no length each value maps to the same place: the thumb stays on the first point of the
    // path, M10 15, whether the value is 0, 0.5 or 1.
    EXPECT_EQ (slider.getTrackLength(), 0.0f);
    for (auto v : { 0.0, 0.5, 1.0 })
    {
        slider.setValue (v);
        EXPECT_EQ (slider.getThumb()->getTransform().getTranslationX(), 10.0f);
        EXPECT_EQ (slider.getThumb()->getTransform().getTranslationY(), 15.0f);
    }

    juce::Path twoParts;
    twoParts.startNewSubPath (0, 0);
    twoParts.lineTo (10, 0);
    twoParts.startNewSubPath (20, 0);
    twoParts.lineTo (30, 0);
    // Both parts are open, but the gap from x 10 to x 20 makes them two sub-paths. An empty path
    // does not count as a single open path either.
    EXPECT_FALSE (Tandrel::isSingleOpenPath (twoParts));
    EXPECT_FALSE (Tandrel::isSingleOpenPath ({}));
}

TEST_F (PathSliderTest, animate_eases_a_fifth_of_the_distance_per_tick)
{
    auto& slider = make ("::animate:true::fancyValue:0");
    SVGControl::setProperty (slider, Ids::value, 1.0);
    // Each tick adds a fifth of what is left to the target 1: 0 + 0.2 = 0.2, then 0.2 + 0.8 / 5 =
    // 0.36, then 0.36 + 0.64 / 5 = 0.488. The start at 0 comes from fancyValue in the id.
    for (const auto expected : { 0.2, 0.36, 0.488 })
    {
        slider.timerCallback();
        EXPECT_NEAR (static_cast<double> (slider.propertyTree[SIds::fancyValue]), expected, 1e-6);
    }
    // Three ticks put the thumb at about 441.5, although the value property already stands at 1.
    EXPECT_NEAR (thumbX (slider), 2.5f + 0.488f * 899.6f, 0.05f) << "the eased value is drawn";
}

TEST_F (PathSliderTest, visibleMin_holds_the_value_up)
{
    auto& slider = make ("::visibleMin:0.02");
    slider.setValue (0.0);
    // The slider itself is raised to 0.02 at once; the property follows when the posted messages
    // have run.
    EXPECT_DOUBLE_EQ (slider.getValue(), 0.02);
    ASSERT_TRUE (kwtest::runPostedMessages());
    EXPECT_DOUBLE_EQ (static_cast<double> (slider.propertyTree[Ids::value]), 0.02);
}

TEST_F (PathSliderTest, the_thumb_colour_row_takes_the_second_colour_of_a_pair_only)
{
    auto& slider = make();
    slider.setValue (0.5);
    SVGControl::setProperty (slider, SIds::replaceSliderThumbColour, juce::Array<juce::var> { "argb#ff000000" });
    EXPECT_TRUE (kwtest::pixelNear (snapshot (slider), 452, trackY, thumbColour)) << "a single text is ignored";
    SVGControl::setProperty (slider, SIds::replaceSliderThumbColour, juce::Array<juce::var> { "argb#ff000000", "argb#ffffffff" });
    EXPECT_TRUE (kwtest::pixelNear (snapshot (slider), 452, trackY, juce::Colours::white));
}

TEST_F (PathSliderTest, the_popup_shows_on_the_fifth_hovered_tick_and_takes_a_typed_value)
{
    Tandrel::SVGBaseComponent host;
    host.setBounds (0, 0, 1000, 200);
    auto& slider = make();
    host.addAndMakeVisible (slider);
    slider.setTopLeftPosition (10, 20);
    slider.setValue (0.5);
    auto* popup = slider.getValuePopup();
    ASSERT_NE (popup, nullptr);

    // Writing isOver stands in for the mouse entering, so no pointer event is needed to start the
    // count of hovered ticks.
    SVGControl::setProperty (slider, SIds::isOver, true);
    for (int tick = 1; tick <= 4; ++tick)
        slider.timerCallback();
    EXPECT_EQ (popup->getParentComponent(), nullptr) << "four ticks show nothing";
    slider.timerCallback();
    ASSERT_EQ (popup->getParentComponent(), &host);
    EXPECT_TRUE (popup->isVisible());
    EXPECT_EQ (popup->propertyTree[SIds::label].toString(), "50%");
    // The popup is 60 wide and centred on the thumb: x is 10 + 452 - 30 = 432, and y is the
    // slider's lower edge, 20 + 30 = 50.
    EXPECT_EQ (popup->getBounds(), juce::Rectangle<int> (10 + 452 - 30, 20 + 30, 60, 20)) << "below the thumb";

    // A typed value: the label's value becomes the slider's once the editor has closed.
    slider.editValueInPopup();
    auto* label = popup->getLabel();
    ASSERT_NE (label, nullptr);
    // True discards the editor's text, so the 0.25 written to the label's property is the only
    // candidate for the new value when the next tick looks.
    label->hideEditor (true);
    label->propertyTree.setProperty (Ids::value, 0.25, nullptr);
    slider.timerCallback();
    EXPECT_DOUBLE_EQ (slider.getValue(), 0.25);

    SVGControl::setProperty (slider, SIds::isOver, false);
    slider.timerCallback();
    EXPECT_FALSE (popup->isVisible()) << "hidden once the mouse left and the value stopped changing";
    host.removeChildComponent (&slider);
    host.removeChildComponent (popup);
}

TEST_F (PathSliderTest, popup_placement_for_the_orientations)
{
    struct Case
    {
        const char* what;
        const char* instance;
        juce::Point<int> topLeft;
    };
    // The slider sits at (10, 20) in the host, 905 by 30; the thumb at 0.5 is at (452.3, 15). A vertical slider
    // subtracts the slider's pixel position of its maximum (the look-and-feel's linear layout).
    auto verticalMaxPosition = [this] {
        auto& probe = make ("::style:vlin");
        return juce::roundToInt (std::floor (probe.getPositionOfValue (probe.getMaximum())));
    }();
    // Horizontal placement centres on the thumb below the slider and popupShift moves it down: y
    // is 20 + 30 + 4 = 54. Vertical placement starts at the right edge and popupShift moves it
    // sideways: x is 10 + 905 + 2 = 917. For "left" the integer division 905 / 4 gives 226, so x
    // is 10 - 226 - 80 + 2 = -294. A number in popupPos replaces the thumb's 15 in the y sum, here
    // by 9.
    const Case cases[] = {
        { "horizontal, shifted", "::popupShift:4", { 10 + 452 - 30, 20 + 30 + 4 } },
        { "vertical", "::style:vlin::popupShift:2", { 10 + 905 + 2, 20 + 15 - verticalMaxPosition } },
        { "vertical, left", "::style:vlin::popupPos:left::popupShift:2", { 10 - 905 / 4 - 80 + 2, 20 + 15 - verticalMaxPosition } },
        { "vertical, at a proportion", "::style:vlin::popupPos:0.01", { 10 + 905, 20 + 9 - verticalMaxPosition } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Tandrel::SVGBaseComponent host;
        host.setBounds (0, 0, 1200, 400);
        auto& slider = make (c.instance);
        host.addAndMakeVisible (slider);
        slider.setTopLeftPosition (10, 20);
        slider.setValue (0.5);
        // Shown directly, so the placement is tested without hovered ticks. The slider needs its
        // parent, position and value by now, because the expected point is built from all three.
        slider.showValuePopup();
        auto* popup = slider.getValuePopup();
        ASSERT_NE (popup, nullptr);
        EXPECT_EQ (popup->getPosition(), c.topLeft);
        host.removeChildComponent (&slider);
        host.removeChildComponent (popup);
    }
}
} // namespace
