#pragma once

#include <juce_core/juce_core.h>

#include <cmath>
#include <optional>

namespace Tandrel
{
/** A number property as the controls read it: nothing when it is absent, an array or object, or not finite
    (NaN and infinities count as absent, so a broken value never reaches a size, a delay or a layout). Texts
    read as JUCE reads them. Any thread. */
inline std::optional<double> readFiniteNumber (const juce::var& value)
{
    if (value.isVoid() || value.isUndefined() || value.isArray() || value.isObject())
        return std::nullopt;
    const auto number = static_cast<double> (value);
    if (! std::isfinite (number))
        return std::nullopt;
    return number;
}
} // namespace Tandrel
