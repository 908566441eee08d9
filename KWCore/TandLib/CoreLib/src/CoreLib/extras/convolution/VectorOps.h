#pragma once

#if defined(__SSE__)
 #include <xmmintrin.h>
#endif

namespace Tandrel::FreqDomain
{
// The vector arithmetic of the convolution: plain loops that the compiler vectorises. A length of 0 or
// less does nothing. Sources and destinations may be the same array where one is both.

inline void zero (float* dst, int len) noexcept
{
    for (int i = 0; i < len; ++i)
        dst[i] = 0.0f;
}

/** dst[i] = start + i × step. */
inline void vectorSlope (float* dst, int len, float start, float step) noexcept
{
    for (int i = 0; i < len; ++i)
        dst[i] = start + static_cast<float> (i) * step;
}

/** srcDst[i] += src[i]. */
inline void addInPlace (const float* src, float* srcDst, int len) noexcept
{
    for (int i = 0; i < len; ++i)
        srcDst[i] += src[i];
}

/** srcDst[i] *= factor. */
inline void multiplyByConstantInPlace (float factor, float* srcDst, int len) noexcept
{
    for (int i = 0; i < len; ++i)
        srcDst[i] *= factor;
}

/** dst[i] = src[i] × factor. */
inline void multiplyByConstant (const float* src, float factor, float* dst, int len) noexcept
{
    for (int i = 0; i < len; ++i)
        dst[i] = src[i] * factor;
}

/** srcDst[i] *= src[i]. */
inline void multiplyInPlace (const float* src, float* srcDst, int len) noexcept
{
    for (int i = 0; i < len; ++i)
        srcDst[i] *= src[i];
}

/** dst[i] = src1[i] × src2[i]. */
inline void multiply (const float* src1, const float* src2, float* dst, int len) noexcept
{
    for (int i = 0; i < len; ++i)
        dst[i] = src1[i] * src2[i];
}

/** *result = Σ a[i] × b[i]; with a length of 0 or less, *result stays as it is. */
inline void dotProduct (const float* a, const float* b, int len, float* result) noexcept
{
    if (len <= 0)
        return;
    int i = 0;
    float sum = 0.0f;
#if defined(__SSE__)
    __m128 acc0 = _mm_setzero_ps();
    __m128 acc1 = _mm_setzero_ps();
    for (; i + 8 <= len; i += 8)
    {
        acc0 = _mm_add_ps (acc0, _mm_mul_ps (_mm_loadu_ps (a + i), _mm_loadu_ps (b + i)));
        acc1 = _mm_add_ps (acc1, _mm_mul_ps (_mm_loadu_ps (a + i + 4), _mm_loadu_ps (b + i + 4)));
    }
    alignas (16) float lanes[4];
    _mm_store_ps (lanes, _mm_add_ps (acc0, acc1));
    sum = (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
#endif
    for (; i < len; ++i)
        sum += a[i] * b[i];
    *result = sum;
}

/** acc += x × h for three spectra of m floats in the split layout: for bins 1 .. m/2 - 1 a complex
    product of (real j, imaginary m/2 + j), and for index 0 (DC) and m/2 (Nyquist) plain real products. */
inline void splitMultiplyAccumulate (const float* __restrict x, const float* __restrict h, float* __restrict acc, int m) noexcept
{
    const int half = m / 2;
    if (half <= 0)
        return;
    const float dc = acc[0] + x[0] * h[0];
    const float nyquist = acc[half] + x[half] * h[half];
    const float* xr = x;
    const float* xi = x + half;
    const float* hr = h;
    const float* hi = h + half;
    float* ar = acc;
    float* ai = acc + half;
    for (int j = 0; j < half; ++j)
    {
        const float re = xr[j] * hr[j] - xi[j] * hi[j];
        const float im = xr[j] * hi[j] + xi[j] * hr[j];
        ar[j] += re;
        ai[j] += im;
    }
    acc[0] = dc;
    acc[half] = nyquist;
}
} // namespace Tandrel::FreqDomain
