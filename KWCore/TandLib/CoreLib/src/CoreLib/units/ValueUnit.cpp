/*
 * Packs a value and unit pair into a juce::var array and unpacks it again.
 */
#include <CoreLib/units/ValueUnit.h>

namespace Tandrel
{
juce::var valueUnitToVar (const ValueUnit& valueUnit)
{
    juce::Array<juce::var> pair;
    pair.add (valueUnit.value);
    pair.add (valueUnit.unit);
    return juce::var (pair);
}

ValueUnit varToValueUnit (const juce::var& value)
{
    ValueUnit result;
    if (auto* array = value.getArray())
    {
        // getReference needs a valid index, hence a size check before each element; elements past
        // the second are ignored.
        if (array->size() > 0)
            result.value = array->getReference (0).toString();
        if (array->size() > 1)
            result.unit = array->getReference (1).toString();
    }
    return result;
}
} // namespace Tandrel
