/*
 * Checks the fixed-point base-2 logarithm and exponential, and the frequency curve between 26 and
 * about 19899 that maps positions from 0 to 1000000. Fixed-point numbers here count in millionths,
 * so 1000000 stands for 1.0.
 */
#include <CoreLib/dsp/FixedPoint.h>
#include <CoreLib/dsp/ParameterCurves.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
TEST (FixedPoint, EdgeValues)
{
    // Results are rounded to the nearest integer: 2^0.584962 lies just below 1.5 and gives 1,
    // while 2^0.584963 lies just above and gives 2. From 31000000 on, 2^31 no longer fits and the
    // result stays at the largest int32_t.
    const struct { int32_t a; int32_t expected; } expCases[] = {
        { 584962, 1 }, { 584963, 2 }, { -1000000, 1 }, { -1000001, 0 }, { 31000000, 2147483647 },
        { std::numeric_limits<int32_t>::max(), 2147483647 }, { std::numeric_limits<int32_t>::min(), 0 },
        { 1000000, 2 }, { 10000000, 1024 }, { 30000000, 1073741824 },
    };
    for (const auto& c : expCases)
        EXPECT_EQ (Tandrel::fixedExp2 (c.a), c.expected) << c.a;

    // Zero and negative inputs have no logarithm and return the smallest int32_t.
    const struct { int32_t x; int32_t expected; } logCases[] = {
        { 1, 0 }, { 2, 1000000 }, { 1024, 10000000 }, { 32768, 15000000 },
        { 0, std::numeric_limits<int32_t>::min() }, { -5, std::numeric_limits<int32_t>::min() },
    };
    for (const auto& c : logCases)
        EXPECT_EQ (Tandrel::fixedLog2 (c.x), c.expected) << c.x;

    // Sample table entries of the reference within its tolerance: log entries ±1.2, exp entries ±1022.
    EXPECT_NEAR (Tandrel::fixedLog2 (3), 1584962, 1.2);
    EXPECT_NEAR (Tandrel::fixedLog2 (5), 2321927, 1.2);
    EXPECT_NEAR (Tandrel::fixedLog2 (7), 2807354, 1.2);
    EXPECT_NEAR (Tandrel::fixedLog2 (32767), 14999956, 2.0);
    EXPECT_NEAR (Tandrel::fixedLog2 (std::numeric_limits<int32_t>::max()), 31000000, 50);
    EXPECT_NEAR (Tandrel::fixedExp2 (30500000), 1518500324, 1022);
    EXPECT_NEAR (Tandrel::fixedExp2 (30000050), 1073778688, 1022);
    EXPECT_NEAR (Tandrel::fixedExp2 (30999950), 2147408515, 1022);
}

TEST (ValueCurve, EndsOfTheFrequencyCurve)
{
    EXPECT_FLOAT_EQ (Tandrel::normalisedFixedToValue (0), 26.0f);
    EXPECT_FLOAT_EQ (Tandrel::normalisedFixedToValue (1000000), 19899.4f);
    EXPECT_FLOAT_EQ (Tandrel::normalisedFixedToValue (-5), 26.0f);
    EXPECT_FLOAT_EQ (Tandrel::normalisedFixedToValue (2000000), 19899.4f);

    // Out-of-range values and NaN end at a valid position. 26 maps to 24, not 0, so the lower end
    // is not an exact inverse.
    const struct { float value; int expected; } cases[] = {
        { 26.0f, 24 }, { 20000.0f, 1000000 }, { 1.0e30f, 1000000 }, { 0.0f, 0 }, { -3.0f, 0 },
        { std::numeric_limits<float>::quiet_NaN(), 0 }, { 10.0f, 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (Tandrel::valueToNormalisedFixed (c.value), c.expected) << c.value;
}

TEST (ValueCurve, FollowsTheExponentialAndInvertsOnItsGrid)
{
    // The step of 997 keeps the samples off round positions. The last one is 999991, so the upper
    // end itself is left to the test above.
    for (int n = 0; n <= 1000000; n += 997)
    {
        const double exact = 26.0 * std::exp2 (9.58 * n / 1.0e6);
        const double value = Tandrel::normalisedFixedToValue (n);
        // The value lies on a 0.1 grid; beyond the grid's half step it is within 0.04 %.
        EXPECT_NEAR (value, exact, std::max (0.0004 * exact, 0.0502)) << n;

        // Back to a position: the value stands for every position that rounds to it.
        const int back = Tandrel::valueToNormalisedFixed (static_cast<float> (value));
        // Values are compared, not positions, because near 26 one 0.1 step covers roughly 580
        // positions.
        EXPECT_NEAR (Tandrel::normalisedFixedToValue (back), value, std::max (0.0004 * value, 0.1001)) << n;
    }
}
} // namespace
