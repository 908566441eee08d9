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
    const int64_t high = t[std::min<size_t> (k + 1, 19999)];
    const int64_t r = low + (high - low) * (a % 50) / 50;

    if (a < 30000000)
        return static_cast<int32_t> (((r >> (29 - a / 1000000)) + 1) >> 1);
    return static_cast<int32_t> (r);
}
} // namespace Tandrel
