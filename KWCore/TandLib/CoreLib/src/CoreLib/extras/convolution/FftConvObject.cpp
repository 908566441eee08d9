/*
 * Multiplies spectra to convolve a block with a segment, both spread over the even positions of a
 * 4B buffer. A segment is transformed ahead by transformSegment; convolveBlock then transforms the
 * input, multiplies, transforms back and keeps the even results. Both methods overwrite the same
 * work and scratch buffers.
 */
#include <CoreLib/extras/convolution/FftConvObject.h>

#include <CoreLib/extras/convolution/VectorOps.h>

#include <bit>
#include <stdexcept>
#include <string>

namespace Tandrel
{
namespace
{
int orderForBlock (int blockSize) noexcept
{
    if (blockSize < 2)
        return 2;
    // For 128 this is 7 - 1 + 3 = 9, and 2 to the 9th is 512 = 4 × 128.
    return std::bit_width (static_cast<unsigned> (blockSize / 2)) - 1 + 3;
}
} // namespace

FftConvObject::FftConvObject (int b, const FFTEngineFactory& factory)
    : blockSize (b),
      engine (factory (orderForBlock (b))),
      work (static_cast<size_t> (4 * b)),
      spectrum (static_cast<size_t> (4 * b)),
      scratch (static_cast<size_t> (4 * b))
{
    if (engine == nullptr || engine->size != 4 * b)
        throw std::invalid_argument ("The FFT engine factory gave no engine of size " + std::to_string (4 * b));
}

void FftConvObject::transformSegment (const float* taps, float* segmentSpectrum)
{
    float* w = work.get();
    FreqDomain::zero (w, 4 * blockSize);
    for (int k = 0; k < blockSize; ++k)
        w[2 * k] = taps[k];
    engine->forwardTransform (segmentSpectrum, w, scratch.get());
}

void FftConvObject::convolveBlock (const float* segmentSpectrum, float gain, const float* history, int readPosition,
                                   int, float* output)
{
    const int b = blockSize;
    float* w = work.get();
    float* s = spectrum.get();
    // The stage's read positions are multiples of B below the history size, so the block never wraps.
    const float* block = history + readPosition;
    for (int d = 0; d < b; ++d)
    {
        // The history runs newest first, so reading it from b - 1 down restores time order.
        w[2 * d] = gain * block[b - 1 - d];
        w[2 * d + 1] = 0.0f;
    }
    FreqDomain::zero (w + 2 * b, 2 * b);

    engine->forwardTransform (s, w, scratch.get());
    // The product is added to w, so the input left there has to be cleared first.
    FreqDomain::zero (w, 4 * b);
    FreqDomain::splitMultiplyAccumulate (s, segmentSpectrum, w, 4 * b);
    engine->inverseTransform (w, s, scratch.get());

    for (int i = 0; i < 2 * b; ++i)
        output[i] = s[2 * i];
}
} // namespace Tandrel
