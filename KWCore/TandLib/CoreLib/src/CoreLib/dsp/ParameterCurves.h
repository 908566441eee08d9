#pragma once

#include <CoreLib/dsp/FixedPoint.h>

namespace Tandrel
{
/** Normalised position (0..1000000) to hertz on v = 26 × 2^(9.58 × n / 10^6), on a 0.1 grid:
    26.0 at 0, 19899.4 at 1000000. Integer arithmetic, identical on every machine. */
float normalisedFixedToValue (int position) noexcept;

/** Hertz to the normalised position (limited to 0..1000000). Values at or below zero give 0. */
int valueToNormalisedFixed (float value) noexcept;
} // namespace Tandrel
