#pragma once

#include <CoreLib/dsp/FixedPoint.h>

namespace Tandrel
{
// Parameter curves: pairs of conversions between a parameter's value (a float in its own unit) and a
// normalised position 0..1000000, in integer fixed-point arithmetic so that both directions give the same
// results on every machine. A value is first scaled and truncated to an integer, so values come out on a
// grid; a value above a curve's range gives 1000000, one below it (or NaN) gives 0, and a position is
// limited to 0..1000000 before it is converted.

/** Row 1: -180 .. +12 dB, v = 12 + 18 × log2 ((n + 1) / 1000001), at least -180; 0.001 dB grid. */
int gainDbToNormalisedFixed (float value) noexcept;
float normalisedFixedToGainDb (int position) noexcept;

/** Row 2: 0 .. 4, v = 4 × (n / 10^6)^3; 0.0001 grid. */
int cubicToNormalisedFixed (float value) noexcept;
float normalisedFixedToCubic (int position) noexcept;

/** Row 3: 20 .. 20000, v = 20 × 1000^(n / 10^6); 0.1 grid. */
int frequency20kToNormalisedFixed (float value) noexcept;
float normalisedFixedToFrequency20k (int position) noexcept;

/** Row 4: -18 .. +18, linear, 0 at 500000; 0.1 grid. */
int bipolar18ToNormalisedFixed (float value) noexcept;
float normalisedFixedToBipolar18 (int position) noexcept;

/** Row 5: 0.33 .. 3.00, linear; 0.01 grid. */
int ratioToNormalisedFixed (float value) noexcept;
float normalisedFixedToRatio (int position) noexcept;

/** Row 6: 36.1 .. 18060.7 on ten logarithmic segments; 0.1 grid. */
int segmentedScaledToNormalisedFixed (float value) noexcept;
float normalisedFixedToSegmentedScaled (int position) noexcept;

/** Row 7: hertz 26 .. 19899.4, v = 26 × 2^(9.58 × n / 10^6), on a 0.1 grid: 26.0 at 0, 19899.4 at
    1000000. Values at or below zero give 0. */
float normalisedFixedToValue (int position) noexcept;
int valueToNormalisedFixed (float value) noexcept;

/** Row 8: 43.6 .. 21812.9 on ten logarithmic segments; 0.1 grid. */
int segmentedToNormalisedFixed (float value) noexcept;
float normalisedFixedToSegmented (int position) noexcept;

/** Row 9: -20 .. +20, linear, 0 at 500000; 0.1 grid. */
int bipolar20ToNormalisedFixed (float value) noexcept;
float normalisedFixedToBipolar20 (int position) noexcept;

/** Row 10: 40 .. 600, v = 40 × 15^(n / 10^6); 0.1 grid. */
int log40To600ToNormalisedFixed (float value) noexcept;
float normalisedFixedToLog40To600 (int position) noexcept;

/** Row 11: 200 .. 2500, v = 200 × 12.5^(n / 10^6); 0.1 grid. */
int log200To2500ToNormalisedFixed (float value) noexcept;
float normalisedFixedToLog200To2500 (int position) noexcept;

/** Row 12: 600 .. 7000, v = 600 × (70 / 6)^(n / 10^6); 0.1 grid. */
int log600To7000ToNormalisedFixed (float value) noexcept;
float normalisedFixedToLog600To7000 (int position) noexcept;

/** Row 13: 1500 .. 22000, v = 1500 × (220 / 15)^(n / 10^6); 0.1 grid. */
int log1500To22000ToNormalisedFixed (float value) noexcept;
float normalisedFixedToLog1500To22000 (int position) noexcept;

/** Row 14: 0.70 .. 2.50, linear; 0.01 grid. */
int linear07To25ToNormalisedFixed (float value) noexcept;
float normalisedFixedToLinear07To25 (int position) noexcept;

/** Row 15: 0 .. 25, v = 0.002 × (12501^(n / 10^6) - 1); 0.00001 grid. */
int time25ToNormalisedFixed (float value) noexcept;
float normalisedFixedToTime25 (int position) noexcept;

/** Row 16: 0.005 .. 2.9015, v = 0.00702 × 2^(8.6921 × n / 10^6) - 0.002; 0.00001 grid. */
int time2p9ToNormalisedFixed (float value) noexcept;
float normalisedFixedToTime2p9 (int position) noexcept;

/** Row 17: 0 .. 15, v = 0.002 × (7501^(n / 10^6) - 1); 0.00001 grid. */
int time15ToNormalisedFixed (float value) noexcept;
float normalisedFixedToTime15 (int position) noexcept;

/** Row 18: 0.01 .. 213.14 on nineteen logarithmic segments; 0.01 grid. */
int segmented19ToNormalisedFixed (float value) noexcept;
float normalisedFixedToSegmented19 (int position) noexcept;

/** Row 19: 0 .. 800, 100 at 500000: v = (100 / 6) × (7^(1 + u³) - 1), u = (n - 500000) / 500000;
    0.1 grid. */
int cubeLogToNormalisedFixed (float value) noexcept;
float normalisedFixedToCubeLog (int position) noexcept;

/** Row 20 (one direction): -100 .. +100, n = 500000 × (1 + cube root of (v / 100)). */
int bipolarCbrtToNormalisedFixed (float value) noexcept;

/** Row 21 (one direction): |v| 0 .. 100, n = 100000 × square root of |v|. */
int sqrtToNormalisedFixed (float value) noexcept;
} // namespace Tandrel
