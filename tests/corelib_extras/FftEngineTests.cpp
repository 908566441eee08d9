/*
 * Checks two FFT engines behind one base interface against a slow DFT in double, against known
 * spectra and against each other, then checks the helpers that interleave real and imaginary
 * parts. Tests loop over a table of engine factories, so both engines meet the same expectations.
 * A spectrum of N floats is split: real parts at 0 to N/2 and imaginary parts from N/2 + 1 up. The
 * forward transform is unscaled and the inverse restores the signal, so the inverse carries the
 * 1/N.
 */
#include <CoreLib/extras/fft/FallbackFFTEngineImpl.h>
#include <CoreLib/extras/fft/IPPFFTEngineImpl.h>
#include <CoreLib/extras/fft/Interleave.h>

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

namespace
{
using IppEngine = Tandrel::FreqDomain::IPP::FFTEngineImpl;
using FallbackEngine = Tandrel::FreqDomain::Fallback::FFTEngineImpl;

// Pairs a label for failure messages with a factory, so a test can build either engine at a given
// order through the base class.
struct EngineKind
{
    const char* name;
    std::function<std::unique_ptr<FFTEngineBase> (int order)> make;
};

// The order is used later: MatchADftInDoubleAtEveryOrder compares spectra[0] with spectra[1],
// which holds only while there are two entries.
const EngineKind engineKinds[] = {
    { "fftw", [] (int order) { return std::make_unique<IppEngine> (order); } },
    { "juce", [] (int order) { return std::make_unique<FallbackEngine> (order); } },
};

// Seeded, so that both engines, and repeated runs of a test, get the same signal.
std::vector<float> noise (int n, unsigned seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
    std::vector<float> x (static_cast<size_t> (n));
    for (auto& v : x)
        v = uniform (random);
    return x;
}

// sqrt (Σ (a - b)²) / sqrt (Σ b²)
double relativeRms (const std::vector<double>& a, const std::vector<double>& b)
{
    // An error relative to the reference's size, so one limit fits transforms of different
    // lengths. b must contain a nonzero value and be at least as long as a.
    double error = 0.0, reference = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
    {
        error += (a[i] - b[i]) * (a[i] - b[i]);
        reference += b[i] * b[i];
    }
    return std::sqrt (error / reference);
}

// Widens to double first, so that summing up to 65536 squares adds no float rounding of its own to
// the measured error.
double relativeRms (const std::vector<float>& a, const std::vector<float>& b)
{
    return relativeRms (std::vector<double> (a.begin(), a.end()), std::vector<double> (b.begin(), b.end()));
}

// The DFT bins of x in double, as (real, imaginary) pairs.
std::complex<double> dftBin (const std::vector<float>& x, int k, const std::vector<double>& cosines,
                             const std::vector<double>& sines)
{
    const auto n = static_cast<int64_t> (x.size());
    std::complex<double> sum;
    for (int64_t t = 0; t < n; ++t)
    {
        // The tables hold one full turn in n steps, so the angle index is reduced modulo n. With n
        // = 32, k = 5 and t = 10 the product 50 becomes entry 18. Looking angles up avoids a
        // cosine and a sine per sample.
        const auto m = static_cast<size_t> ((k * t) % n);
        // The minus sign gives the forward direction, exp(-2πikt/n), which the engines must share;
        // the opposite sign would flip the imaginary parts.
        sum += static_cast<double> (x[static_cast<size_t> (t)]) * std::complex<double> (cosines[m], -sines[m]);
    }
    return sum;
}

TEST (FftEngines, OrderIsClampedAsAnUnsignedNumber)
{
    // Orders are held between 5 and 16. Read as unsigned, -1 is a huge number, so it ends at the
    // upper limit and not at the lower.
    const struct { int order; int size; } cases[] = {
        { 0, 32 }, { 4, 32 }, { 5, 32 }, { 16, 65536 }, { 17, 65536 }, { -1, 65536 },
    };
    for (const auto& kind : engineKinds)
        for (const auto& c : cases)
            EXPECT_EQ (kind.make (c.order)->size, c.size) << kind.name << " order " << c.order;

    // The derived sizes must follow the clamped order and not the argument: half, quarter and
    // eighth of 65536.
    const IppEngine engine (-1);
    EXPECT_EQ (engine.order, 16);
    EXPECT_EQ (engine.half, 32768);
    EXPECT_EQ (engine.quarter, 16384);
    EXPECT_EQ (engine.eighth, 8192);
}

// Every order: the split spectrum against a DFT in double, the round trip, and the two engines against
// each other.
TEST (FftEngines, MatchADftInDoubleAtEveryOrder)
{
    for (int order = 5; order <= 16; ++order)
    {
        const int n = 1 << order;
        const int half = n / 2;
        const auto x = noise (n, static_cast<unsigned> (order));

        std::vector<double> cosines (static_cast<size_t> (n)), sines (static_cast<size_t> (n));
        for (int m = 0; m < n; ++m)
        {
            cosines[static_cast<size_t> (m)] = std::cos (2.0 * std::numbers::pi * m / n);
            sines[static_cast<size_t> (m)] = std::sin (2.0 * std::numbers::pi * m / n);
        }
        // All bins up to N = 4096, 64 bins spread over the range above (DC and Nyquist always).
        std::vector<int> bins;
        // A direct DFT costs n multiplications per bin, so long transforms are sampled. At N =
        // 65536, half is 32768 and the step is 512, which gives 65 bins including both ends.
        const int step = n <= 4096 ? 1 : half / 64;
        for (int k = 0; k <= half; k += step)
            bins.push_back (k == 0 || k == half ? k : k + (k * 7919) % step);
        if (bins.back() != half)
            bins.push_back (half);

        std::vector<double> expected;
        for (int k : bins)
        {
            const auto bin = dftBin (x, k, cosines, sines);
            expected.push_back (bin.real());
            // For a real signal the imaginary parts of DC and Nyquist are zero, and the split
            // layout has no place for them, so they are left out on both sides of the comparison.
            if (k != 0 && k != half)
                expected.push_back (bin.imag());
        }

        std::vector<std::vector<float>> spectra;
        for (const auto& kind : engineKinds)
        {
            auto engine = kind.make (order);
            std::vector<float> spectrum (static_cast<size_t> (n)), back (static_cast<size_t> (n));
            std::vector<float> scratch (static_cast<size_t> (n));
            engine->forwardTransform (spectrum.data(), x.data(), scratch.data());

            std::vector<double> actual;
            for (int k : bins)
            {
                // Must push values in the same order as the loop that filled expected. Position
                // half holds the real Nyquist value, which is why imaginary parts start at half +
                // 1.
                actual.push_back (spectrum[static_cast<size_t> (k)]);
                if (k != 0 && k != half)
                    actual.push_back (spectrum[static_cast<size_t> (half + k)]);
            }
            EXPECT_LE (relativeRms (actual, expected), 1e-5) << kind.name << " N = " << n;

            engine->inverseTransform (spectrum.data(), back.data(), scratch.data());
            // No scaling happens between the two transforms, so this also checks that the inverse
            // divides by N.
            EXPECT_LE (relativeRms (back, x), 1e-6) << kind.name << " round trip, N = " << n;
            // Stored after the inverse has run, so the comparison below also depends on the
            // inverse leaving its input array unchanged.
            spectra.push_back (spectrum);
        }
        // Covers all N positions, also the bins that the DFT skipped for long transforms.
        EXPECT_LE (relativeRms (spectra[0], spectra[1]), 1e-5) << "engines disagree at N = " << n;
    }
}

TEST (FftEngines, ImpulseConstantAndAlternatingSignals)
{
    for (const auto& kind : engineKinds)
        for (int order = 5; order <= 16; ++order)
        {
            auto engine = kind.make (order);
            const int n = engine->size;
            const int half = n / 2;
            std::vector<float> impulse (static_cast<size_t> (n)), constant (static_cast<size_t> (n), 1.0f),
                alternating (static_cast<size_t> (n));
            impulse[0] = 1.0f;
            for (int i = 0; i < n; ++i)
                alternating[static_cast<size_t> (i)] = i % 2 == 0 ? 1.0f : -1.0f;

            // An impulse has real part 1 in bins 0 to half and no imaginary part. A constant puts
            // its sum n into DC, and the alternating signal puts n into Nyquist, at position half.
            const struct { const char* name; const std::vector<float>& signal; std::function<float (int)> expected; } signals[] = {
                { "impulse", impulse, [half] (int i) { return i <= half ? 1.0f : 0.0f; } },
                { "constant", constant, [n] (int i) { return i == 0 ? static_cast<float> (n) : 0.0f; } },
                { "alternating", alternating, [n, half] (int i) { return i == half ? static_cast<float> (n) : 0.0f; } },
            };
            for (const auto& s : signals)
            {
                // The fill of 99 exposes a position that the transform never wrote, which zeros
                // would hide where 0 is expected.
                std::vector<float> spectrum (static_cast<size_t> (n), 99.0f);
                engine->forwardTransform (spectrum.data(), s.signal.data(), nullptr);
                for (int i = 0; i < n; ++i)
                    ASSERT_NEAR (spectrum[static_cast<size_t> (i)], s.expected (i), 2e-6 * n)
                        << kind.name << " " << s.name << " N = " << n << " position " << i;
            }
        }
}

// In-place use, arrays one float off the planned alignment, and a null scratch give the same numbers.
TEST (FftEngines, InPlaceAndMisalignedArraysGiveTheSameResult)
{
    // Small, medium and the largest sizes, with odd and even orders among them.
    for (const auto& kind : engineKinds)
        for (int order : { 5, 6, 10, 13, 16 })
        {
            auto engine = kind.make (order);
            const auto n = static_cast<size_t> (engine->size);
            const auto x = noise (engine->size, 7);
            std::vector<float> scratch (n);

            std::vector<float> spectrum (n), signal (n);
            // The reference results: separate arrays and a caller's scratch. The variants below
            // must equal them exactly, without a tolerance.
            engine->forwardTransform (spectrum.data(), x.data(), scratch.data());
            engine->inverseTransform (spectrum.data(), signal.data(), scratch.data());

            std::vector<float> inPlace = x;
            // Input and output are the same array, so the signal is gone after this call and
            // inPlace is the spectrum that the inverse then reads.
            engine->forwardTransform (inPlace.data(), inPlace.data(), nullptr);
            EXPECT_EQ (inPlace, spectrum) << kind.name << " forward in place, N = " << n;
            engine->inverseTransform (inPlace.data(), inPlace.data(), nullptr);
            EXPECT_EQ (inPlace, signal) << kind.name << " inverse in place, N = " << n;

            // One spare float, so that starting at index 1 moves the arrays 4 bytes while n values
            // still fit.
            std::vector<float> shiftedIn (n + 1), shiftedOut (n + 1);
            std::copy (x.begin(), x.end(), shiftedIn.begin() + 1);
            engine->forwardTransform (shiftedOut.data() + 1, shiftedIn.data() + 1, nullptr);
            EXPECT_TRUE (std::equal (spectrum.begin(), spectrum.end(), shiftedOut.begin() + 1)) << kind.name << " N = " << n;
            // Writes back over shiftedIn, so the values compared next come from the inverse and
            // not from the copy of x.
            engine->inverseTransform (shiftedOut.data() + 1, shiftedIn.data() + 1, nullptr);
            EXPECT_TRUE (std::equal (signal.begin(), signal.end(), shiftedIn.begin() + 1)) << kind.name << " N = " << n;
        }
}

TEST (FftEngines, InterleaveHelpers)
{
    using namespace Tandrel::FreqDomain;
    // A negative count must act like 0. The arrays have nine elements, so even at count 8 one
    // element lies past the end and reveals an overrun.
    for (int count : { -1, 0, 5, 8 })
    {
        const int n = std::max (count, 0);
        std::vector<float> re (9), im (9), pairs (18, -7.0f);
        for (int i = 0; i < 9; ++i)
        {
            // Real parts are positive and imaginary parts negative, so a swap of the two shows at
            // once.
            re[static_cast<size_t> (i)] = static_cast<float> (i + 1);
            im[static_cast<size_t> (i)] = static_cast<float> (-(i + 1));
        }

        interleave (re.data(), im.data(), pairs.data(), count);
        for (int i = 0; i < 9; ++i)
        {
            // With count 5, pairs 0 to 4 are written and positions 10 to 17 keep the -7 fill.
            EXPECT_EQ (pairs[static_cast<size_t> (2 * i)], i < n ? re[static_cast<size_t> (i)] : -7.0f) << count << " " << i;
            EXPECT_EQ (pairs[static_cast<size_t> (2 * i + 1)], i < n ? im[static_cast<size_t> (i)] : -7.0f) << count << " " << i;
        }

        std::vector<float> re2 (9, 5.0f), im2 (9, 5.0f);
        deinterleave (pairs.data(), re2.data(), im2.data(), count);
        for (int i = 0; i < 9; ++i)
        {
            EXPECT_EQ (re2[static_cast<size_t> (i)], i < n ? re[static_cast<size_t> (i)] : 5.0f) << count << " " << i;
            EXPECT_EQ (im2[static_cast<size_t> (i)], i < n ? im[static_cast<size_t> (i)] : 5.0f) << count << " " << i;
        }

        std::vector<std::complex<float>> complexPairs (9, { -7.0f, -7.0f });
        // This overload gets an unsigned count, so the clamped n is passed; -1 would turn into an
        // enormous number.
        interleave (re.data(), im.data(), complexPairs.data(), static_cast<size_t> (n));
        std::vector<float> re3 (9, 5.0f), im3 (9, 5.0f);
        deinterleave (complexPairs.data(), re3.data(), im3.data(), static_cast<size_t> (n));
        for (int i = 0; i < 9; ++i)
        {
            const auto expected = i < n ? std::complex<float> (re[static_cast<size_t> (i)], im[static_cast<size_t> (i)])
                                        : std::complex<float> (-7.0f, -7.0f);
            EXPECT_EQ (complexPairs[static_cast<size_t> (i)], expected) << count << " " << i;
            EXPECT_EQ (re3[static_cast<size_t> (i)], i < n ? re[static_cast<size_t> (i)] : 5.0f) << count << " " << i;
        }
    }
}
} // namespace
