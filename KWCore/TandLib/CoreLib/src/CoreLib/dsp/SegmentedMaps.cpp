/*
 * Maps values to positions and back along curves that are straight lines in the base-2 logarithm
 * within a segment. A call picks the segment, measures the distance from its start, scales that by
 * a factor and divisor pair acting as the slope, and adds the segment's base; the opposite
 * direction swaps the pair. Logarithms are held in millionths, products are formed in 64 bits, and
 * toInt32 narrows the results.
 */
#include <CoreLib/dsp/SegmentedMaps.h>

#include <CoreLib/dsp/FixedPoint.h>

#include <algorithm>
#include <limits>

namespace Tandrel
{
namespace
{
// Saturates instead of wrapping, so an out-of-range result becomes the nearest int32_t limit.
int32_t toInt32 (int64_t x) noexcept
{
    return static_cast<int32_t> (std::clamp<int64_t> (x, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// Ten segments of 100000 positions.
constexpr int64_t segmentStarts[10] = { 436, 912, 1793, 3422, 6429, 11955, 22010, 40070, 71850, 126480 };
// The eleventh entry repeats the tenth, because position 1000000 gives index 10 in
// normalisedFixedToSegmentedLog.
constexpr int64_t segmentFactors[11] = { 17, 1112, 1189, 1630, 1247, 1578, 1288, 73, 1937, 2014, 2014 };
constexpr int64_t segmentDivisors[11] = { 181, 10845, 11087, 14829, 11160, 13895, 11133, 615, 15803, 15821, 15821 };
constexpr int64_t segmentOffsets[11] = { 8768905,  9833611,  10808881, 11741345, 12651110, 13546048,
                                         14426593, 15290956, 16133422, 16949271, 17734822 };
constexpr int64_t log2Of9500 = 13213711;

// Nineteen segments.
constexpr int64_t values19[20] = { 1,    150,  400,   1210,  1640,  2930,  3730,  5270,  6080,  7040,
                                   8260, 9980, 11090, 12200, 13460, 14140, 14860, 16600, 19480, 21310 };
constexpr int64_t positions19[20] = { 0,      500568, 599626, 710994, 741922, 800079, 824882, 859188, 873712, 888891,
                                      904859, 923583, 934163, 943902, 954131, 959175, 964182, 975188, 991013, 999979 };
constexpr int64_t logs19[20] = { 0,        7228819,  8643856,  10240791, 10679480, 11516685, 11864960,
                                 12363587, 12569856, 12781360, 13011926, 13284824, 13436972, 13574594,
                                 13716391, 13787495, 13859146, 14018896, 14249706, 14379243 };
constexpr int64_t multipliers19[19] = { 281,  737,  843,  1645, 2487, 2089, 1124, 1709, 2318, 2429,
                                        3290, 1957, 1855, 1307, 1934, 1727, 1799, 1943, 391 };
constexpr int64_t divisors19[19] = { 4058,  10528, 12088, 23333, 35845, 29333, 16337, 24271, 32299, 35073,
                                     47951, 28143, 26213, 18118, 27263, 24714, 26112, 28339, 5649 };

// The first segment k of 0..18 with starts[k] <= x <= starts[k + 1] - 1, else the last.
int segmentOf (const int64_t (&starts)[20], int64_t x) noexcept
{
    for (int k = 0; k < 19; ++k)
        if (starts[k] <= x && x <= starts[k + 1] - 1)
            return k;
    return 18;
}
} // namespace

int32_t segmentedLogToNormalisedFixed (int32_t x) noexcept
{
    int k = 0;
    for (int i = 1; i < 10; ++i)
        if (x >= segmentStarts[i])
            k = i;
    // Rescaling puts the segment start at 9500, so one logarithm constant serves all ten segments:
    // 912 picks k = 1, scales to 9500 and lands on 100000. An x below 436 stays in segment 0.
    const int64_t scaled = static_cast<int64_t> (x) * 9500 / segmentStarts[k];
    const int64_t log = fixedLog2 (toInt32 (scaled));
    return toInt32 ((log - log2Of9500) * segmentFactors[k] / segmentDivisors[k] + 100000 * int64_t { k });
}

int32_t normalisedFixedToSegmentedLog (int32_t n) noexcept
{
    // Position 250000 gives k = 2 and within = 50000, hence the exponent 466232 + 10808881 =
    // 11275113.
    const auto k = static_cast<size_t> (std::clamp (n / 100000, 0, 10));
    const int64_t within = n % 100000;
    return fixedExp2 (toInt32 (within * segmentDivisors[k] / segmentFactors[k] + segmentOffsets[k]));
}

int32_t segmented19 (Segmented19Direction direction, int32_t x) noexcept
{
    if (direction == Segmented19Direction::valueToPosition)
    {
        // Value 150 opens segment 1; a logarithm of 7228819 leaves no distance to scale, so the
        // position is 500568.
        const int k = segmentOf (values19, x);
        const int64_t log = fixedLog2 (x);
        return toInt32 ((log - logs19[k]) * multipliers19[k] / divisors19[k] + positions19[k]);
    }
    const int k = segmentOf (positions19, x);
    return fixedExp2 (toInt32 ((x - positions19[k]) * divisors19[k] / multipliers19[k] + logs19[k]));
}
} // namespace Tandrel
