/*
 * Converts parameter values to positions 0..1000000 and back, one pair of functions per curve, two
 * curves having only the first direction. A value is multiplied by its grid factor, truncated to
 * an integer, put through an integer formula and limited to the position range. The way back
 * limits the position first, applies the inverse formula and scales the integer result to a float.
 * The functions keep no state of their own, and their constants belong together in pairs, so
 * changing one direction alone breaks the round trip.
 */
#include <CoreLib/dsp/ParameterCurves.h>

#include <CoreLib/dsp/SegmentedMaps.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace Tandrel
{
namespace
{
// Every intermediate is 64-bit: fixedLog2 of 0 is -2^31, which 32-bit sums would overflow.

int64_t clampPosition (int64_t n) noexcept
{
    return std::clamp<int64_t> (n, normalisedFixedMin, normalisedFixedMax);
}

int32_t toInt32 (int64_t x) noexcept
{
    // Saturates instead of wrapping, so a huge argument stays at its own end of the curve.
    return static_cast<int32_t> (std::clamp<int64_t> (x, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// The helpers are monotonic, so an argument beyond 32 bits is clamped to the 32-bit range.
int64_t L (int64_t x) noexcept { return fixedLog2 (toInt32 (x)); }
int64_t E (int64_t a) noexcept { return fixedExp2 (toInt32 (a)); }
int64_t C (int64_t a) noexcept { return fixedCbrt (toInt32 (a)); }
int64_t Q (int64_t a) noexcept { return fixedSqrt (toInt32 (a)); }

// X / d rounded to the nearest integer, halves away from zero (d > 0).
int64_t rnd (int64_t x, int64_t d) noexcept
{
    // Negative x is negated first because integer division truncates toward zero: 5 / 2 gives 3
    // and -5 / 2 gives -3, which keeps the bipolar curves symmetric.
    return x >= 0 ? (2 * x + d) / (2 * d) : -((-2 * x + d) / (2 * d));
}

// t(v × k): the single-precision product truncated toward zero to a 32-bit integer.
struct Truncated
{
    enum class Kind { inRange, nan, below, above } kind;
    int64_t value = 0;
};

Truncated truncated (float v, float k) noexcept
{
    // NaN has to be sorted out first, since it fails both range tests and would reach the cast.
    // The upper limit 2^31 is excluded because it doesn't fit 32 bits, while -2^31 does.
    // Truncation drops part of a grid step: 1.99 × 10 becomes 19.
    const float product = v * k;
    if (std::isnan (product))
        return { Truncated::Kind::nan };
    if (product >= 2147483648.0f)
        return { Truncated::Kind::above };
    if (product < -2147483648.0f)
        return { Truncated::Kind::below };
    return { Truncated::Kind::inRange, static_cast<int64_t> (product) };
}

// Value -> position for a curve that rises with its value: NaN and values whose product leaves the 32-bit
// range fall beyond the ends.
template <typename Formula>
int rising (float v, float k, Formula&& formula) noexcept
{
    const auto t = truncated (v, k);
    switch (t.kind)
    {
        case Truncated::Kind::nan:
        case Truncated::Kind::below: return normalisedFixedMin;
        case Truncated::Kind::above: return normalisedFixedMax;
        case Truncated::Kind::inRange: break;
    }
    return static_cast<int> (clampPosition (formula (t.value)));
}

int64_t positionOf (int position) noexcept { return clampPosition (position); }

// "0.1 × integer" and the like: computed in double, rounded once to float.
float scaled (double factor, int64_t x) noexcept { return static_cast<float> (factor * static_cast<double> (x)); }

// Rows 15 to 17 multiply in single precision by this float (0.00001 rounded to single precision).
float scaledInSingle (int64_t x) noexcept
{
    // Not interchangeable with scaled: a single-precision product can differ in the last bit from
    // one computed in double and rounded once.
    return std::bit_cast<float> (uint32_t { 0x3727C5ADu }) * static_cast<float> (x);
}
} // namespace

// Row 1
int gainDbToNormalisedFixed (float v) noexcept
{
    // 18 dB are one doubling, so 18000 grid steps equal 10^6 in the exponent, hence 500 / 9. The -
    // 1 undoes the + 1 that the other direction adds to keep position 0 out of the logarithm.
    return rising (v, 1000.0f, [] (int64_t a) { return E ((346768 + a) * 500 / 9) - 1; });
}

float normalisedFixedToGainDb (int position) noexcept
{
    // At 1000000 the logarithm is 19931569, which scales to 358768 and leaves 12000, or 12.0 dB.
    // At 0 it is 0, far below the floor.
    const int64_t b = L (positionOf (position) + 1) * 9 / 500 - 346768;
    return b > -180000 ? scaled (0.001, b) : -180.0f;
}

// Row 2
int cubicToNormalisedFixed (float v) noexcept
{
    // A value of 4 gives a = 40000 and a cube root argument of 10^9, whose scaled root 10^8
    // becomes 1000000.
    return rising (v, 10000.0f, [] (int64_t a) { return (C (a * 25000) + 50) / 100; });
}

float normalisedFixedToCubic (int position) noexcept
{
    // With m at most 40000, dividing after each multiplication keeps the scale: 500000 gives m =
    // 20000, then 10000, then 5000, or 0.5.
    const int64_t m = positionOf (position) / 25;
    return scaled (0.0001, m * (m * m / 40000) / 40000);
}

// Row 3
int frequency20kToNormalisedFixed (float v) noexcept
{
    // The argument is a × 10485.76, with 19 / 25 supplying the .76. At 20000 it is 2097152000,
    // just within 32 bits; L saturates larger ones.
    return rising (v, 10.0f, [] (int64_t a) { return (117 * L (10485 * a + (19 * a + 12) / 25) - 2456931789) / 1166; });
}

float normalisedFixedToFrequency20k (int position) noexcept
{
    return scaled (0.1, E ((1166 * positionOf (position) + 58) / 117 + 7643856));
}

// Row 4
int bipolar18ToNormalisedFixed (float v) noexcept
{
    return rising (v, 10.0f, [] (int64_t a) { return 500000 + rnd (25000 * a, 9); });
}

float normalisedFixedToBipolar18 (int position) noexcept
{
    // The shift by 4500000 is half the span, so 500000 gives 0 and 1000000 gives 4500000 / 25000 =
    // 180, or 18.0.
    return scaled (0.1, rnd (9 * positionOf (position) - 4500000, 25000));
}

// Row 5
int ratioToNormalisedFixed (float v) noexcept
{
    // 1.0 gives 67000267 / 267 = 250937, and the other direction rounds that back to 67 + 33 =
    // 100, or 1.0.
    return rising (v, 100.0f, [] (int64_t a) { return (1000000 * a - 32999733) / 267; });
}

float normalisedFixedToRatio (int position) noexcept
{
    return scaled (0.01, (267 * positionOf (position) + 500000) / 1000000 + 33);
}

// Row 6
int segmentedScaledToNormalisedFixed (float v) noexcept
{
    // Shares the segment map of row 8 by rescaling the value before it: a = 361 becomes 435 + 1 =
    // 436, and the other direction takes 436 back to 361.
    return rising (v, 10.0f, [] (int64_t a) { return int64_t { segmentedLogToNormalisedFixed (toInt32 ((90 + 218 * a) / 181 + 1)) }; });
}

float normalisedFixedToSegmentedScaled (int position) noexcept
{
    const int64_t x = normalisedFixedToSegmentedLog (static_cast<int32_t> (positionOf (position)));
    return scaled (0.1, (361 * x + 218) / 436);
}

// Row 7
float normalisedFixedToValue (int position) noexcept
{
    return scaled (0.1, E ((479 * positionOf (position) + 25) / 50 + 8022368));
}

int valueToNormalisedFixed (float v) noexcept
{
    // For a <= 0 the logarithm is -2^31, so the formula ends far below zero and is limited to
    // position 0.
    return rising (v, 10.0f, [] (int64_t a) { return (L (8065 * a + (63 * a + 32) / 65) - 20999761) * 50 / 479; });
}

// Row 8
int segmentedToNormalisedFixed (float v) noexcept
{
    return rising (v, 10.0f, [] (int64_t a) { return int64_t { segmentedLogToNormalisedFixed (toInt32 (a)) }; });
}

float normalisedFixedToSegmented (int position) noexcept
{
    return scaled (0.1, normalisedFixedToSegmentedLog (static_cast<int32_t> (positionOf (position))));
}

// Row 9
int bipolar20ToNormalisedFixed (float v) noexcept
{
    return rising (v, 10.0f, [] (int64_t a) { return 2500 * (200 + a); });
}

float normalisedFixedToBipolar20 (int position) noexcept
{
    return scaled (0.1, rnd (positionOf (position) - 500000, 2500));
}

// Rows 10 to 13
int log40To600ToNormalisedFixed (float v) noexcept
{
    // In rows 10 to 13 the factor on a turns the lowest value into exactly 2^27, whose logarithm
    // 27000000 is then subtracted. Here 40 gives a = 400 and position 0, while 600 gives 15 ×
    // 2^27, still within 32 bits, and position 1000000.
    return rising (v, 10.0f, [] (int64_t a) { return 537 * (L (335544 * a + (8 * a + 12) / 25) - 27000000) / 2098; });
}

float normalisedFixedToLog40To600 (int position) noexcept
{
    // The added constant is the logarithm of the lowest value on the grid, 400 here, so position 0
    // gives 40.0.
    return scaled (0.1, E ((2098 * positionOf (position) + 268) / 537 + 8643856));
}

int log200To2500ToNormalisedFixed (float v) noexcept
{
    return rising (v, 10.0f, [] (int64_t a) { return 570 * (L (67108 * a + (108 * a + 62) / 125) - 27000000) / 2077; });
}

float normalisedFixedToLog200To2500 (int position) noexcept
{
    return scaled (0.1, E ((2077 * positionOf (position) + 285) / 570 + 10965784));
}

int log600To7000ToNormalisedFixed (float v) noexcept
{
    return rising (v, 10.0f, [] (int64_t a) {
        return 564 * (L (22369 * a + (13417 * a + 10797) / 21594) - 27000000) / 1999;
    });
}

float normalisedFixedToLog600To7000 (int position) noexcept
{
    return scaled (0.1, E ((1999 * positionOf (position) + 268) / 564 + 12550747));
}

int log1500To22000ToNormalisedFixed (float v) noexcept
{
    return rising (v, 10.0f, [] (int64_t a) {
        return 470 * (L (8947 * a + (8543 * a + 5034) / 10068) - 27000000) / 1821;
    });
}

float normalisedFixedToLog1500To22000 (int position) noexcept
{
    return scaled (0.1, E ((1821 * positionOf (position) + 235) / 470 + 13872675));
}

// Row 14
int linear07To25ToNormalisedFixed (float v) noexcept
{
    // The ends are exact: a = 70 gives 0 and a = 250 gives 9000000 / 9 = 1000000.
    return rising (v, 100.0f, [] (int64_t a) { return rnd (50000 * a - 3500000, 9); });
}

float normalisedFixedToLinear07To25 (int position) noexcept
{
    return scaled (0.01, rnd (9 * positionOf (position) + 3500000, 50000));
}

// Rows 15 to 17
int time25ToNormalisedFixed (float v) noexcept
{
    // The 200 added to a is the 0.002 offset on the 0.00001 grid. It makes zero time usable in a
    // logarithm: L (200) is 7643856, which leads to position 0.
    return rising (v, 100000.0f, [] (int64_t a) { return (41 * L (200 + a) + 279) / 558 - 561645; });
}

float normalisedFixedToTime25 (int position) noexcept
{
    const int64_t n = positionOf (position);
    // 13 × n plus the rounded 50 / 82 part forms the slope of about 13.61. Position 0 gives E =
    // 200, and taking off the offset leaves 0.
    return scaledInSingle (E (13 * n + (50 * n + 41) / 82 + 7643856) - 200);
}

int time2p9ToNormalisedFixed (float v) noexcept
{
    return rising (v, 100000.0f, [] (int64_t a) { return (237 * L (200 + a) - 2240911469) / 2060; });
}

float normalisedFixedToTime2p9 (int position) noexcept
{
    const int64_t n = positionOf (position);
    // Position 0 gives E = 702, so the curve starts at 502 steps, or 0.00502, and not at zero.
    return scaledInSingle (E (8 * n + 989 * n / 1429 + 9455327) - 200);
}

int time15ToNormalisedFixed (float v) noexcept
{
    return rising (v, 100000.0f, [] (int64_t a) { return (55 * L (200 + a) + 354) / 708 - 593796; });
}

float normalisedFixedToTime15 (int position) noexcept
{
    const int64_t n = positionOf (position);
    return scaledInSingle (E ((1586 * n + 908) / 1817 + 12 * n + 7643856) - 200);
}

// Row 18
int segmented19ToNormalisedFixed (float v) noexcept
{
    return rising (v, 100.0f, [] (int64_t a) {
        // One map serves both directions here, chosen by the enum value, so the argument is a
        // value in one call and a position in the other.
        return int64_t { segmented19 (Segmented19Direction::valueToPosition, toInt32 (a)) };
    });
}

float normalisedFixedToSegmented19 (int position) noexcept
{
    return scaled (0.01, segmented19 (Segmented19Direction::positionToValue, static_cast<int32_t> (positionOf (position))));
}

// Row 19
int cubeLogToNormalisedFixed (float v) noexcept
{
    return rising (v, 10.0f, [] (int64_t a) {
        // The subtracted constant is the logarithm of 3500, reached at a = 1000. A value of 100
        // therefore gives a cube root of 0 and position 500000, with lower values on the negative
        // side.
        const int64_t c = C (L (500 + 3 * a) - 11773139);
        return 500000 + rnd (145 * c, 4091);
    });
}

float normalisedFixedToCubeLog (int position) noexcept
{
    // Brings the position to -10000 .. 10000 so that its cube keeps the sign of the distance from
    // the middle. At 500000, a is 0, e is 1167 and the result 6005 / 6 = 1000, or 100.0; at 0, e
    // is 167 and the result 0.
    const int64_t a = (positionOf (position) + 25) / 50 - 10000;
    const int64_t e = E ((991 * (a * ((a * a + 500) / 1000) / 1000) + 991000177) / 353 + 7380822);
    return scaled (0.1, (6 * e - 997) / 6);
}

// Row 20
int bipolarCbrtToNormalisedFixed (float v) noexcept
{
    // The cube root keeps the sign: 12.5 gives a = 125000, a scaled root of 5000000 and position
    // 750000.
    return rising (v, 10000.0f, [] (int64_t a) { return 500000 + rnd (C (a), 20); });
}

// Row 21
int sqrtToNormalisedFixed (float v) noexcept
{
    const auto t = truncated (v, 10000.0f);
    // Doesn't use rising, because this curve depends on the magnitude: a product far below the
    // range belongs at the top end too.
    switch (t.kind)
    {
        case Truncated::Kind::nan: return normalisedFixedMin;
        case Truncated::Kind::below:
        case Truncated::Kind::above: return normalisedFixedMax;
        case Truncated::Kind::inRange: break;
    }
    // Negating in 64 bits also works for -2^31. A value of 25 or -25 gives 250000, whose root 500
    // becomes 500000.
    return static_cast<int> (clampPosition (Q (t.value < 0 ? -t.value : t.value)));
}
} // namespace Tandrel
