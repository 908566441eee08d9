#pragma once

#include <juce_core/juce_core.h>

#include <bitset>

namespace Tandrel
{
/** A set of up to 127 elements (0 .. 126): element k is bit k + 1, bit 0 is never used. */
using ElementSet = std::bitset<128>;

/** Adds element k (bit k + 1). Throws std::out_of_range "invalid bitset position" unless 0 <= k <= 126. */
void setElement (ElementSet& set, int k);

/** The lowest or highest set bit among bits 1..127, or -1 when none is set. */
int lowestPosition (const ElementSet& set) noexcept;
int highestPosition (const ElementSet& set) noexcept;

/** The highest element (highestPosition - 1), or -1 when none is set. */
int highestElement (const ElementSet& set) noexcept;

/** A set holding only the lowest or highest set bit of `set`. Throws std::out_of_range "invalid bitset
    position" when none is set. */
ElementSet lowestOnly (const ElementSet& set);
ElementSet highestOnly (const ElementSet& set);

/** An array of 128 booleans, bit 0 first. */
juce::var toVarArray (const ElementSet& set);
} // namespace Tandrel
