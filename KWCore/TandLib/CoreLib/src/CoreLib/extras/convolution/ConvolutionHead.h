#pragma once

#include <CoreLib/extras/convolution/ConvolutionHeadStage.h>

#include <array>

namespace Tandrel
{
/** The zero-latency head of one channel of the convolution: taps 0 .. 2047 of the impulse response, as a
    direct 128-tap filter plus four FFT stages of block sizes 128, 256, 512 and 1024. The taps and the
    2048-float history live in the convolver's block; the stages' own memory is allocated here.

    Threads: construction and updateSpectra on the owner's thread, process on the audio thread, never at
    the same time. */
class ConvolutionHead
{
public:
    static constexpr int length = 2048;

    /** impulse: 2048 taps; history: 2048 floats, zeroed here. */
    ConvolutionHead (const float* impulse, float* history, const FFTEngineFactory& factory);

    ConvolutionHead (const ConvolutionHead&) = delete;
    ConvolutionHead& operator= (const ConvolutionHead&) = delete;

    /** out[i] = Σ tap[k] × in[i - k] over the 2048 taps, with the samples of earlier calls. */
    void process (const float* in, float* out, int count) noexcept;

    /** Recomputes the stages' spectra after the taps changed. */
    void updateSpectra();

private:
    struct DirectPart
    {
        int readPosition = length;
        const float* history = nullptr;
        int historySize = length;
        const float* taps = nullptr;
        float gain = 1.0f;
    };

    float processSample (float x) noexcept;

    const float* const impulse;
    float* const history;
    DirectPart direct;
    FftConvObjectCache cache;
    std::array<ConvolutionHeadStage, 4> stages;
    int writeIndex = length - 1;
};
} // namespace Tandrel
