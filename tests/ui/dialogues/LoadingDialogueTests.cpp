/*
 * These tests drive the loading dialogue's animation mostly by hand: startAnimation sets the rate
 * and period, then direct calls to the timer callback move the time on, so the dial's values
 * depend on the number of calls and not on the clock. Two cases do run the message loop, one to
 * see the real timer move the dial and one to photograph the view in a window. The expected values
 * follow sin² of 2π times the elapsed time over the period.
 */
#include "DialogueTestSupport.h"

#include <PixelProbe.h>

#include <dialogues/LoadingDialogue.h>

#include <SvgViews/slider/ExpressionDial.h>
#include <SvgViews/text/SVGLabel.h>

#include <cmath>

namespace
{
using dialoguetest::DialogueTest;
using dialoguetest::ShownView;

/** The dial's value after each of the ticks, called directly (the timer's own ticks need the message loop,
    which these cases never run). */
std::vector<double> tick (LoadingDialogue& loading, int count)
{
    std::vector<double> values;
    for (int i = 0; i < count; ++i)
    {
        // A callback first sets the dial from the elapsed time and then moves the time on by one
        // step, so the first value belongs to the time before the call.
        loading.timerCallback();
        values.push_back (loading.getDial()->getValue());
    }
    return values;
}

TEST_F (DialogueTest, TheDialRisesAndFallsTwicePerPeriod)
{
    LoadingDialogue loading (context);
    ASSERT_NE (loading.getDial(), nullptr);
    loading.startAnimation (4, 4.0);
    EXPECT_EQ (loading.getTimerInterval(), 250);
    // At 4 ticks a second tick 2 falls at 0.5 s of 4, an eighth of a turn, and sin² of 45° is 0.5.
    const auto values = tick (loading, 17);
    loading.stopAnimation();
    // Ticks 0, 4, 8, 12 and 16 fall at 0, 1, 2 and 3 s, and at 4 s, where the time wraps to 0.
    const std::pair<int, double> expected[] = { { 0, 0.0 }, { 2, 0.5 }, { 4, 1.0 }, { 8, 0.0 }, { 12, 1.0 }, { 16, 0.0 } };
    for (const auto& [index, value] : expected)
        EXPECT_NEAR (values[static_cast<size_t> (index)], value, 1e-9) << "tick " << index;
}

TEST_F (DialogueTest, ARestartKeepsTheElapsedTimeAndTakesTheNewRateAndPeriod)
{
    LoadingDialogue loading (context);
    loading.startAnimation (4, 4.0);
    tick (loading, 4); // the time is at 1 s
    loading.startAnimation (2, 8.0);
    EXPECT_EQ (loading.getTimerInterval(), 500);
    // These ticks show 1, 1.5 and 2 s. Had the restart set the time back to 0, the first value
    // would be 0.
    const auto values = tick (loading, 3);
    loading.stopAnimation();
    EXPECT_NEAR (values[0], 0.5, 1e-9) << "1 s of 8: sin² of a quarter turn's half";
    EXPECT_NEAR (values[2], 1.0, 1e-9) << "2 s of 8, after steps of 0.5 s";
}

TEST_F (DialogueTest, TheRateIsCutToAWholeNumberAndOneBelowOneStopsTheTimer)
{
    struct Case
    {
        double rate;
        bool running;
        int interval;
    };
    // The interval is 1000 divided by the whole rate, itself cut: 4.9 becomes 4 and gives 250 ms,
    // where 4.9 uncut would give 204.
    const Case cases[] = { { 60, true, 16 }, { 4.9, true, 250 }, { 1000, true, 1 }, { 0.5, false, 0 }, { 0, false, 0 }, { -5, false, 0 } };
    LoadingDialogue loading (context);
    for (const auto& c : cases)
    {
        // The timer runs before each case, so a rate below one has to stop it and not merely fail
        // to start it.
        loading.startAnimation (60, 4.5);
        ASSERT_TRUE (loading.isTimerRunning());
        loading.startAnimation (c.rate, 4.5);
        EXPECT_EQ (loading.isTimerRunning(), c.running) << c.rate;
        if (c.running)
        {
            EXPECT_EQ (loading.getTimerInterval(), c.interval) << c.rate;
        }
    }
    loading.stopAnimation();
    EXPECT_FALSE (loading.isTimerRunning());

    // A period of 0 never gives the dial a value that is not a number.
    loading.startAnimation (4, 0.0);
    loading.stopAnimation();
    const auto values = tick (loading, 3);
    for (auto v : values)
        EXPECT_EQ (v, 0.0);
}

TEST_F (DialogueTest, TheLoadingScreenShowsTheVersionAndHidesTheDialFromScreenReaders)
{
    context.versionText = "Version : 3.4.18";
    LoadingDialogue loading (context);
    EXPECT_EQ (loading.getView()->getComponentID(), "LoadingDialouge");
    auto* version = dynamic_cast<Tandrel::SVGLabel*> (loading.getView()->findChildWithID ("versionLabel"));
    ASSERT_NE (version, nullptr);
    EXPECT_EQ (version->getText(), "Version : 3.4.18");
    ASSERT_NE (loading.getDial(), nullptr);
    EXPECT_FALSE (loading.getDial()->isAccessible());
}

TEST_F (DialogueTest, TheRunningAnimationMovesTheDialOnTheMessageThread)
{
    auto loading = std::make_unique<LoadingDialogue> (context);
    auto* dial = loading->getDial();
    ASSERT_NE (dial, nullptr);
    loading->startAnimation (60, 4.5);
    // With a period of 4.5 s the value passes 0.01 at about 0.07 s, some five steps in.
    ASSERT_TRUE (kwtest::runMessageLoopUntil ([dial] { return dial->getValue() > 0.01; }));
    // Destroyed while ticking: the timer stops with it (AddressSanitizer would see a tick afterwards).
    loading.reset();
    ASSERT_TRUE (kwtest::runPostedMessages());
}

TEST_F (DialogueTest, TheLoadingScreenIsDrawnInAWindowWithTheDialAtRestAndFull)
{
    context.versionText = "Version : 3.4.18";
    LoadingDialogue loading (context);
    auto* dial = loading.getDial();
    ASSERT_NE (dial, nullptr);
    // Declared after the dialogue, so the window goes first and lets go of the view while that
    // still exists.
    ShownView shown (*loading.getView());
    ASSERT_TRUE (shown.waitUntilShowing());
    const auto dialArea = shown.areaOf (*dial);
    const auto version = shown.areaOf (*loading.getView()->findChildWithID ("versionLabel"));

    // This sets the rate and period but leaves no timer running, so the dial stays still while
    // each picture is taken.
    loading.startAnimation (4, 4.0);
    loading.stopAnimation();
    tick (loading, 1); // value 0
    const auto atRest = shown.capture ("LoadingDialogue0.png", [&] (const juce::Image& image) {
        return kwtest::countPixelsBrighterThan (image, version) >= 20;
    });
    ASSERT_TRUE (atRest.isValid());
    EXPECT_GE (kwtest::countPixelsBrighterThan (atRest, version), 20) << "the version text";

    // These ticks show 0.25, 0.5, 0.75 and 1 s, the last being the peak.
    tick (loading, 4); // value 1
    const auto changedPixels = [&] (const juce::Image& image) {
        int changed = 0;
        for (int y = dialArea.getY(); y < dialArea.getBottom(); ++y)
            for (int x = dialArea.getX(); x < dialArea.getRight(); ++x)
                if (! kwtest::coloursNear (image.getPixelAt (x, y), atRest.getPixelAt (x, y), 24))
                    ++changed;
        return changed;
    };
    const auto full = shown.capture ("LoadingDialogue1.png", [&] (const juce::Image& image) { return changedPixels (image) >= 300; });
    ASSERT_TRUE (full.isValid());
    EXPECT_GE (changedPixels (full), 300) << "the LEDs lit along the whole arc";
    const auto corner = shown.areaOf (*loading.getView()).getPosition() + juce::Point<int> (10, 10);
    EXPECT_TRUE (kwtest::pixelNear (full, corner.x, corner.y, juce::Colour (38, 38, 38), 6)) << "the screen's grey";
}
} // namespace
