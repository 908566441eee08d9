#pragma once

#include <CoreLib/extras/convolution/FftConvObjectCache.h>

namespace Tandrel
{
/** One FFT stage of a convolution head: taps B .. 2B - 1 of the head's impulse response, applied to
    blocks of B samples. It turns over at every B-th sample, once the history holds that sample, and
    delivers the block's result during the next B samples, which puts every tap at its exact offset.

    Threads: the audio thread that runs the head. */
class ConvolutionHeadStage
{
public:
    /** history: the head's 2048-float ring; segment: taps B .. 2B - 1. */
    ConvolutionHeadStage (int blockSize, float* history, const float* segment, FftConvObjectCache& cache);

    /** The stage's share of the current sample's output. */
    float next() noexcept
    {
        const float value = blockOutput[static_cast<size_t> (outputIndex)];
        if (++outputIndex == blockSize)
            turnOver();
        return value;
    }

    /** Transforms the segment again, after its taps changed. */
    void updateSegmentSpectrum();

    static constexpr int historySize = 2048;

private:
    void turnOver() noexcept;

    const int blockSize;
    int readPosition;
    float* const history;
    const float* const segment;
    float gain = 1.0f;
    std::shared_ptr<FftConvObject> convolver;
    FreqDomain::AlignedFloats segmentSpectrum;
    FreqDomain::AlignedFloats blockOutput;
    FreqDomain::AlignedFloats overlap;
    int outputIndex = 0;
};
} // namespace Tandrel
