#pragma once

#include <complex>
#include <cstddef>

namespace Tandrel::FreqDomain
{
/** real[i], imag[i] -> interleaved[2i], interleaved[2i + 1] for i < count; a count of 0 or less does
    nothing. Works four pairs per step. The arrays must not overlap. */
void interleave (const float* real, const float* imag, float* interleaved, int count) noexcept;

/** interleaved[2i], interleaved[2i + 1] -> real[i], imag[i] for i < count; a count of 0 or less does
    nothing. The arrays must not overlap. */
void deinterleave (const float* interleaved, float* real, float* imag, int count) noexcept;

/** real[i], imag[i] -> interleaved[i] for i < count, one pair per step. */
void interleave (const float* real, const float* imag, std::complex<float>* interleaved, size_t count) noexcept;

/** interleaved[i] -> real[i], imag[i] for i < count, one pair per step. */
void deinterleave (const std::complex<float>* interleaved, float* real, float* imag, size_t count) noexcept;
} // namespace Tandrel::FreqDomain
