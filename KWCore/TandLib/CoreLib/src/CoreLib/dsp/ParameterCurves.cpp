#include <CoreLib/dsp/ParameterCurves.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace Tandrel
{
namespace
{
int clampPosition (int64_t n) noexcept
{
    return static_cast<int> (std::clamp<int64_t> (n, normalisedFixedMin, normalisedFixedMax));
}

// The single-precision product v × k truncated toward zero; false when it does not fit 32 bits.
bool truncatedProduct (float v, float k, int64_t& result) noexcept
{
    const float product = v * k;
    if (std::isnan (product) || product >= 2147483648.0f || product <= -2147483649.0f)
        return false;
    result = static_cast<int64_t> (product);
    return true;
}
} // namespace

float normalisedFixedToValue (int position) noexcept
{
    const int64_t n = clampPosition (position);
    const int64_t e = (479 * n + 25) / 50 + 8022368;
    return static_cast<float> (0.1 * fixedExp2 (static_cast<int32_t> (e)));
}

int valueToNormalisedFixed (float value) noexcept
{
    int64_t a = 0;
    if (! truncatedProduct (value, 10.0f, a))
        return std::isnan (value) || value < 0 ? normalisedFixedMin : normalisedFixedMax;

    const int64_t argument = 8065 * a + (63 * a + 32) / 65;
    if (argument > std::numeric_limits<int32_t>::max())
        return normalisedFixedMax;
    if (argument <= 0)
        return normalisedFixedMin;

    return clampPosition ((static_cast<int64_t> (fixedLog2 (static_cast<int32_t> (argument))) - 20999761) * 50 / 479);
}
} // namespace Tandrel
