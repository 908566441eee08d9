/*
 * Produces a stage's next block by overlap-add: the convolution of B inputs with B taps spans two
 * blocks, so the first half is output now and the second is kept in overlap for the following
 * turn.
 */
#include <CoreLib/extras/convolution/ConvolutionHeadStage.h>

#include <CoreLib/extras/convolution/VectorOps.h>

#include <cstring>

namespace Tandrel
{
ConvolutionHeadStage::ConvolutionHeadStage (int b, float* historyRing, const float* taps, FftConvObjectCache& cache)
    : blockSize (b),
      readPosition (historySize - b),
      history (historyRing),
      segment (taps),
      convolver (cache.get (b)),
      segmentSpectrum (static_cast<size_t> (4 * b)),
      blockOutput (static_cast<size_t> (2 * b)),
      overlap (static_cast<size_t> (b))
{
    updateSegmentSpectrum();
}

void ConvolutionHeadStage::updateSegmentSpectrum()
{
    convolver->transformSegment (segment, segmentSpectrum.get());
}

void ConvolutionHeadStage::turnOver() noexcept
{
    outputIndex = 0;
    float* out = blockOutput.get();
    convolver->convolveBlock (segmentSpectrum.get(), gain, history, readPosition, historySize, out);
    FreqDomain::addInPlace (overlap.get(), out, blockSize);
    std::memcpy (overlap.get(), out + blockSize, sizeof (float) * static_cast<size_t> (blockSize));
    // The ring is filled downwards, so newer blocks lie at lower positions; with B = 1024 the
    // position alternates between 1024 and 0.
    readPosition -= blockSize;
    if (readPosition < 0)
        readPosition += historySize;
}
} // namespace Tandrel
