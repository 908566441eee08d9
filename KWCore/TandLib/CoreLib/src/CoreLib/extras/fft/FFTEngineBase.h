#pragma once

#include <cstdint>

/** A real-valued FFT of one size N = 2^order (order clamped to 5..16), taking and giving spectra in the
    split layout: N floats holding the real parts of bins 0 .. N/2 - 1, the real Nyquist value at N/2, then
    the imaginary parts of bins 1 .. N/2 - 1. Forward transforms are unscaled; inverse transforms divide by
    N, so inverse (forward (x)) = x. Input and output may be the same array in both directions.

    Threads: an engine owns its work memory, so it runs one transform at a time; use one engine per thread.
    Transforms allocate nothing.
    @see Tandrel::FreqDomain::IPP::FFTEngineImpl, Tandrel::FreqDomain::Fallback::FFTEngineImpl */
class FFTEngineBase
{
public:
    explicit FFTEngineBase (int transformSize) noexcept : size (transformSize) {}
    virtual ~FFTEngineBase() = default;

    FFTEngineBase (const FFTEngineBase&) = delete;
    FFTEngineBase& operator= (const FFTEngineBase&) = delete;

    /** Reads N samples of signal and writes N floats of split spectrum. scratch may be null. */
    virtual void forwardTransform (float* spectrum, const float* signal, float* scratch) = 0;

    /** Reads an N-float split spectrum and writes N samples, divided by N. scratch may be null. */
    virtual void inverseTransform (const float* spectrum, float* signal, float* scratch) = 0;

    /** The order an engine made for `order` uses: compared as unsigned numbers, so anything below 5 gives 5
        and anything above 16, negative orders included, gives 16. */
    static constexpr int clampOrder (int order) noexcept
    {
        const auto u = static_cast<uint32_t> (order);
        return u < 5u ? 5 : (u > 16u ? 16 : order);
    }

    /** N, the number of real samples (and of spectrum floats). */
    const int size;
};
