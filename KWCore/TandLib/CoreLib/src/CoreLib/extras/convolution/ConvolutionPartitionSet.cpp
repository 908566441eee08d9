/*
 * Lays out a stereo impulse response in one caller-supplied block and turns it into partition
 * spectra as its samples arrive. load gathers samples in the two time buffers, transforms them
 * when a partition is full, and counts it in loadedCount, which PartitionedConvolver checks before
 * using a spectrum. fillPosition carries a part-filled partition from one load to the next, and
 * finish feeds zeros through the same path.
 */
#include <CoreLib/extras/convolution/ConvolutionPartitionSet.h>

#include <CoreLib/extras/convolution/BlockLayout.h>
#include <CoreLib/extras/convolution/VectorOps.h>

#include <algorithm>
#include <new>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace Tandrel
{
static_assert (sizeof (ConvolutionPartitionSet) <= 96, "the header must fit the 96 bytes requiredBytes counts");
static_assert (std::is_trivially_destructible_v<ConvolutionPartitionSet>);

namespace
{
void checkFftSize (int fftSize)
{
    if (fftSize < 32 || fftSize > 65536 || (fftSize & (fftSize - 1)) != 0)
        throw std::invalid_argument ("A partition set needs an FFT size that is a power of two from 32 to 65536, not "
                                     + std::to_string (fftSize));
}
} // namespace

int ConvolutionPartitionSet::partitionCountFor (int fftSize, int length)
{
    checkFftSize (fftSize);
    const auto l = static_cast<uint32_t> (std::max (length, 1));
    const auto n = static_cast<uint32_t> (fftSize);
    // With N = 4096, a length of 4096 gives 2, 5000 gives 2 + 1 = 3, and 2048 gives 1 + 1 = 2.
    return static_cast<int> (l / (n / 2) + ((l & (n - 1)) != 0 ? 1 : 0));
}

int64_t ConvolutionPartitionSet::requiredBytes (int fftSize, int length)
{
    const int64_t p = partitionCountFor (fftSize, length);
    // The arrays take 4P + 3 runs of N floats; the 128 covers the 96-byte header and up to 31
    // bytes of alignment. p is 64-bit, so the product is too.
    return (16 * p + 12) * fftSize + 128;
}

ConvolutionPartitionSet* ConvolutionPartitionSet::init (void* block, int fftSize, int length, float gain)
{
    // The constructor is noexcept but calls partitionCountFor, which can throw, so a bad size has
    // to be caught here; there it would end the program.
    checkFftSize (fftSize);
    return new (block) ConvolutionPartitionSet (fftSize, length, gain);
}

ConvolutionPartitionSet::ConvolutionPartitionSet (int n, int length, float g) noexcept
    : fftSize (n),
      partitionLength (n / 2),
      irLength (std::max (length, 1)),
      partitionCount (partitionCountFor (n, length)),
      gain (g)
{
    BlockLayout layout (this);
    timeBuffer[0] = layout.take (n);
    timeBuffer[1] = layout.take (n);
    scratch = layout.take (n);
    partitions[0] = layout.take (static_cast<int64_t> (partitionCount) * n);
    partitions[1] = layout.take (static_cast<int64_t> (partitionCount) * n);
    delayLine[0] = layout.take (static_cast<int64_t> (partitionCount) * n);
    delayLine[1] = layout.take (static_cast<int64_t> (partitionCount) * n);

    // Partition spectra stay uninitialised until load writes them, and delay line entries after
    // entry 0 are cleared there too.
    FreqDomain::zero (timeBuffer[0], n);
    FreqDomain::zero (timeBuffer[1], n);
    FreqDomain::zero (delayLine[0], n);
    FreqDomain::zero (delayLine[1], n);
}

void ConvolutionPartitionSet::load (FreqDomain::IPP::FFTEngineImpl& engine, const float* left, const float* right, int count)
{
    if (engine.size != fftSize)
        throw std::invalid_argument ("A partition set of FFT size " + std::to_string (fftSize)
                                     + " cannot load through an engine of size " + std::to_string (engine.size));

    const int h = engine.half;
    const bool samples = left != nullptr && right != nullptr;
    while (count > 0 && loadedCount < partitionCount)
    {
        // Stops at the partition's end, so n equals h only when nothing is pending in the time
        // buffers.
        const int n = std::min (count, h - fillPosition);
        // Delay line entries are cleared from the last downwards: with 3 partitions, 2, then 1,
        // then 0.
        const int entry = partitionCount - 1 - loadedCount;
        if (samples)
        {
            FreqDomain::multiplyByConstant (left, gain, timeBuffer[0] + fillPosition, n);
            FreqDomain::multiplyByConstant (right, gain, timeBuffer[1] + fillPosition, n);
            left += n;
            right += n;
        }
        else if (n == h)
        {
            // A whole partition of zeros needs no transform.
            for (int c = 0; c < 2; ++c)
            {
                FreqDomain::zero (partitionSpectrum (c, loadedCount), fftSize);
                FreqDomain::zero (delayLineEntry (c, entry), fftSize);
            }
            count -= h;
            fillPosition = 0;
            ++loadedCount;
            continue;
        }
        else
        {
            FreqDomain::zero (timeBuffer[0] + fillPosition, n);
            FreqDomain::zero (timeBuffer[1] + fillPosition, n);
        }

        fillPosition += n;
        count -= n;

        if (fillPosition == h)
        {
            for (int c = 0; c < 2; ++c)
            {
                // Zeros in the upper half let the circular convolution yield half a window of
                // output without wrap-around.
                FreqDomain::zero (timeBuffer[c] + h, fftSize - h);
                engine.forwardTransform (partitionSpectrum (c, loadedCount), timeBuffer[c], scratch);
                FreqDomain::zero (delayLineEntry (c, entry), fftSize);
            }
            fillPosition = 0;
            ++loadedCount;
        }
    }
}

void ConvolutionPartitionSet::finish (FreqDomain::IPP::FFTEngineImpl& engine)
{
    // The first call completes a part-filled partition; later ones append whole zero partitions. A
    // wrong engine size leaves the loop through load's exception.
    while (loadedCount < partitionCount)
        load (engine, nullptr, nullptr, engine.half - fillPosition);
}
} // namespace Tandrel
