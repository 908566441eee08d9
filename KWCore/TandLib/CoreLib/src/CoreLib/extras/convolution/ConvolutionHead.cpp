/*
 * Filters sample by sample: it stores the input in a ring, computes the first 128 taps as a direct
 * dot product, and adds what the four FFT stages deliver for the later taps. The ring is written
 * here and read by the direct part and the stages, so the write comes first in a sample.
 */
#include <CoreLib/extras/convolution/ConvolutionHead.h>

#include <CoreLib/extras/convolution/VectorOps.h>

namespace Tandrel
{
namespace
{
// Returning the pointer lets the ring be cleared inside the initialiser list.
float* zeroed (float* area, int count) noexcept
{
    FreqDomain::zero (area, count);
    return area;
}
} // namespace

ConvolutionHead::ConvolutionHead (const float* taps, float* historyRing, const FFTEngineFactory& factory)
    : impulse (taps),
      history (zeroed (historyRing, length)),
      direct { length, historyRing, length, taps, 1.0f },
      cache (factory),
      stages { ConvolutionHeadStage (128, historyRing, taps + 128, cache),
               ConvolutionHeadStage (256, historyRing, taps + 256, cache),
               ConvolutionHeadStage (512, historyRing, taps + 512, cache),
               ConvolutionHeadStage (1024, historyRing, taps + 1024, cache) }
{
}

void ConvolutionHead::updateSpectra()
{
    for (auto& stage : stages)
        stage.updateSegmentSpectrum();
}

void ConvolutionHead::process (const float* in, float* out, int count) noexcept
{
    for (int i = 0; i < count; ++i)
        out[i] = processSample (in[i]);
}

float ConvolutionHead::processSample (float x) noexcept
{
    // The history is written backwards, so history[readPosition + k] is the sample k steps back.
    history[writeIndex] = x;
    if (--writeIndex < 0)
        writeIndex += length;

    // Starts one above writeIndex, so the decrement lands on the slot just written: 2047 for the
    // first sample.
    if (--direct.readPosition < 0)
        direct.readPosition += direct.historySize;

    constexpr int directTaps = 128;
    float sum = 0.0f;
    // With readPosition 2000, 48 taps use the ring's end and the other 80 its start.
    const int tail = direct.historySize - direct.readPosition;
    if (tail >= directTaps)
    {
        FreqDomain::dotProduct (direct.taps, direct.history + direct.readPosition, directTaps, &sum);
    }
    else
    {
        float wrapped = 0.0f;
        FreqDomain::dotProduct (direct.taps, direct.history + direct.readPosition, tail, &sum);
        FreqDomain::dotProduct (direct.taps + tail, direct.history, directTaps - tail, &wrapped);
        sum += wrapped;
    }

    // next may turn a stage over, which reads the ring up to the current sample.
    const float early = stages[0].next() + stages[1].next();
    const float late = stages[2].next() + stages[3].next();
    return early + late + sum * direct.gain;
}
} // namespace Tandrel
