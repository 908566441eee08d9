#pragma once

#include <CoreLib/extras/convolution/ConvolutionHead.h>
#include <CoreLib/extras/convolution/ConvolutionPartitionSet.h>

#include <array>
#include <cstdint>

namespace Tandrel
{
/** Runs a stereo signal through a ConvolutionPartitionSet: uniform partitioned overlap-save with FFT size
    N = 4096 and hop N/2, whose output is delayed by N/2 samples. The products with the older partitions
    are spread evenly over the first 15 of the 16 sub-steps of 128 samples of each hop, so the cost per
    block stays even. The result is mixed with the dry signal under smoothed wet and dry gains (the first
    change jumps, later ones ramp over 64 samples). An optional head (taps 0 .. 2047, see setHeadImpulse)
    adds a zero-latency early part: with the head's taps h[0 .. 2047] and a set loaded with h[2048 ..], the
    output is the whole convolution without delay.

    The object lives at the start of a caller's block of requiredBytes (N) bytes, built there with
    placement new and destroyed by calling its destructor; its areas follow from the first 32-byte
    boundary after it. The heads' FFT engines come from the factory and are not owned (see
    Tandrel::FreqDomain::OwningEngineFactory, which must outlive the convolver).

    Threads: attach, process, setHeadImpulse and setHeadEnabled on one thread (or serialised by the owner),
    and never while the attached set is loading. process allocates nothing.
    @see ConvolutionPartitionSet */
class PartitionedConvolver
{
public:
    /** The one FFT size the convolver supports: its head areas are laid out for N/2 = 2048. */
    static constexpr int supportedFftSize = 4096;

    /** 40·N + 52112 bytes. Throws std::invalid_argument for any N but 4096. */
    static int64_t requiredBytes (int fftSize);

    /** Throws std::invalid_argument for any N but 4096 before anything is written, and
        std::bad_function_call for an empty factory. */
    PartitionedConvolver (int fftSize, FFTEngineFactory engineFactory);
    ~PartitionedConvolver() = default;

    PartitionedConvolver (const PartitionedConvolver&) = delete;
    PartitionedConvolver& operator= (const PartitionedConvolver&) = delete;

    /** Uses `set` from now on and restarts the run (hop position, windows, delay line, available
        partitions); null detaches. The gains and the heads carry on. */
    void attach (ConvolutionPartitionSet* set) noexcept;

    /** Convolves `count` samples of ioLeft/ioRight in place: io = dry × dry gain + convolution × wet gain.
        The dry arrays default to the io arrays; rampScratch holds at least 64 floats.
        Returns false, with the io arrays zeroed for `count` samples, when no set is attached, the set has
        no partitions, or the engine's size or the set's is not N; and false, with the rest of the call
        zeroed, when a partition that is not loaded yet is needed. */
    bool process (FreqDomain::IPP::FFTEngineImpl& engine, float* ioLeft, float* ioRight, int count, float wetGain,
                  float dryGain, float* rampScratch, const float* dryLeft = nullptr, const float* dryRight = nullptr) noexcept;

    /** Copies up to 2048 taps per channel into the head (the rest become zeros) and transforms the
        stages' segments again. A null channel gets zeros. */
    void setHeadImpulse (const float* left, const float* right, int count);

    void setHeadEnabled (bool enabled) noexcept { headEnabled = enabled; }
    bool isHeadEnabled() const noexcept { return headEnabled; }

    /** One past the last byte of the areas, for checking the layout against the block. */
    const void* endOfAreas() const noexcept { return headArea[outputRight] + ConvolutionHead::length; }

private:
    struct Gains
    {
        float wet;
        float dry;
    };

    enum Area { ring, accumulator, window0, window1, inverseResult, areasPerChannel };
    enum HeadArea { impulseLeft, impulseRight, historyLeft, historyRight, outputLeft, outputRight };

    static int checkedFftSize (int fftSize);
    static std::array<float*, 10> layOutAreas (PartitionedConvolver* self, int fftSize) noexcept;
    static std::array<float*, 6> layOutHeadAreas (PartitionedConvolver* self, int fftSize) noexcept;
    void processChunk (float* ioLeft, float* ioRight, const float* dryLeft, const float* dryRight, int length,
                       float wetGain, float dryGain, float* rampScratch) noexcept;
    void mix (float* wetLeft, float* wetRight, float* ioLeft, float* ioRight, const float* dryLeft,
              const float* dryRight, int length, float wetGain, float dryGain, float* rampScratch) noexcept;
    bool spreadWork() noexcept;
    bool hopBoundary (FreqDomain::IPP::FFTEngineImpl& engine) noexcept;

    float* area (int channel, Area a) const noexcept { return areas[channel * areasPerChannel + a]; }

    const int fftSize;
    int subStepSamples = 0;
    int subStepLength;
    int subStepCount;
    int delayLineHead = 0;
    int partitionsDone = 0;
    int subStep = 0;
    int delayLineSlot = 0;
    int partitionsAvailable = 1;
    int countdown = 0;
    int windowPosition0;
    int windowPosition1;
    int windowSelect = 0;
    int rampCounter = -1;
    Gains currentGains { 1.0f, 0.0f };
    Gains gainIncrements { 0.0f, 0.0f };
    Gains targetGains { 1.0f, 0.0f };
    ConvolutionPartitionSet* partitionSet = nullptr;
    const std::array<float*, 2 * areasPerChannel> areas;
    const std::array<float*, 6> headArea;
    ConvolutionHead heads[2];
    bool headEnabled = false;
};
} // namespace Tandrel
