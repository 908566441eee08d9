/*
 * Converts between separate real and imaginary arrays and alternating pairs, in both directions.
 * The float versions take four pairs per step where SSE is available and finish with a scalar
 * loop, which does all the work elsewhere; the std::complex versions are plain loops.
 */
#include <CoreLib/extras/fft/Interleave.h>

#if defined(__SSE__)
 #include <xmmintrin.h>
#endif

namespace Tandrel::FreqDomain
{
void interleave (const float* real, const float* imag, float* interleaved, int count) noexcept
{
    int i = 0;
#if defined(__SSE__)
    // A count of 10 takes two steps here, pairs 0 to 7, and leaves pairs 8 and 9 to the scalar
    // loop.
    for (; i + 4 <= count; i += 4)
    {
        const __m128 re = _mm_loadu_ps (real + i);
        const __m128 im = _mm_loadu_ps (imag + i);
        // The low halves give r0 i0 r1 i1, the high halves r2 i2 r3 i3. Unaligned loads and stores
        // let the arrays start at any float.
        _mm_storeu_ps (interleaved + 2 * i, _mm_unpacklo_ps (re, im));
        _mm_storeu_ps (interleaved + 2 * i + 4, _mm_unpackhi_ps (re, im));
    }
#endif
    for (; i < count; ++i)
    {
        interleaved[2 * i] = real[i];
        interleaved[2 * i + 1] = imag[i];
    }
}

void deinterleave (const float* interleaved, float* real, float* imag, int count) noexcept
{
    int i = 0;
#if defined(__SSE__)
    for (; i + 4 <= count; i += 4)
    {
        const __m128 a = _mm_loadu_ps (interleaved + 2 * i);
        const __m128 b = _mm_loadu_ps (interleaved + 2 * i + 4);
        // Lanes 0 and 2 of both vectors are the real parts, lanes 1 and 3 the imaginary ones.
        _mm_storeu_ps (real + i, _mm_shuffle_ps (a, b, _MM_SHUFFLE (2, 0, 2, 0)));
        _mm_storeu_ps (imag + i, _mm_shuffle_ps (a, b, _MM_SHUFFLE (3, 1, 3, 1)));
    }
#endif
    for (; i < count; ++i)
    {
        real[i] = interleaved[2 * i];
        imag[i] = interleaved[2 * i + 1];
    }
}

void interleave (const float* real, const float* imag, std::complex<float>* interleaved, size_t count) noexcept
{
    for (size_t i = 0; i < count; ++i)
        interleaved[i] = { real[i], imag[i] };
}

void deinterleave (const std::complex<float>* interleaved, float* real, float* imag, size_t count) noexcept
{
    for (size_t i = 0; i < count; ++i)
    {
        real[i] = interleaved[i].real();
        imag[i] = interleaved[i].imag();
    }
}
} // namespace Tandrel::FreqDomain
