#pragma once

#include <CoreLib/extras/fft/AlignedFloats.h>
#include <CoreLib/extras/fft/FFTEngineBase.h>

#include <functional>

namespace Tandrel
{
/** Makes an FFT engine of the given order for the convolution's head. The engines it returns are not
    owned by their users; see Tandrel::FreqDomain::OwningEngineFactory. */
using FFTEngineFactory = std::function<FFTEngineBase* (int order)>;

/** Convolves one block of B samples with a segment of B taps through an FFT of size 4B, the block and
    the taps interleaved with zeros (so the odd outputs vanish and the even ones are the linear
    convolution). One object serves every stage of block size B of one head.

    Threads: one call at a time. Construction throws std::bad_function_call for an empty factory,
    std::invalid_argument when the factory gives no engine of size 4B, and std::bad_alloc when its blocks
    cannot be had. */
class FftConvObject
{
public:
    FftConvObject (int blockSize, const FFTEngineFactory& factory);

    FftConvObject (const FftConvObject&) = delete;
    FftConvObject& operator= (const FftConvObject&) = delete;

    /** The split spectrum (4B floats) of the taps placed at the even positions of 4B floats. Uses the
        work block as its input. */
    void transformSegment (const float* taps, float* segmentSpectrum);

    /** output[0 .. 2B - 1] = the linear convolution of gain × history[readPosition .. + B - 1] (read
        newest last) with the segment whose spectrum is given. */
    void convolveBlock (const float* segmentSpectrum, float gain, const float* history, int readPosition,
                        int historySize, float* output);

    const int blockSize;

private:
    FFTEngineBase* const engine;
    FreqDomain::AlignedFloats work;
    FreqDomain::AlignedFloats spectrum;
    FreqDomain::AlignedFloats scratch;
};
} // namespace Tandrel
