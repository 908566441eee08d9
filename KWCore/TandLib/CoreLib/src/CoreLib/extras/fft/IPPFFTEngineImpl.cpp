#include <CoreLib/extras/fft/IPPFFTEngineImpl.h>

#include <CoreLib/extras/fft/FftwPlans.h>

#include <cstdint>
#include <cstring>

#if defined(__SSE__)
 #include <xmmintrin.h>
#endif

namespace Tandrel::FreqDomain::IPP
{
namespace
{
// fftwf_alignment_of (p) is p modulo FFTW's SIMD alignment (16 bytes on Debian's build); the planned
// arrays are aligned, so an array is usable when that is 0. Found once, then tested inline, which matters
// at the smallest sizes.
uintptr_t misalignmentMask() noexcept
{
    alignas (64) static float probe[16];
    auto* base = reinterpret_cast<char*> (probe);
    for (uintptr_t offset = sizeof (float); offset < 64; offset *= 2)
        if (fftwf_alignment_of (reinterpret_cast<float*> (base + offset)) == 0)
            return offset - 1;
    return 63;
}

bool alignedLikePlans (const float* p) noexcept
{
    static const uintptr_t mask = misalignmentMask();
    return (reinterpret_cast<uintptr_t> (p) & mask) == 0;
}

// Interleaved bins (N/2 + 1 pairs) -> split spectrum.
inline void binsToSplit (const float* __restrict bins, float* __restrict spectrum, int half) noexcept
{
#if defined(__SSE__)
    for (int j = 0; j < half; j += 4)
    {
        const __m128 a = _mm_load_ps (bins + 2 * j);
        const __m128 b = _mm_load_ps (bins + 2 * j + 4);
        _mm_storeu_ps (spectrum + j, _mm_shuffle_ps (a, b, _MM_SHUFFLE (2, 0, 2, 0)));
        _mm_storeu_ps (spectrum + half + j, _mm_shuffle_ps (a, b, _MM_SHUFFLE (3, 1, 3, 1)));
    }
#else
    for (int j = 0; j < half; ++j)
    {
        spectrum[j] = bins[2 * j];
        spectrum[half + j] = bins[2 * j + 1];
    }
#endif
    // The loop put the DC bin's (zero) imaginary part where the Nyquist value belongs.
    spectrum[half] = bins[2 * half];
}

// Split spectrum -> interleaved bins, scaled by `scale` on the way.
inline void splitToBins (const float* __restrict spectrum, float* __restrict bins, int half, float scale) noexcept
{
#if defined(__SSE__)
    const __m128 s = _mm_set1_ps (scale);
    for (int j = 0; j < half; j += 4)
    {
        const __m128 re = _mm_mul_ps (_mm_loadu_ps (spectrum + j), s);
        const __m128 im = _mm_mul_ps (_mm_loadu_ps (spectrum + half + j), s);
        _mm_store_ps (bins + 2 * j, _mm_unpacklo_ps (re, im));
        _mm_store_ps (bins + 2 * j + 4, _mm_unpackhi_ps (re, im));
    }
#else
    for (int j = 0; j < half; ++j)
    {
        bins[2 * j] = spectrum[j] * scale;
        bins[2 * j + 1] = spectrum[half + j] * scale;
    }
#endif
    // Index `half` of the split spectrum is the Nyquist value, not an imaginary part of bin 0.
    bins[1] = 0.0f;
    bins[2 * half] = spectrum[half] * scale;
    bins[2 * half + 1] = 0.0f;
}
} // namespace

FFTEngineImpl::FFTEngineImpl (int requestedOrder)
    : FFTEngineBase (1 << clampOrder (requestedOrder)),
      half (size / 2),
      quarter (size / 4),
      eighth (size / 8),
      order (clampOrder (requestedOrder)),
      plans (realFftwPlans (order)),
      bins (static_cast<size_t> (size) + 2),
      copies (static_cast<size_t> (size))
{
}

void FFTEngineImpl::forwardTransform (float* spectrum, const float* signal, float*)
{
    const float* input = signal;
    if (! alignedLikePlans (input))
    {
        std::memcpy (copies.get(), input, sizeof (float) * static_cast<size_t> (size));
        input = copies.get();
    }
    // An out-of-place r2c leaves its input as it is.
    fftwf_execute_dft_r2c (plans.forward, const_cast<float*> (input), reinterpret_cast<fftwf_complex*> (bins.get()));
    binsToSplit (bins.get(), spectrum, half);
}

void FFTEngineImpl::inverseTransform (const float* spectrum, float* signal, float*)
{
    // c2r destroys its input, which is always our own buffer, never the caller's spectrum.
    splitToBins (spectrum, bins.get(), half, 1.0f / static_cast<float> (size));
    if (alignedLikePlans (signal))
    {
        fftwf_execute_dft_c2r (plans.inverse, reinterpret_cast<fftwf_complex*> (bins.get()), signal);
        return;
    }
    fftwf_execute_dft_c2r (plans.inverse, reinterpret_cast<fftwf_complex*> (bins.get()), copies.get());
    std::memcpy (signal, copies.get(), sizeof (float) * static_cast<size_t> (size));
}
} // namespace Tandrel::FreqDomain::IPP
