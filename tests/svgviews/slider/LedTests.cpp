/*
 * Checks how LED sliders, gradient LEDs and a plain slider turn a value into icons, colours or
 * painted pixels. The fixture builds a control from a genre plus instance properties and returns
 * it as the requested class. Flashing is tested in two ways: by stopping the timer and calling its
 * callback by hand, which makes the sequence exact, and by running the message loop to see that
 * the timer works unaided.
 */
#include <MessagePump.h>
#include <PixelProbe.h>
#include <SvgViewFixture.h>

#include <SvgViews/core/PropertyIds.h>
#include <SvgViews/slider/SVGGradientLed.h>
#include <SvgViews/slider/SVGLedSlider.h>
#include <SvgViews/slider/SliderIds.h>
#include <SvgViews/slider/StandardSlider.h>

#include <gtest/gtest.h>

namespace Ids = Tandrel::Ids;
namespace SIds = Tandrel::SliderIds;
using Tandrel::SVGControl;
using Tandrel::SVGGradientLed;
using Tandrel::SVGLedSlider;

namespace
{
struct LedTest : kwtest::SvgViewFixture
{
    // The control type cannot be deduced and must be named by the caller. A genre that yields
    // another class raises an exception, so a test never goes on with the wrong control.
    template <typename Control>
    Control& make (const juce::String& genre, const juce::String& instanceId = {})
    {
        juce::XmlElement element ("g");
        element.setAttribute ("id", "control::genre:" + genre + instanceId);
        auto* component = manager.createFromElement (element);
        components.emplace_back (component);
        auto* control = dynamic_cast<Control*> (component);
        if (control == nullptr)
            throw std::runtime_error ("not the expected class");
        return *control;
    }

    // Lists the icons in LED order, so one string comparison shows the count of lit LEDs and also
    // that they are contiguous.
    static juce::StringArray icons (const SVGLedSlider& slider)
    {
        juce::StringArray result;
        for (int k = 0; k < slider.getLedCount(); ++k)
            result.add (dynamic_cast<Tandrel::SVGClass*> (slider.getLedGroup().getLed (k))->propertyTree[Ids::icon].toString());
        return result;
    }

