/*
 * Checks conversions between parameter values and fixed-point positions from 0 to 1000000 against
 * formulas computed in double precision. A shared table pairs the two directions of a curve with
 * its formula and tolerances, and both the sweep and the out-of-range test walk it. The sweep goes
 * from position to value, compares with the formula, then goes back to a position and compares
 * values again. Curves tested from value to position alone, and the integer roots, have tests of
 * their own.
 */
#include <CoreLib/dsp/FixedPoint.h>
#include <CoreLib/dsp/ParameterCurves.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace
{
using namespace Tandrel;

// A value on the piecewise-logarithmic curve through the points (positions[k], values[k]).
double logInterpolated (double n, const std::vector<double>& positions, const std::vector<double>& values)
{
    // Both vectors need the same length of at least two, with positions rising and values above
    // zero, since their ratio is raised to a fraction.
    size_t k = 0;
    // The search stops at the last segment, so k + 1 stays a valid index and an n past the end is
    // extrapolated. With segmentedLog, n = 1000000 stops at k = 9, where f is 1 and the result is
    // 218129.
    while (k + 2 < positions.size() && n >= positions[k + 1])
        ++k;
    const double f = (n - positions[k]) / (positions[k + 1] - positions[k]);
    return values[k] * std::pow (values[k + 1] / values[k], f);
}

// Ten segments of 100000 positions through these values (the last one, 218129, at position 1000000).
double segmentedLog (double n)
{
    static const std::vector<double> positions { 0, 1e5, 2e5, 3e5, 4e5, 5e5, 6e5, 7e5, 8e5, 9e5, 1e6 };
    static const std::vector<double> values { 436, 912, 1793, 3422, 6429, 11955, 22010, 40070, 71850, 126480, 218129 };
    return logInterpolated (n, positions, values);
}

// The points end at 999979, so the last 21 positions lie on the extended final segment. At n =
// 1000000, f is 8987 / 8966, about 1.0023, and the value is about 21314.5, which row 18 scales to
// its upper limit of 213.14.
double segmented19 (double n)
{
    static const std::vector<double> positions { 0,      500568, 599626, 710994, 741922, 800079, 824882,
                                                 859188, 873712, 888891, 904859, 923583, 934163, 943902,
                                                 954131, 959175, 964182, 975188, 991013, 999979 };
    static const std::vector<double> values { 1,    150,  400,   1210,  1640,  2930,  3730,  5270,  6080,  7040,
                                              8260, 9980, 11090, 12200, 13460, 14140, 14860, 16600, 19480, 21310 };
    return logInterpolated (n, positions, values);
}

// Initialisers that stop early keep the defaults of the fields left out, so a row without a last
// number gets one grid step of tolerance.
struct CurveRow
{
    const char* name;
    std::function<int (float)> toPosition;
    std::function<float (int)> toValue;
    std::function<double (double n)> closedForm; ///< the value at position n
    double grid;                                  ///< the step between the values a position can give
    // A fraction of the value, not of the grid: 0.0005 at 20000 allows 10. Row 6 needs 0.0035
    // because the mismatch of its two scales already takes 0.0028.
    double relative = 0.0;                        ///< extra tolerance of rows built on the exponential table
    float low = 0.0f, high = 0.0f;                ///< the values that map to the ends
    double steps = 1.0;                           ///< grid steps of tolerance
};

const std::vector<CurveRow>& rows()
{
    // Built on the first call and then shared by the tests that loop over it. Rows 20 and 21 are
    // not in it, because a row needs both directions and those two are tested in one.
    static const std::vector<CurveRow> table {
        { "1 gain dB", gainDbToNormalisedFixed, normalisedFixedToGainDb,
          [] (double n) { return std::max (-180.0, 12.0 + 18.0 * std::log2 ((n + 1.0) / 1000001.0)); }, 0.001, 0.0,
          // Positions up to 606 all show the floor of -180 dB; values reach position 0 near -336 dB.
          // The logarithm of a position above 32767 reads a 15-bit mantissa (up to 0.8 steps here), and
          // the result is truncated (up to one more).
          -337.0f, 12.0f, 2.0 },
        { "2 cubic", cubicToNormalisedFixed, normalisedFixedToCubic,
          // The position is read in steps of 25 (up to 3 steps of value near the top), and two truncating
          // divisions follow (a step each).
          [] (double n) { return 4.0 * std::pow (n / 1e6, 3.0); }, 0.0001, 0.0, 0.0f, 4.0f, 5.0 },
        { "3 frequency 20k", frequency20kToNormalisedFixed, normalisedFixedToFrequency20k,
          [] (double n) { return 20.0 * std::pow (1000.0, n / 1e6); }, 0.1, 0.0005, 20.0f, 20000.0f },
        { "4 bipolar 18", bipolar18ToNormalisedFixed, normalisedFixedToBipolar18,
          [] (double n) { return -18.0 + 36.0 * n / 1e6; }, 0.1, 0.0, -18.0f, 18.0f },
        { "5 ratio", ratioToNormalisedFixed, normalisedFixedToRatio,
          [] (double n) { return 0.33 + 2.67 * n / 1e6; }, 0.01, 0.0, 0.33f, 3.0f },
        { "6 segmented scaled", segmentedScaledToNormalisedFixed, normalisedFixedToSegmentedScaled,
          // Its two directions scale by 218 / 181 and 436 / 361, which differ by 0.28 %.
          [] (double n) { return 0.1 * segmentedLog (n) * 361.0 / 436.0; }, 0.1, 0.0035, 36.1f, 18060.7f },
        { "8 segmented", segmentedToNormalisedFixed, normalisedFixedToSegmented,
          [] (double n) { return 0.1 * segmentedLog (n); }, 0.1, 0.0005, 43.6f, 21812.9f },
        { "9 bipolar 20", bipolar20ToNormalisedFixed, normalisedFixedToBipolar20,
          [] (double n) { return -20.0 + 40.0 * n / 1e6; }, 0.1, 0.0, -20.0f, 20.0f },
        { "10 log 40..600", log40To600ToNormalisedFixed, normalisedFixedToLog40To600,
          [] (double n) { return 40.0 * std::pow (15.0, n / 1e6); }, 0.1, 0.0005, 40.0f, 600.0f },
        { "11 log 200..2500", log200To2500ToNormalisedFixed, normalisedFixedToLog200To2500,
          [] (double n) { return 200.0 * std::pow (12.5, n / 1e6); }, 0.1, 0.0005, 200.0f, 2500.0f },
        { "12 log 600..7000", log600To7000ToNormalisedFixed, normalisedFixedToLog600To7000,
          [] (double n) { return 600.0 * std::pow (70.0 / 6.0, n / 1e6); }, 0.1, 0.0005, 600.0f, 7000.0f },
        { "13 log 1500..22000", log1500To22000ToNormalisedFixed, normalisedFixedToLog1500To22000,
          [] (double n) { return 1500.0 * std::pow (220.0 / 15.0, n / 1e6); }, 0.1, 0.0005, 1500.0f, 22000.0f },
        { "14 linear 0.7..2.5", linear07To25ToNormalisedFixed, normalisedFixedToLinear07To25,
          [] (double n) { return 0.7 + 1.8 * n / 1e6; }, 0.01, 0.0, 0.7f, 2.5f },
        { "15 time 25", time25ToNormalisedFixed, normalisedFixedToTime25,
          [] (double n) { return 0.002 * (std::pow (12501.0, n / 1e6) - 1.0); }, 0.00001, 0.0005, 0.0f, 25.0f },
        { "16 time 2.9", time2p9ToNormalisedFixed, normalisedFixedToTime2p9,
          [] (double n) { return 0.00702 * std::exp2 (8.6921 * n / 1e6) - 0.002; }, 0.00001, 0.0005, 0.005f, 2.9015f },
        { "17 time 15", time15ToNormalisedFixed, normalisedFixedToTime15,
          [] (double n) { return 0.002 * (std::pow (7501.0, n / 1e6) - 1.0); }, 0.00001, 0.0005, 0.0f, 15.0f },
        { "18 segmented 19", segmented19ToNormalisedFixed, normalisedFixedToSegmented19,
          [] (double n) { return 0.01 * segmented19 (n); }, 0.01, 0.0005, 0.01f, 213.14f },
        { "19 cube log", cubeLogToNormalisedFixed, normalisedFixedToCubeLog,
          [] (double n) {
              // u runs from -1 to 1, so the exponent 1 + u * u * u runs from 0 to 2 and is flat
              // around the middle. The powers 1, 7 and 49 give 0, 100 and 800 at positions 0,
              // 500000 and 1000000.
              const double u = (n - 500000.0) / 500000.0;
              return 100.0 / 6.0 * (std::pow (7.0, 1.0 + u * u * u) - 1.0);
          }, 0.1, 0.0005, 0.0f, 800.0f },
    };
    return table;
}

TEST (ParameterCurves, EdgeValues)
{
    // Row 1 gives -180 at 0 because of its floor; the bare logarithm would be near -347. Row 3
    // ends at 20000.4 although its formula ends at 20000, which is within the row's relative
    // tolerance.
    const struct { const char* name; float actual; float expected; } values[] = {
        { "row 1 at 0", normalisedFixedToGainDb (0), -180.0f },
        { "row 1 at 500000", normalisedFixedToGainDb (500000), -6.0f },
        { "row 1 at 1000000", normalisedFixedToGainDb (1000000), 12.0f },
        { "row 3 at 0", normalisedFixedToFrequency20k (0), 20.0f },
        { "row 3 at 1000000", normalisedFixedToFrequency20k (1000000), 20000.4f },
        { "row 9 at 250000", normalisedFixedToBipolar20 (250000), -10.0f },
        { "row 19 at 0", normalisedFixedToCubeLog (0), 0.0f },
        { "row 19 at 500000", normalisedFixedToCubeLog (500000), 100.0f },
        { "row 19 at 1000000", normalisedFixedToCubeLog (1000000), 800.0f },
    };
    for (const auto& c : values)
        EXPECT_FLOAT_EQ (c.actual, c.expected) << c.name;

    // A tolerance left out is 0, which makes the check exact. Row 3 gives 58 for 20, not 0, yet
    // position 58 stands for about 20.008, far inside the 0.1 grid. Row 20 of 1 is 500000 * (1 +
    // cbrt (0.01)), about 607721.7 before rounding.
    const struct { const char* name; int actual; int expected; int tolerance = 0; } positions[] = {
        // Tables rounded exactly by their rule give 999990 here; the reference's gave 999989.
        { "row 1 of 12 dB", gainDbToNormalisedFixed (12.0f), 999989, 2 },
        { "row 3 of 20", frequency20kToNormalisedFixed (20.0f), 58 },
        { "row 9 of -20", bipolar20ToNormalisedFixed (-20.0f), 0 },
        { "row 9 of 0", bipolar20ToNormalisedFixed (0.0f), 500000 },
        { "row 9 of 20", bipolar20ToNormalisedFixed (20.0f), 1000000 },
        { "row 19 of 100", cubeLogToNormalisedFixed (100.0f), 500000 },
        { "row 20 of -100", bipolarCbrtToNormalisedFixed (-100.0f), 0 },
        { "row 20 of 1", bipolarCbrtToNormalisedFixed (1.0f), 607722 },
        { "row 21 of 25", sqrtToNormalisedFixed (25.0f), 500000 },
        { "row 21 of -25", sqrtToNormalisedFixed (-25.0f), 500000 },
    };
    for (const auto& c : positions)
        EXPECT_NEAR (c.actual, c.expected, c.tolerance) << c.name;
}

TEST (ParameterCurves, RootHelpers)
{
    // The cube root is scaled by 100000, so 27 gives 300000. The minimum is a case of its own
    // because its magnitude, 2147483648, does not fit in int32_t, so plain negation would
    // overflow.
    const struct { int32_t a; int32_t expected; } cubeRoots[] = {
        { 27, 300000 }, { -27, -300000 }, { 1, 100000 }, { -1, -100000 }, { 0, 0 },
        { std::numeric_limits<int32_t>::min(), -129015915 },
    };
    for (const auto& c : cubeRoots)
        EXPECT_EQ (fixedCbrt (c.a), c.expected) << c.a;
    EXPECT_NEAR (fixedCbrt (std::numeric_limits<int32_t>::max()), 1e5 * std::cbrt (2147483647.0), 2.0);
    for (int32_t a = 2; a < 3000000; a = a * 3 + 1)
        EXPECT_NEAR (fixedCbrt (a), 1e5 * std::cbrt (static_cast<double> (a)), 2.0) << a;

    // The square root is scaled by 1000 and corrected linearly from the integer root d, as d + (a
    // - d * d) / (2 * d). For 2 that is 1 + 1 / 2, hence 1500 and not 1414; for the maximum, d is
    // 46340 and the correction adds 0.950.
    const struct { int32_t a; int32_t expected; } squareRoots[] = {
        { 0, 0 }, { 1, 1 }, { 2, 1500 }, { 4, 2000 }, { std::numeric_limits<int32_t>::max(), 46340950 },
    };
    for (const auto& c : squareRoots)
        EXPECT_EQ (fixedSqrt (c.a), c.expected) << c.a;
}

// Over a strided sweep of positions: the value against the closed form within one grid step (plus the
// exponential table's share), and value -> position -> value within one grid step.
TEST (ParameterCurves, EveryRowFollowsItsCurveAndInvertsOnItsGrid)
{
    for (const auto& row : rows())
    {
        // Minus infinity lets the first position pass the order check below, whatever its value.
        float previous = -std::numeric_limits<float>::infinity();
        // The stride of 997 reaches 999991, so min pulls the next step back to 1000000 and the top
        // is tested. From there n + 1 ends the loop; without that case min would return 1000000
        // forever.
        for (int n = 0; n <= 1000000; n = n == 1000000 ? n + 1 : std::min (n + 997, 1000000))
        {
            const float value = row.toValue (n);
            const double exact = row.closedForm (n);
            // A value of the grid is not exact in single precision, and truncating it may take the step below.
            const double tolerance = row.grid * row.steps * 1.0001 + row.relative * std::abs (exact) + 4.0 * std::abs (exact) * 0x1p-23;
            // For row 3 at the top this allows 0.1 for the grid, 10 for the table and about 0.01
            // for single precision.
            ASSERT_NEAR (value, exact, tolerance) << row.name << " position " << n;
            ASSERT_GE (value, previous) << row.name << " position " << n;
            previous = value;

            const int back = row.toPosition (value);
            // Compares values, not positions, because back may differ from n: in row 4 one step of
            // 0.1 spans about 2778 positions.
            ASSERT_NEAR (row.toValue (back), value, tolerance) << row.name << " position " << n << " -> " << back;
        }
    }
}

TEST (ParameterCurves, OneWayRowsFollowTheirCurves)
{
    for (float v = -100.0f; v <= 100.0f; v += 0.37f)
    {
        const double g = std::trunc (static_cast<double> (v * 10000.0f)) / 10000.0;
        EXPECT_NEAR (bipolarCbrtToNormalisedFixed (v), 500000.0 * (1.0 + std::cbrt (g / 100.0)), 2.0) << v;

        // The root is corrected linearly from the integer root d below it, which errs by up to 500 / d.
        const double a = std::abs (std::trunc (static_cast<double> (v * 10000.0f)));
        // The lower bound of 1 avoids a division by zero when a is 0. With a rest r = a - d * d of
        // at most 2 * d, the overshoot is about r * r / (8 * d * d * d), so at most 1 / (2 * d),
        // which the scale of 1000 turns into 500 / d.
        const double d = std::max (1.0, std::floor (std::sqrt (a)));
        EXPECT_NEAR (sqrtToNormalisedFixed (v), 1000.0 * std::sqrt (a), 500.0 / d + 1.0) << v;
    }
}

TEST (ParameterCurves, NaNInfinitiesAndValuesFarOutOfRange)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    for (const auto& row : rows())
    {
        // Half a percent of the bound, or two grid steps where the bound is small or zero. Row 3
        // is probed at 20100 and 19.8, and row 2 at -0.0002 on its lower side.
        const auto margin = [&row] (float bound) { return std::max (0.005f * std::abs (bound), 2.0f * static_cast<float> (row.grid)); };
        const struct { const char* what; float value; int expected; } cases[] = {
            { "NaN", nan, 0 },
            { "+infinity", infinity, 1000000 },
            { "-infinity", -infinity, 0 },
            { "far above", 3.0e9f, 1000000 },
            { "far below", -3.0e9f, 0 },
            { "just above", row.high + margin (row.high), 1000000 },
            { "just below", row.low - margin (row.low), 0 },
        };
        for (const auto& c : cases)
            EXPECT_EQ (row.toPosition (c.value), c.expected) << row.name << " " << c.what;

        EXPECT_EQ (row.toValue (-5), row.toValue (0)) << row.name;
        EXPECT_EQ (row.toValue (std::numeric_limits<int>::min()), row.toValue (0)) << row.name;
        EXPECT_EQ (row.toValue (2000000), row.toValue (1000000)) << row.name;
        EXPECT_EQ (row.toValue (std::numeric_limits<int>::max()), row.toValue (1000000)) << row.name;
    }

    // Row 21 works on the magnitude, so minus infinity and -1.0e6f reach the top, while row 20
    // keeps the sign and sends minus infinity to 0. NaN gives 0 in both.
    const struct { const char* name; int actual; int expected; } oneWay[] = {
        { "row 20 NaN", bipolarCbrtToNormalisedFixed (nan), 0 },
        { "row 20 +inf", bipolarCbrtToNormalisedFixed (infinity), 1000000 },
        { "row 20 -inf", bipolarCbrtToNormalisedFixed (-infinity), 0 },
        { "row 20 far above", bipolarCbrtToNormalisedFixed (1.0e6f), 1000000 },
        { "row 21 NaN", sqrtToNormalisedFixed (nan), 0 },
        { "row 21 +inf", sqrtToNormalisedFixed (infinity), 1000000 },
        { "row 21 -inf", sqrtToNormalisedFixed (-infinity), 1000000 },
        { "row 21 far below", sqrtToNormalisedFixed (-1.0e6f), 1000000 },
    };
    for (const auto& c : oneWay)
        EXPECT_EQ (c.actual, c.expected) << c.name;
}
} // namespace
