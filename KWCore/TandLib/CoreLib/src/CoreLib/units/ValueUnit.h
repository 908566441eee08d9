#pragma once

#include <juce_core/juce_core.h>

namespace Tandrel
{
/** A value text and its unit text, shown one after the other. */
struct ValueUnit
{
    juce::String value;
    juce::String unit;
};

/** [value, unit] as a two-element array of strings. */
juce::var valueUnitToVar (const ValueUnit& valueUnit);
/** From an array: element 0 as value, element 1 as unit (missing: empty); anything else: two empty texts. */
ValueUnit varToValueUnit (const juce::var& value);
} // namespace Tandrel