    // Builds the flat form that colourArray takes: a colour, its position, the next colour, its
    // position, and so on.
    static juce::var stops (std::initializer_list<juce::var> values) { return juce::Array<juce::var> (values); }
};

TEST_F (LedTest, an_led_slider_lights_the_nearest_count_of_leds)
{
    auto& slider = make<SVGLedSlider> ("TestLedSlider");
    ASSERT_EQ (slider.getLedCount(), 10) << "the LED without an index is dropped";
    EXPECT_EQ (slider.getBounds(), juce::Rectangle<int> (0, 0, 155, 20));
    // 0.34 of ten LEDs is 3.4, which rounds to 3. The reversed slider below uses 0.66, so 6.6
    // rounds to 7.
    slider.setValue (0.34);
    EXPECT_EQ (icons (slider).joinIntoString (","), "on,on,on,off,off,off,off,off,off,off");

    auto& reversed = make<SVGLedSlider> ("TestLedSlider", "::reversed:true");
    reversed.setValue (0.34);
    EXPECT_EQ (icons (reversed).joinIntoString (","), "on,on,on,on,on,on,on,off,off,off");
    // Reversing changes how many LEDs light, not where they are: LED 0 is still the leftmost, and
    // filling still begins there.
    EXPECT_EQ (reversed.getLedGroup().getLed (0)->getBounds(), juce::Rectangle<int> (5, 5, 10, 10));
}

TEST_F (LedTest, a_gradient_led_interpolates_its_stops)
{
    auto& led = make<SVGGradientLed> ("TestGradientLed");
    EXPECT_EQ (led.getCurrentColour(), juce::Colour()) << "no array paints transparent";
    auto image = led.createComponentSnapshot (led.getLocalBounds());
    EXPECT_TRUE (kwtest::pixelNear (image, 10, 10, juce::Colour()));

    // With stops at 0 and 100, a value of 50 mixes the two colours evenly. Values outside the
    // stops, such as -5 and 120, take the nearest end colour and are not extrapolated.
    SVGControl::setProperty (led, SIds::colourArray, stops ({ "red", 0, "argb#ff00ff00", 100 }));
    struct Case
    {
        int value;
        juce::Colour expected;
    };
    for (const auto& c : { Case { 50, juce::Colours::red.interpolatedWith (juce::Colour (0xff00ff00), 0.5f) },
                           Case { -5, juce::Colours::red }, Case { 120, juce::Colour (0xff00ff00) } })
    {
        SCOPED_TRACE (c.value);
        SVGControl::setProperty (led, Ids::value, c.value);
        EXPECT_EQ (led.getCurrentColour(), c.expected);
        image = led.createComponentSnapshot (led.getLocalBounds());
        EXPECT_TRUE (kwtest::pixelNear (image, 10, 10, c.expected, 2));
    }
}

// Below 100 the last stop is left out of the cycle and kept for the value 100, where the LED shows
// it steadily. The cycle steps once per tick and starts with the first stop.
TEST_F (LedTest, a_flashing_led_cycles_all_stops_but_the_last_below_100)
{
    const juce::Colour c0 (0xff102030), c1 (0xff405060), c2 (0xff708090);
    auto& led = make<SVGGradientLed> ("TestGradientLed", "::flashingToggle:true");
    // Stopped so that each colour seen below comes from exactly one manual callback; a real tick
    // in between would shift the sequence.
    led.stopTimer();
    SVGControl::setProperty (led, SIds::colourArray, stops ({ "argb#ff102030", 0, "argb#ff405060", 50, "argb#ff708090", 100 }));
    SVGControl::setProperty (led, Ids::value, 10);
    juce::Array<juce::Colour> seen;
    for (int tick = 0; tick < 4; ++tick)
    {
        led.timerCallback();
        seen.add (led.getCurrentColour());
    }
    EXPECT_EQ (seen, juce::Array<juce::Colour> ({ c0, c1, c0, c1 }));
    SVGControl::setProperty (led, Ids::value, 100);
    // Two ticks, because a single one could hit the right colour by chance while still cycling.
    led.timerCallback();
    led.timerCallback();
    EXPECT_EQ (led.getCurrentColour(), c2);

    auto& two = make<SVGGradientLed> ("TestGradientLed", "::flashingToggle:true");
    two.stopTimer();
    // With only two stops, leaving out the last leaves a cycle of one colour, so the LED does not
    // change from tick to tick.
    SVGControl::setProperty (two, SIds::colourArray, stops ({ "argb#ff102030", 0, "argb#ff405060", 100 }));
    SVGControl::setProperty (two, Ids::value, 10);
    for (int tick = 0; tick < 3; ++tick)
    {
        two.timerCallback();
        EXPECT_EQ (two.getCurrentColour(), c0);
    }
}

TEST_F (LedTest, the_flashing_timer_runs_by_itself)
{
    auto& led = make<SVGGradientLed> ("TestGradientLed", "::flashingToggle:true");
    SVGControl::setProperty (led, SIds::colourArray, stops ({ "argb#ff102030", 0, "argb#ff405060", 50, "argb#ff708090", 100 }));
    SVGControl::setProperty (led, Ids::value, 10);
    // Waits for the second stop's own colour. At value 10 plain interpolation would give a mix
    // close to the first stop, so this colour can only come from the flashing cycle.
    EXPECT_TRUE (kwtest::runMessageLoopUntil ([&led] { return led.getCurrentColour() == juce::Colour (0xff405060); }));
}

// Finds the thumb by its colour: magenta pixels must be in the left half at 0 and in the right
// half at 1, with none left behind on the left.
TEST_F (LedTest, a_standard_slider_is_drawn_by_the_look_and_feel)
{
    const char* const genre = R"(<svg id="TestPlainSlider::class:StandardSlider::style:hlin" xmlns="http://www.w3.org/2000/svg" width="200" height="30" viewBox="0 0 200 30">
  <rect x="0" y="0" width="200" height="30" fill="none"/>
</svg>)";
    manager.addDocument (genre);
    auto& slider = make<Tandrel::StandardSlider> ("TestPlainSlider");
    slider.setBounds (0, 0, 200, 30);
    // Without a text box the track gets the whole width, so the two ends of the range fall clearly
    // into different halves.
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    slider.setColour (juce::Slider::thumbColourId, juce::Colours::magenta);
    slider.setValue (0.0);
    auto image = slider.createComponentSnapshot (slider.getLocalBounds());
    // Must be counted before the next snapshot, which replaces the image.
    const auto left = kwtest::countPixelsNear (image, { 0, 0, 100, 30 }, juce::Colours::magenta, 30);
    slider.setValue (1.0);
    image = slider.createComponentSnapshot (slider.getLocalBounds());
    const auto right = kwtest::countPixelsNear (image, { 100, 0, 100, 30 }, juce::Colours::magenta, 30);
    EXPECT_GT (left, 5);
    EXPECT_GT (right, 5);
    EXPECT_EQ (kwtest::countPixelsNear (image, { 0, 0, 100, 30 }, juce::Colours::magenta, 30), 0);
}
} // namespace
