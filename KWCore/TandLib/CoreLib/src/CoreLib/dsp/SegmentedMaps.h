#pragma once

#include <cstdint>

namespace Tandrel
{
/** Value (an integer in the curve's own unit) to a position on ten logarithmic segments of 100000
    positions each, from 436 up; not limited to 0..1000000 (the curves using it are). */
int32_t segmentedLogToNormalisedFixed (int32_t x) noexcept;

/** Position to value on the same ten segments (positions from 1000000 on use the last one). */
int32_t normalisedFixedToSegmentedLog (int32_t n) noexcept;

/** The direction of segmented19. */
enum class Segmented19Direction
{
    valueToPosition,
    positionToValue
};

/** Nineteen logarithmic segments between the values 1 .. 21310 and the positions 0 .. 999979, in either
    direction. */
int32_t segmented19 (Segmented19Direction direction, int32_t x) noexcept;
} // namespace Tandrel
