#pragma once

#include <CoreLib/extras/fft/IPPFFTEngineImpl.h>

#include <cstdint>

namespace Tandrel
{
/** A stereo impulse response cut into uniform partitions of N/2 samples and held as split spectra of
    size N, with the frequency-domain delay line (the spectra of past input blocks) that goes with them.
    The object lives at the start of a block of requiredBytes (N, length) bytes that its caller owns and
    frees (the set is trivially destructible); its arrays follow in the same block, from the first 32-byte
    boundary after the header.

    Use: init, then load until the impulse response is in, then finish. The set may be attached to a
    convolver before it is complete; processing fails once a partition that is not loaded yet is needed.

    Threads: init, load, finish and the convolver's processing of one set never run at the same time.
    @see PartitionedConvolver */
class ConvolutionPartitionSet
{
public:
    /** N/2-sample partitions for an impulse response of `length` samples (at least 1): one more than the
        whole partitions when the length has a bit in common with N - 1, so a length that is an odd
        multiple of N/2 gets an extra, all-zero partition. */
    static int partitionCountFor (int fftSize, int length);

    /** The bytes of the block: (16·P + 12)·N + 128. Throws std::invalid_argument unless fftSize is a power
        of two from 32 to 65536. */
    static int64_t requiredBytes (int fftSize, int length);

    /** Builds the set at the start of `block` (requiredBytes bytes, aligned as any new or malloc block):
        every sample loaded is multiplied by `gain`. Throws std::invalid_argument, before the block is
        touched, unless fftSize is a power of two from 32 to 65536. */
    static ConvolutionPartitionSet* init (void* block, int fftSize, int length, float gain);

    /** Appends `count` samples of both channels; a null pointer in either place appends `count` zeros to
        both. Throws std::invalid_argument, loading nothing, when the engine's size is not N. */
    void load (FreqDomain::IPP::FFTEngineImpl& engine, const float* left, const float* right, int count);

    /** Pads with zeros until every partition is loaded. */
    void finish (FreqDomain::IPP::FFTEngineImpl& engine);

    int getFftSize() const noexcept { return fftSize; }
    int getPartitionCount() const noexcept { return partitionCount; }
    int getLoadedCount() const noexcept { return loadedCount; }
    int getImpulseLength() const noexcept { return irLength; }

    /** One past the last byte of the arrays, for checking the layout against the block. */
    const void* endOfArrays() const noexcept { return delayLine[1] + static_cast<int64_t> (partitionCount) * fftSize; }

private:
    friend class PartitionedConvolver;

    ConvolutionPartitionSet (int fftSize, int length, float gain) noexcept;

    float* partitionSpectrum (int channel, int p) const noexcept { return partitions[channel] + static_cast<int64_t> (p) * fftSize; }
    float* delayLineEntry (int channel, int e) const noexcept { return delayLine[channel] + static_cast<int64_t> (e) * fftSize; }

    int fftSize;
    int partitionLength;
    int irLength;
    int partitionCount;
    int loadedCount = 0;
    int fillPosition = 0;
    float gain;
    float* timeBuffer[2];
    float* scratch;
    float* partitions[2];
    float* delayLine[2];
};
} // namespace Tandrel
