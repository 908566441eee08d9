#pragma once

#include <CoreLib/extras/fft/AlignedFloats.h>
#include <CoreLib/extras/fft/FFTEngineBase.h>

namespace Tandrel::FreqDomain
{
struct RealFftwPlans;

namespace IPP
{
/** The fast engine, over FFTW 3 in single precision. The plans are shared by every engine of one size in
    the process (made once, under FFTW's planner lock); each engine owns the memory a transform works in:
    a 32-byte aligned buffer of N + 2 floats for the N/2 + 1 interleaved bins, and N floats through which
    a caller's array is copied when its alignment differs from the planned arrays'. The scratch argument of
    the transforms is accepted and unused; null is allowed.

    Threads: one transform at a time per engine; engines on different threads need no lock.
    Construction fails with std::bad_alloc when memory or a plan cannot be had.
    @see FFTEngineBase, Tandrel::FreqDomain::Fallback::FFTEngineImpl */
class FFTEngineImpl final : public FFTEngineBase
{
public:
    explicit FFTEngineImpl (int order);

    void forwardTransform (float* spectrum, const float* signal, float* scratch) override;
    void inverseTransform (const float* spectrum, float* signal, float* scratch) override;

    /** N/2: the hop of the convolution. */
    const int half;
    /** N/4 and N/8: the numbers of 4-float vectors in N and in N/2 floats. */
    const int quarter;
    const int eighth;
    /** The clamped order, log2 N. */
    const int order;

private:
    const RealFftwPlans& plans;
    AlignedFloats bins;
    AlignedFloats copies;
};
} // namespace IPP
} // namespace Tandrel::FreqDomain
