/*
 * Feeds MeterBallistics with samples and elapsed time by hand, then checks the meter scale and,
 * separately, the bit set helpers. A loud sample raises level and peak at once and starts the
 * holds; update runs the holds down, and only after a hold is used up does the value decay or the
 * clip clear. Rates and hold times are settings that survive a reset, while levels, remaining
 * holds and the clip flag do not. In the bit sets, element n is kept in bit n + 1, so setElement
 * cannot reach bit 0.
 */
#include <CoreLib/dsp/BitSets.h>
#include <CoreLib/dsp/MeterBallistics.h>

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

namespace
{
using Tandrel::MeterBallistics;

float get (const std::atomic<float>& field) { return MeterBallistics::get (field); }

TEST (MeterBallistics, OnlyInputsAboveOneClip)
{
    MeterBallistics meter;
    // Exactly full scale is not a clip; the input has to be above 1.
    meter.pushSample (1.0f);
    EXPECT_FALSE (meter.clipped);
    EXPECT_FLOAT_EQ (get (meter.level), 1.0f);
    meter.pushSample (1.0001f);
    EXPECT_TRUE (meter.clipped);
}

TEST (MeterBallistics, ANegativeClipHoldKeepsTheClipUntilClearedOrReset)
{
    MeterBallistics meter;
    // Written straight to the field, because setClipHoldTime ignores negative values.
    MeterBallistics::set (meter.clipHoldTime, -1.0f);
    meter.pushSample (1.5f);
    for (int i = 0; i < 100; ++i)
        meter.update (1000.0f);
    EXPECT_TRUE (meter.clipped);
    meter.clearClip();
    EXPECT_FALSE (meter.clipped);

    meter.pushSample (2.0f);
    meter.update (1000.0f);
    EXPECT_TRUE (meter.clipped);
    meter.reset();
    EXPECT_FALSE (meter.clipped);
    EXPECT_FLOAT_EQ (get (meter.clipHoldTime), -1.0f);
}

TEST (MeterBallistics, HoldsThenDecays)
{
    MeterBallistics meter;
    meter.setLevelHoldTime (2.0f);
    meter.setLevelDecayRate (0.1f);
    meter.setPeakHoldTime (4.0f);
    meter.setPeakDecayRate (0.05f);
    meter.setClipHoldTime (3.0f);
    // 2.0 sets the clip flag while the level is limited to 1.0. The quieter samples that follow do
    // not pull it down; that is left to update.
    meter.pushSample (2.0f);
    meter.pushSample (0.0f);
    meter.pushSample (0.0f);
    meter.pushSample (0.0f); // the level candidate looks back two inputs only
    ASSERT_FLOAT_EQ (get (meter.level), 1.0f);

    // The update that uses up a hold does not decay yet: the level hold of 2 ends in the second
    // step and the level drops to 0.9 in the third. Decay is rate times elapsed time, so the fifth
    // step takes 0.1 * 2 from the level, 0.8 to 0.6, and 0.05 * 2 from the peak, 1.0 to 0.9. Both
    // stop at 0. The clip flag outlasts its hold of 3 by one step in the same way.
    const struct { float dt; float level; float peak; bool peakHeld; bool clipped; } steps[] = {
        { 1.0f, 1.0f, 1.0f, true, true },   // holds run down
        { 1.0f, 1.0f, 1.0f, true, true },   // level hold ran out, clip hold at 1
        { 1.0f, 0.9f, 1.0f, true, true },   // level decays; clip hold ran out
        { 1.0f, 0.8f, 1.0f, false, false }, // peak hold ran out; clip cleared
        { 2.0f, 0.6f, 0.9f, false, false },
        { 10.0f, 0.0f, 0.4f, false, false },
        { 10.0f, 0.0f, 0.0f, false, false },
    };
    for (const auto& s : steps)
    {
        meter.update (s.dt);
        // The pointer difference prints the row's index when a check fails.
        EXPECT_NEAR (get (meter.level), s.level, 1e-6) << &s - steps;
        EXPECT_NEAR (get (meter.peak), s.peak, 1e-6) << &s - steps;
        EXPECT_EQ (meter.isPeakHeld(), s.peakHeld) << &s - steps;
        EXPECT_EQ (meter.clipped.load(), s.clipped) << &s - steps;
    }
}

TEST (MeterBallistics, SettersIgnoreInvalidValuesAndShortenRunningHolds)
{
    MeterBallistics meter;
    meter.setLevelDecayRate (0.5f);
    // NaN is tried as well because every ordered comparison with it is false, so a check such as
    // "value <= 0" would let it through.
    for (float invalid : { 0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN() })
    {
        meter.setLevelDecayRate (invalid);
        meter.setPeakDecayRate (invalid);
    }
    EXPECT_EQ (get (meter.levelDecayRate), 0.5f);
    // No valid peak rate was ever set, so the field still has its initial 0.
    EXPECT_EQ (get (meter.peakDecayRate), 0.0f);

    meter.setLevelHoldTime (5.0f);
    meter.setPeakHoldTime (5.0f);
    meter.setClipHoldTime (5.0f);
    meter.pushSample (3.0f);
    for (float invalid : { -1.0f, std::numeric_limits<float>::quiet_NaN() })
    {
        meter.setLevelHoldTime (invalid);
        meter.setPeakHoldTime (invalid);
        meter.setClipHoldTime (invalid);
    }
    EXPECT_EQ (get (meter.levelHoldTime), 5.0f);
    EXPECT_EQ (get (meter.clipHoldTime), 5.0f);

    // A running hold is cut to the new time but never extended. With 5 remaining, a new time of 2
    // leaves 2, 8 leaves 5, and 0 ends the hold; the setting itself still becomes 8.
    meter.setLevelHoldTime (2.0f);
    meter.setPeakHoldTime (8.0f);
    meter.setClipHoldTime (0.0f);
    EXPECT_EQ (get (meter.levelHoldRemaining), 2.0f);
    EXPECT_EQ (get (meter.peakHoldRemaining), 5.0f);
    EXPECT_EQ (get (meter.clipHoldRemaining), 0.0f);
    EXPECT_EQ (get (meter.peakHoldTime), 8.0f);
}

TEST (MeterBallistics, ResetKeepsRatesAndHoldTimes)
{
    MeterBallistics meter;
    meter.setLevelDecayRate (0.25f);
    meter.setPeakDecayRate (0.125f);
    meter.setLevelHoldTime (1.0f);
    meter.setPeakHoldTime (2.0f);
    meter.setClipHoldTime (3.0f);
    meter.pushSample (1.5f);
    // std::atomic cannot be copied, so the fields have to be carried over one by one; the checks
    // at the end would show one that was left out.
    const MeterBallistics copy = meter;
    meter.reset();

    EXPECT_EQ (get (meter.level), 0.0f);
    EXPECT_EQ (get (meter.peak), 0.0f);
    EXPECT_EQ (get (meter.newerInput), 0.0f);
    EXPECT_EQ (get (meter.levelHoldRemaining), 0.0f);
    EXPECT_EQ (get (meter.peakHoldRemaining), 0.0f);
    EXPECT_EQ (get (meter.clipHoldRemaining), 0.0f);
    EXPECT_FALSE (meter.clipped);
    EXPECT_EQ (get (meter.levelDecayRate), 0.25f);
    EXPECT_EQ (get (meter.peakDecayRate), 0.125f);
    EXPECT_EQ (get (meter.levelHoldTime), 1.0f);
    EXPECT_EQ (get (meter.peakHoldTime), 2.0f);
    EXPECT_EQ (get (meter.clipHoldTime), 3.0f);

    // The copy taken before the reset kept every field.
    EXPECT_EQ (get (copy.level), 1.0f);
    // The stored input keeps its raw value of 1.5, while the level made from it was limited to
    // 1.0.
    EXPECT_EQ (get (copy.newerInput), 1.5f);
    EXPECT_EQ (get (copy.clipHoldRemaining), 3.0f);
    EXPECT_TRUE (copy.clipped);
}

TEST (MeterBallistics, MeterScale)
{
    // Negative amplitudes and NaN go to the bottom of the scale, anything above 1 and infinity to
    // the top. The scale is not linear: half amplitude sits at about 0.75.
    const struct { float amplitude; float position; } cases[] = {
        { 0.0f, 0.0f }, { 1.0f, 1.0f }, { 0.5f, 74.0f / 99.0f }, { -1.0f, 0.0f }, { 2.0f, 1.0f },
        { std::numeric_limits<float>::quiet_NaN(), 0.0f }, { std::numeric_limits<float>::infinity(), 1.0f },
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (MeterBallistics::meterPosition (c.amplitude), c.position) << c.amplitude;

    // Sweeps the range in about 1,400 small steps, because a scale joined from segments could drop
    // at a joint that the table misses. Equal neighbours are allowed.
    float previous = 0.0f;
    for (float a = 0.0f; a <= 1.0f; a += 0.0007f)
    {
        const float p = MeterBallistics::meterPosition (a);
        ASSERT_GE (p, previous) << a;
        previous = p;
    }
}

TEST (BitSets, ElementsAndPositions)
{
    Tandrel::ElementSet set;
    // Asking for a position in an empty set gives -1, while asking for the lowest or highest bit
    // as a set throws.
    EXPECT_EQ (Tandrel::lowestPosition (set), -1);
    EXPECT_EQ (Tandrel::highestPosition (set), -1);
    EXPECT_EQ (Tandrel::highestElement (set), -1);
    for (auto only : { &Tandrel::lowestOnly, &Tandrel::highestOnly })
    {
        try
        {
            only (set);
            ADD_FAILURE() << "no failure for an empty set";
        }
        catch (const std::out_of_range& e)
        {
            EXPECT_STREQ (e.what(), "invalid bitset position");
        }
    }

    // With 128 bits the elements run from 0 to 126: 127 would need bit 128, and -1 would land on
    // bit 0.
    for (int bad : { 127, -1, 1000 })
    {
        try
        {
            Tandrel::setElement (set, bad);
            ADD_FAILURE() << bad;
        }
        catch (const std::out_of_range& e)
        {
            EXPECT_STREQ (e.what(), "invalid bitset position") << bad;
        }
    }
    EXPECT_TRUE (set.none()) << "a refused element changes nothing, bit 0 included";

    // Added out of order on purpose; they occupy bits 127, 4 and 41.
    Tandrel::setElement (set, 126);
    Tandrel::setElement (set, 3);
    Tandrel::setElement (set, 40);
    EXPECT_TRUE (set.test (127));
    EXPECT_EQ (Tandrel::lowestPosition (set), 4);
    EXPECT_EQ (Tandrel::highestPosition (set), 127);
    EXPECT_EQ (Tandrel::highestElement (set), 126);
    EXPECT_EQ (Tandrel::lowestOnly (set), Tandrel::ElementSet().set (4));
    EXPECT_EQ (Tandrel::highestOnly (set), Tandrel::ElementSet().set (127));

    const auto bits = Tandrel::toVarArray (set);
    ASSERT_TRUE (bits.isArray());
    // The array has one entry per bit, so its index is the bit position and not the element
    // number.
    ASSERT_EQ (bits.size(), 128);
    for (int i = 0; i < 128; ++i)
    {
        // Checked separately because a var holding the number 1 would also convert to true.
        EXPECT_TRUE (bits[i].isBool()) << i;
        EXPECT_EQ (static_cast<bool> (bits[i]), i == 4 || i == 41 || i == 127) << i;
    }
}
} // namespace
