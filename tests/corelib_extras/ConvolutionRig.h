#pragma once

#include <CoreLib/extras/convolution/PartitionedConvolver.h>
#include <CoreLib/extras/fft/OwningEngineFactory.h>

#include <bit>
#include <cstdlib>
#include <memory>
#include <new>
#include <random>
#include <vector>

namespace convtest
{
using IppEngine = Tandrel::FreqDomain::IPP::FFTEngineImpl;
using Kind = Tandrel::FreqDomain::OwningEngineFactory::Kind;

/** A caller's block of exactly `bytes`, which ends where its allocation ends (so AddressSanitizer reports
    any write past it) and starts 8 bytes past a 16-byte boundary, the worst start for 32-byte areas. */
class CallerBlock
{
public:
    explicit CallerBlock (int64_t bytes)
        : raw (static_cast<char*> (std::malloc (static_cast<size_t> (bytes) + 8))), size (bytes)
    {
        if (raw == nullptr)
            throw std::bad_alloc();
    }
    ~CallerBlock() { std::free (raw); }
    CallerBlock (const CallerBlock&) = delete;
    CallerBlock& operator= (const CallerBlock&) = delete;

    void* get() const noexcept { return raw + 8; }
    bool holds (const void* end) const noexcept { return static_cast<const char*> (end) <= raw + 8 + size; }

private:
    char* raw;
    int64_t size;
};

static_assert (alignof (Tandrel::PartitionedConvolver) <= 8 && alignof (Tandrel::ConvolutionPartitionSet) <= 8);

inline std::vector<float> noise (size_t n, unsigned seed, float amplitude = 1.0f)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> uniform (-amplitude, amplitude);
    std::vector<float> x (n);
    for (auto& v : x)
        v = uniform (random);
    return x;
}

/** Random call sizes from 1 to maxCall that add up to total. */
inline std::vector<int> randomCalls (int total, int maxCall, unsigned seed)
{
    std::mt19937 random (seed);
    std::uniform_int_distribution<int> size (1, maxCall);
    std::vector<int> calls;
    for (int done = 0; done < total;)
    {
        const int n = std::min (size (random), total - done);
        calls.push_back (n);
        done += n;
    }
    return calls;
}

/** y[n] = gain × Σ h[k] × x[n - delay - k], in double. */
inline std::vector<double> directConvolution (const std::vector<float>& x, const std::vector<float>& h, int delay, double gain)
{
    std::vector<double> y (x.size());
    for (size_t n = 0; n < y.size(); ++n)
    {
        double sum = 0.0;
        const auto shifted = static_cast<int64_t> (n) - delay;
        for (int64_t k = 0; k < static_cast<int64_t> (h.size()) && k <= shifted; ++k)
            sum += static_cast<double> (h[static_cast<size_t> (k)]) * x[static_cast<size_t> (shifted - k)];
        y[n] = gain * sum;
    }
    return y;
}

/** A convolver in its own block with an owning engine factory, and partition sets in blocks of their own. */
class Rig
{
public:
    explicit Rig (Kind headEngines = Kind::ipp)
        : convolverBlock (Tandrel::PartitionedConvolver::requiredBytes (4096)),
          convolver (new (convolverBlock.get()) Tandrel::PartitionedConvolver (4096, factory.functionFor (headEngines)))
    {
    }
    ~Rig() { convolver->~PartitionedConvolver(); }

    /** A set of fftSize holding left/right (equal lengths) times gain, loaded in one call and finished. */
    Tandrel::ConvolutionPartitionSet* makeSet (const std::vector<float>& left, const std::vector<float>& right,
                                               float gain, int fftSize = 4096)
    {
        auto* set = emptySet (static_cast<int> (left.size()), gain, fftSize);
        IppEngine loader (std::countr_zero (static_cast<unsigned> (fftSize)));
        set->load (loader, left.data(), right.data(), static_cast<int> (left.size()));
        set->finish (loader);
        return set;
    }

    Tandrel::ConvolutionPartitionSet* emptySet (int length, float gain, int fftSize = 4096)
    {
        setBlocks.push_back (std::make_unique<CallerBlock> (Tandrel::ConvolutionPartitionSet::requiredBytes (fftSize, length)));
        return Tandrel::ConvolutionPartitionSet::init (setBlocks.back()->get(), fftSize, length, gain);
    }

    /** Runs both channels through the convolver in calls of the given sizes; false when a call failed. */
    bool run (std::vector<float>& left, std::vector<float>& right, const std::vector<int>& calls, float wet = 1.0f,
              float dry = 0.0f)
    {
        size_t at = 0;
        bool ok = true;
        for (int n : calls)
        {
            ok = convolver->process (engine, left.data() + at, right.data() + at, n, wet, dry, ramp.data()) && ok;
            at += static_cast<size_t> (n);
        }
        return ok;
    }

    Tandrel::FreqDomain::OwningEngineFactory factory;
    IppEngine engine { 12 };
    std::vector<float> ramp = std::vector<float> (64);
    CallerBlock convolverBlock;
    Tandrel::PartitionedConvolver* const convolver;
    std::vector<std::unique_ptr<CallerBlock>> setBlocks;
};
} // namespace convtest
