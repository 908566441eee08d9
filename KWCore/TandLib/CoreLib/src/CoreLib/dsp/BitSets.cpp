/*
 * Keeps sets of small integers in a 128-bit bitset and finds their lowest and highest members.
 * Element k sits at bit k + 1, so a position found by a search is one above its element. An empty
 * set comes out of the searches as -1, which the functions that return a single-bit set turn into
 * an exception.
 */
#include <CoreLib/dsp/BitSets.h>

#include <stdexcept>

namespace Tandrel
{
namespace
{
constexpr const char* invalidPosition = "invalid bitset position";

ElementSet only (int position)
{
    if (position < 0)
        throw std::out_of_range (invalidPosition);
    ElementSet result;
    result.set (static_cast<size_t> (position));
    return result;
}
} // namespace

void setElement (ElementSet& set, int k)
{
    // k < 0 fails too, so bit 0 stays unused.
    if (k < 0 || k + 1 > 127)
        throw std::out_of_range (invalidPosition);
    set.set (static_cast<size_t> (k + 1));
}

int lowestPosition (const ElementSet& set) noexcept
{
    for (size_t i = 1; i < set.size(); ++i)
        if (set.test (i))
            return static_cast<int> (i);
    return -1;
}

int highestPosition (const ElementSet& set) noexcept
{
    // Ending at 1 keeps the unsigned index from wrapping below zero.
    for (size_t i = set.size() - 1; i >= 1; --i)
        if (set.test (i))
            return static_cast<int> (i);
    return -1;
}

int highestElement (const ElementSet& set) noexcept
{
    const int position = highestPosition (set);
    // Position 1 is element 0; the -1 for an empty set is passed on unshifted, not as -2.
    return position < 0 ? -1 : position - 1;
}

ElementSet lowestOnly (const ElementSet& set) { return only (lowestPosition (set)); }
ElementSet highestOnly (const ElementSet& set) { return only (highestPosition (set)); }

juce::var toVarArray (const ElementSet& set)
{
    juce::Array<juce::var> bits;
    bits.ensureStorageAllocated (static_cast<int> (set.size()));
    for (size_t i = 0; i < set.size(); ++i)
        bits.add (juce::var (set.test (i)));
    return juce::var (bits);
}
} // namespace Tandrel
