/*
 * Convolves stereo audio with a partitioned impulse response and mixes it with the dry signal.
 * process cuts the samples at hop boundaries, half an FFT size apart. Between them, processChunk
 * records input in two windows and emits output already waiting in the ring, while spreadWork
 * accumulates products of older input spectra; hopBoundary then transforms the newest window, adds
 * partition 0 and refills half the ring. That output lags by one hop, a gap the heads cover when
 * enabled. Without an attached set, process gives zeros.
 */
#include <CoreLib/extras/convolution/PartitionedConvolver.h>

#include <CoreLib/extras/convolution/BlockLayout.h>
#include <CoreLib/extras/convolution/VectorOps.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>

namespace Tandrel
{
namespace
{
constexpr int rampLength = 64;

void copyFloats (const float* src, float* dst, int count) noexcept
{
    if (count > 0 && src != dst)
        std::memmove (dst, src, sizeof (float) * static_cast<size_t> (count));
}

bool isSilent (float gain) noexcept { return std::abs (static_cast<double> (gain)) < 1.0e-9; }
bool isUnity (float gain) noexcept { return std::abs (static_cast<double> (gain) - 1.0) <= 1.0e-9; }
} // namespace

int64_t PartitionedConvolver::requiredBytes (int fftSize)
{
    // Ten areas of N floats give 40N; 52112 is 49152 for six head areas of 2048 floats, 2928 for
    // the header and 32 for alignment. For 4096 the sum is 215952.
    return 40 * static_cast<int64_t> (checkedFftSize (fftSize)) + 52112;
}

int PartitionedConvolver::checkedFftSize (int fftSize)
{
    if (fftSize != supportedFftSize)
        throw std::invalid_argument ("The convolver supports the FFT size 4096 only, not " + std::to_string (fftSize));
    return fftSize;
}

std::array<float*, 10> PartitionedConvolver::layOutAreas (PartitionedConvolver* self, int n) noexcept
{
    BlockLayout layout (self);
    std::array<float*, 10> result {};
    for (auto& a : result)
        a = layout.take (n);
    return result;
}

std::array<float*, 6> PartitionedConvolver::layOutHeadAreas (PartitionedConvolver* self, int n) noexcept
{
    BlockLayout layout (self);
    // Steps over the ten areas that layOutAreas hands out from the same start, so the two layouts
    // do not overlap.
    layout.take (10 * static_cast<int64_t> (n));
    std::array<float*, 6> result {};
    // The caller's block is uninitialised, and the heads transform their taps as they are built.
    for (auto& a : result)
    {
        a = layout.take (ConvolutionHead::length);
        FreqDomain::zero (a, ConvolutionHead::length);
    }
    return result;
}

static_assert (sizeof (PartitionedConvolver) <= 2928, "the header must fit the 2928 bytes requiredBytes counts");

// For 4096 a sub-step is 128 samples and subStepCount is 16 - 1 = 15, so the spread work ends one
// sub-step before the hop. The heads read headArea as they are built, so it has to be declared
// before them.
PartitionedConvolver::PartitionedConvolver (int n, FFTEngineFactory engineFactory)
    : fftSize (checkedFftSize (n)),
      subStepLength (n / 32),
      subStepCount ((n / 2) / (n / 32) - 1),
      windowPosition0 (n / 2),
      windowPosition1 (n / 2),
      areas (layOutAreas (this, n)),
      headArea (layOutHeadAreas (this, n)),
      heads { ConvolutionHead (headArea[impulseLeft], headArea[historyLeft], engineFactory),
              ConvolutionHead (headArea[impulseRight], headArea[historyRight], engineFactory) }
{
}

// Restarts the partitioned part for a new set; null only detaches. The countdown of 0 makes the
// next non-empty process call begin with a hop. Gains, a running ramp, the heads and the set's
// delay line are left as they are.
void PartitionedConvolver::attach (ConvolutionPartitionSet* set) noexcept
{
    partitionSet = set;
    if (set == nullptr)
        return;

    const int n = fftSize;
    subStepSamples = 0;
    partitionsAvailable = 1;
    countdown = 0;
    windowSelect = 0;
    windowPosition0 = windowPosition1 = n / 2;
    subStepLength = n / 32;
    subStepCount = (n / 2) / (n / 32) - 1;
    delayLineHead = partitionsDone = subStep = delayLineSlot = 0;
    for (auto* a : areas)
        FreqDomain::zero (a, n);
}

// Short responses are padded with zeros, long ones cut at 2048 taps, and a null channel gets a
// silent head. The stages keep transformed copies of their taps, so their spectra are rebuilt
// here.
void PartitionedConvolver::setHeadImpulse (const float* left, const float* right, int count)
{
    const int taps = std::clamp (count, 0, ConvolutionHead::length);
    const float* sources[2] = { left, right };
    for (int c = 0; c < 2; ++c)
    {
        float* impulse = headArea[c == 0 ? impulseLeft : impulseRight];
        FreqDomain::zero (impulse, ConvolutionHead::length);
        if (sources[c] != nullptr)
            copyFloats (sources[c], impulse, taps);
        heads[c].updateSpectra();
    }
}

// Returns false when the set or engine does not fit or a needed partition is not loaded; output
// not yet produced is then zeroed. A null dry pointer makes the input itself the dry signal.
bool PartitionedConvolver::process (FreqDomain::IPP::FFTEngineImpl& engine, float* ioLeft, float* ioRight, int count,
                                    float wetGain, float dryGain, float* rampScratch, const float* dryLeft,
                                    const float* dryRight) noexcept
{
    if (partitionSet == nullptr || partitionSet->partitionCount == 0 || partitionSet->fftSize != fftSize
        || engine.size != fftSize)
    {
        FreqDomain::zero (ioLeft, count);
        FreqDomain::zero (ioRight, count);
        return false;
    }
    if (count <= 0)
        return true;
    if (dryLeft == nullptr)
        dryLeft = ioLeft;
    if (dryRight == nullptr)
        dryRight = ioRight;

    for (;;)
    {
        int chunk = count;
        int remainder = 0;
        // With a countdown of 100 and 300 samples, the loop handles 100, runs the hop and comes
        // back for 200. When the two are equal, the hop still runs in this call.
        if (count > countdown)
        {
            chunk = countdown;
            remainder = count - countdown;
            countdown = 0;
        }
        else
        {
            countdown -= count;
        }

        if (chunk > 0)
        {
            processChunk (ioLeft, ioRight, dryLeft, dryRight, chunk, wetGain, dryGain, rampScratch);
            windowPosition0 += chunk;
            windowPosition1 += chunk;
            subStepSamples += chunk;
            ioLeft += chunk;
            ioRight += chunk;
            dryLeft += chunk;
            dryRight += chunk;
        }

        bool ok = true;
        if (subStepSamples >= subStepLength)
        {
            while (subStepSamples >= subStepLength)
            {
                ++subStep;
                subStepSamples -= subStepLength;
            }
            ok = spreadWork();
        }
        if (ok && countdown == 0)
            ok = hopBoundary (engine);
        if (! ok)
        {
            FreqDomain::zero (ioLeft, remainder);
            FreqDomain::zero (ioRight, remainder);
            return false;
        }

        if (remainder == 0)
            return true;
        count = remainder;
    }
}

void PartitionedConvolver::processChunk (float* ioLeft, float* ioRight, const float* dryLeft, const float* dryRight,
                                         int length, float wetGain, float dryGain, float* rampScratch) noexcept
{
    float* io[2] = { ioLeft, ioRight };
    for (int c = 0; c < 2; ++c)
    {
        // The windows take the input before the mix overwrites io, so in-place use is safe.
        copyFloats (io[c], area (c, window0) + windowPosition0, length);
        copyFloats (io[c], area (c, window1) + windowPosition1, length);
    }
    if (headEnabled)
    {
        for (int c = 0; c < 2; ++c)
        {
            float* out = headArea[c == 0 ? outputLeft : outputRight];
            heads[c].process (io[c], out, length);
            // The head's output joins the ring before mix, so the wet gain and its ramp apply to
            // both parts.
            FreqDomain::addInPlace (out, area (c, ring) + windowPosition0, length);
        }
    }

    float* wetLeft = area (0, ring) + windowPosition0;
    float* wetRight = area (1, ring) + windowPosition0;
    // mix scales the wet signal inside the ring and writes the dry signal to io, so the sum has to
    // come after it. A hop replaces these ring samples before they are read again.
    mix (wetLeft, wetRight, ioLeft, ioRight, dryLeft, dryRight, length, wetGain, dryGain, rampScratch);
    FreqDomain::addInPlace (wetLeft, ioLeft, length);
    FreqDomain::addInPlace (wetRight, ioRight, length);
}

void PartitionedConvolver::mix (float* wetLeft, float* wetRight, float* ioLeft, float* ioRight, const float* dryLeft,
                                const float* dryRight, int length, float wetGain, float dryGain,
                                float* rampScratch) noexcept
{
    if (wetGain != targetGains.wet || dryGain != targetGains.dry)
    {
        targetGains = { wetGain, dryGain };
        if (rampCounter < 0)
        {
            // The first change since construction jumps.
            rampCounter = 0;
            currentGains = targetGains;
            gainIncrements = { 0.0f, 0.0f };
        }
        else
        {
            // A change during a ramp starts a fresh 64 samples from the gains reached so far;
            // 0.015625 is 1/64. Going from 0 to 1, a chunk of 10 samples leaves the gain at
            // 0.15625 and the counter at 54.
            rampCounter = rampLength;
            gainIncrements = { (targetGains.wet - currentGains.wet) * 0.015625f,
                               (targetGains.dry - currentGains.dry) * 0.015625f };
        }
    }

    int done = 0;
    while (rampCounter > 0 && done < length)
    {
        // n is at most 64, so rampScratch needs room for no more floats than that.
        const int n = std::min (length - done, rampCounter);
        FreqDomain::vectorSlope (rampScratch, n, currentGains.wet, gainIncrements.wet);
        FreqDomain::multiplyInPlace (rampScratch, wetLeft + done, n);
        FreqDomain::multiplyInPlace (rampScratch, wetRight + done, n);
        FreqDomain::vectorSlope (rampScratch, n, currentGains.dry, gainIncrements.dry);
        FreqDomain::multiply (dryLeft + done, rampScratch, ioLeft + done, n);
        FreqDomain::multiply (dryRight + done, rampScratch, ioRight + done, n);
        rampCounter -= n;
        if (rampCounter == 0)
        {
            currentGains = targetGains;
            gainIncrements = { 0.0f, 0.0f };
        }
        else
        {
            currentGains.wet += static_cast<float> (n) * gainIncrements.wet;
            currentGains.dry += static_cast<float> (n) * gainIncrements.dry;
        }
        done += n;
    }

    const int rest = length - done;
    if (rest <= 0)
        return;

    const float wet = currentGains.wet;
    if (isSilent (wet))
    {
        FreqDomain::zero (wetLeft + done, rest);
        FreqDomain::zero (wetRight + done, rest);
    }
    else if (! isUnity (wet))
    {
        FreqDomain::multiplyByConstantInPlace (wet, wetLeft + done, rest);
        FreqDomain::multiplyByConstantInPlace (wet, wetRight + done, rest);
    }

    const float dry = currentGains.dry;
    if (isSilent (dry))
    {
        FreqDomain::zero (ioLeft + done, rest);
        FreqDomain::zero (ioRight + done, rest);
    }
    else if (! isUnity (dry))
    {
        FreqDomain::multiplyByConstant (dryLeft + done, dry, ioLeft + done, rest);
        FreqDomain::multiplyByConstant (dryRight + done, dry, ioRight + done, rest);
    }
    else
    {
        copyFloats (dryLeft + done, ioLeft + done, rest);
        copyFloats (dryRight + done, ioRight + done, rest);
    }
}

// Spreads the products for partitions 1 to t over the sub-steps between hops, so the load does not
// fall on one moment; partition 0 is left to hopBoundary. Returns false on reaching a partition
// that is not loaded.
bool PartitionedConvolver::spreadWork() noexcept
{
    const auto& set = *partitionSet;
    const int partitions = set.partitionCount;
    const int t = partitionsAvailable - 1;
    while (partitionsDone < t)
    {
        int todo = t - partitionsDone;
        // At sub-step 4 of 15 with t = 20, floor (5.33) = 5 partitions have to be done; from
        // sub-step 15 on, all that remain are taken.
        if (subStep < subStepCount)
            todo = static_cast<int> (std::floor (static_cast<double> (t) * subStep / subStepCount)) - partitionsDone;

        const int slot = delayLineSlot < partitions ? delayLineSlot : 0;
        bool lastPass = true;
        if (slot + todo > partitions)
        {
            // The delay line wraps: this pass runs to its end, the next one starts again at entry 0.
            todo = partitions - slot;
            // With 5 partitions, slot 3 and 4 to do, this pass takes entries 3 and 4, the next 0
            // and 1.
            delayLineSlot = partitions;
            lastPass = false;
        }
        else
        {
            delayLineSlot = slot + todo;
        }

        for (int m = 0; m < todo; ++m)
        {
            // Partition 1 pairs with the spectrum stored at the last hop; the entries that follow
            // hold older input, since delayLineHead moves down.
            const int p = partitionsDone + 1 + m;
            if (p >= set.loadedCount)
                return false;
            for (int c = 0; c < 2; ++c)
                FreqDomain::splitMultiplyAccumulate (set.delayLineEntry (c, slot + m), set.partitionSpectrum (c, p),
                                                     area (c, accumulator), fftSize);
        }
        partitionsDone += todo;
        if (lastPass)
            break;
    }
    return true;
}

bool PartitionedConvolver::hopBoundary (FreqDomain::IPP::FFTEngineImpl& engine) noexcept
{
    const auto& set = *partitionSet;
    // Partition 0 is multiplied at every boundary; an unloaded one holds whatever the block held.
    if (set.loadedCount < 1)
        return false;

    const int partitions = set.partitionCount;
    const int half = fftSize / 2;
    const int s = windowSelect;
    // Grows by one a hop up to the partition count, so partitions whose input spectra have not
    // been written yet are not multiplied.
    partitionsAvailable = std::min (partitionsAvailable + 1, partitions);

    for (int c = 0; c < 2; ++c)
    {
        float* entry = set.delayLineEntry (c, delayLineHead);
        float* accumulated = area (c, accumulator);
        // This window holds the newest block in its lower half and the one before in its upper
        // half, which circularly comes just ahead of it. The lower half of the inverse result is
        // therefore free of wrap-around, and only that goes to the ring.
        engine.forwardTransform (entry, area (c, s == 0 ? window0 : window1), set.scratch);
        FreqDomain::splitMultiplyAccumulate (entry, set.partitionSpectrum (c, 0), accumulated, fftSize);
        engine.inverseTransform (accumulated, area (c, inverseResult), set.scratch);
        copyFloats (area (c, inverseResult), area (c, ring) + (1 - s) * half, half);
    }

    // The window not just transformed starts over at its lower half; the other goes on in its
    // upper half. windowPosition0 also addresses the ring and now points at the half just written.
    if (s == 0)
        windowPosition1 = 0;
    else
        windowPosition0 = 0;

    // Saved before the head moves, so spreadWork starts at the spectrum just written. With 5
    // partitions the head goes 0, 4, 3.
    delayLineSlot = delayLineHead;
    delayLineHead = (delayLineHead + partitions - 1) % partitions;
    windowSelect = 1 - s;
    partitionsDone = 0;
    subStep = 0;
    countdown = engine.half;
    // splitMultiplyAccumulate adds to its target, so the finished hop's sums must not remain.
    FreqDomain::zero (area (0, accumulator), fftSize);
    FreqDomain::zero (area (1, accumulator), fftSize);
    return true;
}
} // namespace Tandrel
