#pragma once

#include <cstdint>

namespace Tandrel
{
/** 10^6 × log2(x) in integer arithmetic over a table of 32768 entries; the smallest 32-bit integer
    for x <= 0. */
int32_t fixedLog2 (int32_t x) noexcept;

/** round(2^(a / 10^6)) in integer arithmetic over a table of 20000 powers of two with linear
    interpolation; 2147483647 from a >= 31000000, 1 for -1000000 <= a <= 584962, 0 below. */
int32_t fixedExp2 (int32_t a) noexcept;

/** 10^5 × the cube root of a, sign kept (Newton steps from a 28-entry first estimate); the smallest 32-bit
    integer gives -129015915. */
int32_t fixedCbrt (int32_t a) noexcept;

/** 1000 × the square root of a with a linear correction between squares: d × 1000 + (a - d²) × 500 / d
    for the integer root d; a itself for a <= 1. */
int32_t fixedSqrt (int32_t a) noexcept;

/** low <= x <= high. */
constexpr bool inRange (int64_t x, int64_t low, int64_t high) noexcept { return low <= x && x <= high; }

/** The lowest and highest normalised positions. */
constexpr int32_t normalisedFixedMin = 0;
constexpr int32_t normalisedFixedMax = 1000000;
} // namespace Tandrel
