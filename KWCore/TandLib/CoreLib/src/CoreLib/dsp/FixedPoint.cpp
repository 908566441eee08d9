/*
 * Computes base-2 logarithms, powers of two, cube roots and square roots on 32-bit integers, with
 * arguments or results scaled by powers of ten. The logarithm and the power read lookup tables
 * that are built in floating point on first use and then shared; the roots use Newton steps and
 * keep no state.
 */
#include <CoreLib/dsp/FixedPoint.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace Tandrel
{
namespace
{
// Entry i = 10^6 × log2(i + 1), correctly rounded.
const std::array<int32_t, 32768>& log2Table()
{
    static const auto table = [] {
        std::array<int32_t, 32768> t {};
        for (size_t i = 0; i < t.size(); ++i)
            t[i] = static_cast<int32_t> (std::llround (1.0e6 * std::log2 (static_cast<double> (i + 1))));
        return t;
    }();
    return table;
}

// Entry i = 2^30 × 2^(i / 20000), correctly rounded.
const std::array<int32_t, 20000>& exp2Table()
{
    static const auto table = [] {
        std::array<int32_t, 20000> t {};
        for (size_t i = 0; i < t.size(); ++i)
            t[i] = static_cast<int32_t> (std::llround (std::ldexp (std::exp2 (static_cast<double> (i) / 20000.0), 30)));
        return t;
    }();
    return table;
}
} // namespace

int32_t fixedLog2 (int32_t x) noexcept
{
    if (x <= 0)
        return std::numeric_limits<int32_t>::min();

    const int z = __builtin_clz (static_cast<uint32_t> (x));
    int64_t mantissa = x;
    int64_t exponent = 0;
    if (z <= 16)
    {
        // Reduces x to a rounded mantissa of 16384 to 32768 and counts the halvings in the
        // exponent: 100000 becomes 25000 with exponent 2, giving 14609640 + 2000000.
        mantissa = ((static_cast<int64_t> (x) >> (16 - z)) + 1) / 2;
        exponent = 17 - z;
    }
    const auto index = static_cast<size_t> (std::clamp<int64_t> (mantissa - 1, 0, 32767));
    return static_cast<int32_t> (log2Table()[index] + exponent * 1000000);
}

int32_t fixedExp2 (int32_t a) noexcept
{
    if (a >= 31000000)
        return std::numeric_limits<int32_t>::max();
    if (a <= 584962)
        return a >= -1000000 ? 1 : 0;

    const auto& t = exp2Table();
    const int64_t fraction = a % 1000000;
    const auto k = static_cast<size_t> (fraction / 50);
    const int64_t low = t[k];
    // The last step has no next entry, so low and high are equal there and nothing is
    // interpolated.
    const int64_t high = t[std::min<size_t> (k + 1, 19999)];
    const int64_t r = low + (high - low) * (a % 50) / 50;

    // Shifts one bit less than needed, then rounds: 10000000 gives 2^30 >> 19 = 2048, then 1024.
    // From 30000000 on that shift would be negative, so r is returned as it is.
    if (a < 30000000)
        return static_cast<int32_t> (((r >> (29 - a / 1000000)) + 1) >> 1);
    return static_cast<int32_t> (r);
}

int32_t fixedCbrt (int32_t a) noexcept
{
    if (a == std::numeric_limits<int32_t>::min())
        return -129015915;
    // Zero must leave here, as __builtin_clz is undefined for it.
    if (a >= -1 && a <= 1)
        return a * 100000;

    static constexpr int32_t firstEstimates[28] = { 671,  717,  758,  795,  829,  861,  890,  917,  956,  956,
                                                    1002, 1002, 1045, 1045, 1084, 1084, 1121, 1121, 1156, 1156,
                                                    1204, 1204, 1204, 1204, 1263, 1263, 1263, 1263 };
    // The magnitude is taken in 64 bits, like every step after it.
    const int64_t magnitude = a < 0 ? -static_cast<int64_t> (a) : a;
    const int z = __builtin_clz (static_cast<uint32_t> (magnitude));
    const int groups = (z - 1) / 3;
    // Multiplying by 8^groups brings d into 2^28 .. 2^31, the range the 28 estimates cover, and
    // the root grows by 2^groups, which the final shift removes. For a = 8, groups is 9, d is
    // 2^30, g is 1024 and the result 200000.
    const int64_t d = magnitude << (3 * groups);
    const int64_t e0 = firstEstimates[std::clamp<int64_t> ((d >> 26) - 4, 0, 27)];
    const int64_t g = (d / (e0 * e0) + 2 * e0) / 3;
    const int64_t h = d / g - g * g;
    const int64_t l = 3 * g + h / g;
    const int64_t root = (((h * 400000 / l + g * 400000) >> groups) + 2) >> 2;
    return static_cast<int32_t> (a < 0 ? -root : root);
}

int32_t fixedSqrt (int32_t a) noexcept
{
    if (a <= 1)
        return a;

    // Newton's method from a power of two at or above the root.
    const int bits = 32 - __builtin_clz (static_cast<uint32_t> (a));
    int64_t d = int64_t { 1 } << ((bits + 1) / 2);
    for (;;)
    {
        // The estimate falls until it reaches the integer root, and the first one that doesn't
        // fall ends the loop. For 10 it runs 4, 3, 3, and the result is 3000 + 500 / 3 = 3166.
        const int64_t next = (d + a / d) / 2;
        if (next >= d)
            break;
        d = next;
    }
    return static_cast<int32_t> (d * 1000 + (a - d * d) * 500 / d);
}
} // namespace Tandrel
