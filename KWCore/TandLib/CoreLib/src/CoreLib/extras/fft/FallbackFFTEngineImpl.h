#pragma once

#include <CoreLib/extras/fft/FFTEngineBase.h>

#include <juce_dsp/juce_dsp.h>

#include <complex>
#include <vector>

namespace Tandrel::FreqDomain::Fallback
{
/** The engine over JUCE's own FFT (juce::dsp::FFT, built without FFTW), so that it can check the fast
    engine. JUCE's real-only transforms put their scratch on the stack or allocate it on each call, so this
    engine runs JUCE's complex transform on two N-bin buffers made at construction instead; the results are
    the same. The scratch argument is ignored; null is allowed.

    Threads: one transform at a time per engine.
    @see FFTEngineBase, Tandrel::FreqDomain::IPP::FFTEngineImpl */
class FFTEngineImpl final : public FFTEngineBase
{
public:
    explicit FFTEngineImpl (int order);

    void forwardTransform (float* spectrum, const float* signal, float* scratch) override;
    void inverseTransform (const float* spectrum, float* signal, float* scratch) override;

    const int order;
    /** 2N: the floats of the work buffers. */
    const int bufferLength;

private:
    juce::dsp::FFT fft;
    std::vector<std::complex<float>> timeBuffer;
    std::vector<std::complex<float>> frequencyBuffer;
};
} // namespace Tandrel::FreqDomain::Fallback
