/*
 * Drives a partitioned convolver and its partition sets through the Rig and compares the output
 * with known answers. A test builds a set, attaches it, runs buffers in place through calls of
 * chosen sizes and then inspects what the buffers hold. Output from an attached set starts 2048
 * samples late, half of the 4096-point transform, and the head part fills that gap when it is
 * enabled. Gains, ramps and input history live in the convolver between calls, so the order of the
 * runs within a test matters. The last tests cover refused input and the memory layout.
 */
#include "ConvolutionRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <numeric>

namespace
{
using namespace convtest;
using Tandrel::ConvolutionPartitionSet;
using Tandrel::PartitionedConvolver;

// Root mean square, used to scale a tolerance to the loudness of the reference. y must not be
// empty, since the sum is divided by its size.
double rms (const std::vector<double>& y)
{
    double sum = 0.0;
    for (double v : y)
        sum += v * v;
    return std::sqrt (sum / static_cast<double> (y.size()));
}

// Largest absolute sample error, computed in double. The length comes from actual, so expected
// must be at least as long.
double maxDifference (const std::vector<float>& actual, const std::vector<double>& expected)
{
    double worst = 0.0;
    for (size_t i = 0; i < actual.size(); ++i)
        worst = std::max (worst, std::abs (actual[i] - expected[i]));
    return worst;
}

TEST (Convolution, PartitionCounts)
{
    // The count is not simply the length divided by 2048 and rounded up: 2048 samples get two
    // partitions, and 6144 samples, three times 2048, get four. An empty response still gets one.
    const struct { int length; int partitions; } cases[] = {
        { 0, 1 }, { 1, 1 }, { 2048, 2 }, { 2049, 2 }, { 4096, 2 }, { 6144, 4 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (ConvolutionPartitionSet::partitionCountFor (4096, c.length), c.partitions) << c.length;
}

TEST (Convolution, ImpulseGivesTheImpulseResponseTimesGainFromSample2048)
{
    Rig rig;
    const auto left = noise (5000, 1);
    const auto right = noise (5000, 2);
    rig.convolver->attach (rig.makeSet (left, right, 0.7f));

    // 12000 samples leave room for the delay and the 5000-sample response, which ends at 7048, and
    // then for a silent tail that must be zero.
    std::vector<float> l (12000), r (12000);
    l[0] = r[0] = 1.0f;
    // 500 does not divide 2048, so the first hop ends inside a call, 48 samples into the fifth
    // one.
    ASSERT_TRUE (rig.run (l, r, std::vector<int> (12000 / 500, 500)));

    for (size_t i = 0; i < l.size(); ++i)
    {
        // Sample 2048 must be 0.7 × left[0] and sample 7047 must be 0.7 × left[4999]; samples on
        // either side of that range must be silent.
        const bool inResponse = i >= 2048 && i < 2048 + left.size();
        const float expectedLeft = inResponse ? 0.7f * left[i - 2048] : 0.0f;
        const float expectedRight = inResponse ? 0.7f * right[i - 2048] : 0.0f;
        ASSERT_NEAR (l[i], expectedLeft, 1e-5) << i;
        ASSERT_NEAR (r[i], expectedRight, 1e-5) << i;
    }
}

// Noise through a long random impulse response in random call sizes equals a direct convolution in
// double delayed by 2048, and the same samples in one call give the same output.
TEST (Convolution, NoiseThroughALongImpulseResponseMatchesADirectConvolution)
{
    // Each channel has its own seed for response and input, so swapped or mixed channels would not
    // match their reference.
    const auto irLeft = noise (10000, 3, 0.1f);
    const auto irRight = noise (10000, 4, 0.1f);
    const auto inLeft = noise (16384, 5);
    const auto inRight = noise (16384, 6);
    const auto expectedLeft = directConvolution (inLeft, irLeft, 2048, 0.5);
    const auto expectedRight = directConvolution (inRight, irRight, 2048, 0.5);

    Rig pieces;
    pieces.convolver->attach (pieces.makeSet (irLeft, irRight, 0.5f));
    auto l = inLeft, r = inRight;
    // Calls of up to 3000 samples can be longer than a hop of 2048, so one call may have to finish
    // a hop and go on into the next.
    ASSERT_TRUE (pieces.run (l, r, randomCalls (16384, 3000, 7)));
    EXPECT_LE (maxDifference (l, expectedLeft), 1e-4 * rms (expectedLeft));
    EXPECT_LE (maxDifference (r, expectedRight), 1e-4 * rms (expectedRight));

    Rig whole;
    whole.convolver->attach (whole.makeSet (irLeft, irRight, 0.5f));
    auto wl = inLeft, wr = inRight;
    // A single call of 16384 samples spans exactly eight hops.
    ASSERT_TRUE (whole.run (wl, wr, { 16384 }));
    Rig tiny;
    tiny.convolver->attach (tiny.makeSet (irLeft, irRight, 0.5f));
    auto tl = inLeft, tr = inRight;
    // Calls of 1 to 7 samples are the other extreme: hundreds of calls pass before one hop is
    // full.
    ASSERT_TRUE (tiny.run (tl, tr, randomCalls (16384, 7, 8)));
    for (size_t i = 0; i < l.size(); ++i)
    {
        // The runs differ only in how the same stream is cut into calls, so they are held to a
        // fixed 1e-6 and not to a tolerance scaled by the signal.
        ASSERT_NEAR (wl[i], l[i], 1e-6) << i;
        ASSERT_NEAR (wr[i], r[i], 1e-6) << i;
        ASSERT_NEAR (tl[i], l[i], 1e-6) << i;
    }
}

// Head taps h[0 .. 2047] and a set holding h[2048 ..]: the whole convolution, without delay.
TEST (Convolution, HeadMakesTheWholeConvolutionWithoutDelay)
{
    for (const auto kind : { Kind::ipp, Kind::fallback })
    {
        const auto h = noise (7000, 9, 0.1f);
        // The set's output is 2048 samples late, so its first tap must be h[2048] to land where
        // that tap belongs. The other 4952 taps follow from there.
        const std::vector<float> tail (h.begin() + 2048, h.end());
        const auto input = noise (12000, 10);
        // Delay 0 here: the reference is the undivided response, with nothing held back for the
        // set's latency.
        const auto expected = directConvolution (input, h, 0, 1.0);

        Rig rig (kind);
        rig.convolver->setHeadImpulse (h.data(), h.data(), 2048);
        rig.convolver->setHeadEnabled (true);
        rig.convolver->attach (rig.makeSet (tail, tail, 1.0f));
        auto l = input, r = input;
        ASSERT_TRUE (rig.run (l, r, randomCalls (12000, 700, 11)));
        EXPECT_LE (maxDifference (l, expected), 1e-4 * rms (expected)) << (kind == Kind::ipp ? "fftw" : "juce");
        EXPECT_LE (maxDifference (r, expected), 1e-4 * rms (expected)) << (kind == Kind::ipp ? "fftw" : "juce");
    }
}

// Only the direct part's 128 taps: every output sample, also those whose window wraps around the end of
// the 2048-sample history, is the dot product of the taps with the 128 latest samples.
TEST (Convolution, HeadDirectPartAcrossTheHistoryWrap)
{
    // At output sample 2058, for example, the 128-tap window covers inputs 1931 to 2058 and so
    // crosses the wrap at 2048. 6000 samples pass the wrap twice.
    const auto taps = noise (128, 12);
    const auto input = noise (6000, 13);
    const auto expected = directConvolution (input, taps, 0, 1.0);

    Rig rig;
    rig.convolver->setHeadImpulse (taps.data(), taps.data(), 128);
    rig.convolver->setHeadEnabled (true);
    // Without an attached set process fails and clears the output, so a set with one zero tap is
    // attached. It adds nothing, which leaves the head alone to be measured.
    rig.convolver->attach (rig.makeSet ({ 0.0f }, { 0.0f }, 1.0f));
    auto l = input, r = input;
    ASSERT_TRUE (rig.run (l, r, randomCalls (6000, 333, 14)));
    for (size_t i = 0; i < l.size(); ++i)
        ASSERT_NEAR (l[i], expected[i], 1e-5) << i;
}

// The dry path with an all-zero response: the first gain change jumps, later ones ramp linearly over
// exactly 64 samples whatever the call sizes.
TEST (Convolution, GainChangesJumpFirstThenRampOver64Samples)
{
    // Each list adds up to 200. With calls of 10 the ramp ends inside the seventh call; with 1,
    // 63, 1, 135 it ends exactly at a call boundary.
    for (const auto& calls : { std::vector<int> { 200 }, std::vector<int> (20, 10), std::vector<int> { 1, 63, 1, 135 } })
    {
        // A fresh convolver for each list, because only its first gain change jumps.
        Rig rig;
        rig.convolver->attach (rig.makeSet ({ 0.0f }, { 0.0f }, 1.0f));
        std::vector<float> l (100, 1.0f), r (100, 1.0f);
        ASSERT_TRUE (rig.run (l, r, { 100 }, 1.0f, 2.0f));
        for (float v : l)
            ASSERT_EQ (v, 2.0f);

        // The run overwrote the buffers with its output, so the input of ones has to be restored
        // before the next one.
        l.assign (200, 1.0f);
        r.assign (200, 1.0f);
        ASSERT_TRUE (rig.run (l, r, calls, 1.0f, 1.0f));
        for (size_t i = 0; i < l.size(); ++i)
        {
            // The ramp starts at the old gain: sample 0 is still 2.0, sample 32 is 1.5, sample 63
            // is 1.015625, and sample 64 is the first at the new gain.
            const float expected = i < 64 ? 2.0f - static_cast<float> (i) / 64.0f : 1.0f;
            ASSERT_NEAR (l[i], expected, 1e-6) << calls.size() << " calls, sample " << i;
            ASSERT_NEAR (r[i], expected, 1e-6) << calls.size() << " calls, sample " << i;
        }
    }
}

// The wet path: a unit impulse response turns constant input into constant wet output from sample 2048.
TEST (Convolution, WetGainRampsAndTinyGainsSilenceTheirPath)
{
    Rig rig;
    rig.convolver->attach (rig.makeSet ({ 1.0f }, { 1.0f }, 1.0f));
    std::vector<float> l (3000, 1.0f), r (3000, 1.0f);
    // With the default gains, wet 1 and dry 0, the output shows the wet path alone. From here on
    // each run feeds ones, which keeps the wet signal at a constant 1 across the calls.
    ASSERT_TRUE (rig.run (l, r, { 3000 }));
    EXPECT_EQ (l[2047], 0.0f);
    EXPECT_NEAR (l[2048], 1.0f, 1e-6);

    // The first change jumps, the next ramps the wet gain from 0.5 to 0.25.
    std::vector<float> ones (200, 1.0f);
    l = r = ones;
    // Only the first 100 of the 200 samples are processed. The very first one already has the new
    // gain.
    ASSERT_TRUE (rig.run (l, r, { 100 }, 0.5f, 0.0f));
    EXPECT_NEAR (l[0], 0.5f, 1e-6);
    l = r = ones;
    // The 64-sample ramp ends four samples into the third call, so its position has to carry over
    // between calls. Sample 32 is expected at 0.375.
    ASSERT_TRUE (rig.run (l, r, { 30, 30, 30, 110 }, 0.25f, 0.0f));
    for (size_t i = 0; i < l.size(); ++i)
        ASSERT_NEAR (l[i], i < 64 ? 0.5f - 0.25f * static_cast<float> (i) / 64.0f : 0.25f, 1e-6) << i;

    // Wet and dry signals are both 1 here, so the expected value is the sum of the gains that
    // count: 1 + 1 gives 2. The negative wet gain checks that magnitude decides, not sign.
    const struct { const char* name; float wet; float dry; float expected; } cases[] = {
        { "tiny wet gain", 5e-10f, 1.0f, 1.0f },
        { "tiny dry gain", 1.0f, 5e-10f, 1.0f },
        { "both tiny", -5e-10f, 5e-10f, 0.0f },
        { "both unity", 1.0f, 1.0f, 2.0f },
    };
    for (const auto& c : cases)
    {
        // Each case runs twice. The first run absorbs the ramp from the previous case's gains; the
        // second has settled gains and is the one compared.
        l = r = ones;
        ASSERT_TRUE (rig.run (l, r, { 200 }, c.wet, c.dry));
        l = r = ones;
        ASSERT_TRUE (rig.run (l, r, { 200 }, c.wet, c.dry));
        for (float v : l)
            ASSERT_NEAR (v, c.expected, 1e-6) << c.name;
    }

    // Separate dry arrays at unity dry gain are copied into the output.
    std::vector<float> dry (200, 3.0f);
    l = r = ones;
    // The dry samples come from their own arrays, not from l and r. The first of the two calls
    // lets the wet gain ramp down from 1, so that the second can be compared exactly.
    ASSERT_TRUE (rig.convolver->process (rig.engine, l.data(), r.data(), 200, 1e-10f, 1.0f, rig.ramp.data(), dry.data(), dry.data()));
    ASSERT_TRUE (rig.convolver->process (rig.engine, l.data(), r.data(), 200, 1e-10f, 1.0f, rig.ramp.data(), dry.data(), dry.data()));
    for (float v : l)
        ASSERT_EQ (v, 3.0f);
}

// A null channel appends zeros to both channels, and finish pads the partition being filled.
TEST (Convolution, NullChannelLoadsZerosAndFinishPads)
{
    Rig rig;
    auto* set = rig.emptySet (6144, 2.0f);
    ASSERT_EQ (set->getPartitionCount(), 4);
    const auto samples = noise (1000, 15);
    IppEngine loader (12);
    // 3000 is one partition of 2048 plus 952 samples of the next, so one counts as loaded. samples
    // holds only 1000 values, so this call relies on the left array not being read while the right
    // one is null.
    set->load (loader, samples.data(), nullptr, 3000);
    EXPECT_EQ (set->getLoadedCount(), 1);
    // The total is now 4000, still 96 short of a second full partition.
    set->load (loader, samples.data(), samples.data(), 1000);
    EXPECT_EQ (set->getLoadedCount(), 1);
    // Besides padding the started partition, this brings the unstarted ones into the loaded count,
    // from 1 to 4.
    set->finish (loader);
    EXPECT_EQ (set->getLoadedCount(), 4);

    rig.convolver->attach (set);
    std::vector<float> l (12000), r (12000);
    l[0] = r[0] = 1.0f;
    ASSERT_TRUE (rig.run (l, r, { 12000 }));
    for (size_t i = 0; i < l.size(); ++i)
    {
        // The 3000 zeros shift the response on top of the delay: samples[0] shows at 5048 and
        // samples[999] at 6047, both times the gain of 2.
        const bool loaded = i >= 2048 + 3000 && i < 2048 + 4000;
        const float expected = loaded ? 2.0f * samples[i - 2048 - 3000] : 0.0f;
        ASSERT_NEAR (l[i], expected, 1e-5) << i;
        ASSERT_NEAR (r[i], expected, 1e-5) << i;
    }
}

TEST (Convolution, BadInputFailsAsDocumented)
{
    // Sevens differ from the zeros of a failed call, which tells cleared buffers from untouched
    // ones.
    const auto sevens = std::vector<float> (5000, 7.0f);
    struct Case
    {
        const char* name;
        std::function<bool (Rig&, std::vector<float>& l, std::vector<float>& r)> run;
        bool result;
        size_t untouched; // samples left as they were at the start; the rest must be zero
    };
    const Case cases[] = {
        { "count 0", [] (Rig& rig, auto& l, auto& r) {
              rig.convolver->attach (rig.makeSet ({ 1.0f }, { 1.0f }, 1.0f));
              return rig.convolver->process (rig.engine, l.data(), r.data(), 0, 1.0f, 0.0f, rig.ramp.data());
          }, true, 5000 },
        { "no set", [] (Rig& rig, auto& l, auto& r) { return rig.run (l, r, { 5000 }); }, false, 0 },
        { "set detached", [] (Rig& rig, auto& l, auto& r) {
              rig.convolver->attach (rig.makeSet ({ 1.0f }, { 1.0f }, 1.0f));
              // Attaching null takes the valid set away again, so the run ends like the one that
              // never had a set.
              rig.convolver->attach (nullptr);
              return rig.run (l, r, { 5000 });
          }, false, 0 },
        { "nothing loaded", [] (Rig& rig, auto& l, auto& r) {
              rig.convolver->attach (rig.emptySet (8192, 1.0f));
              return rig.run (l, r, { 5000 });
          }, false, 0 },
        { "engine of another size", [] (Rig& rig, auto& l, auto& r) {
              rig.convolver->attach (rig.makeSet ({ 1.0f }, { 1.0f }, 1.0f));
              // Order 11 is a transform of 2048 points, while the convolver and the set use 4096.
              IppEngine other (11);
              return rig.convolver->process (other, l.data(), r.data(), 5000, 1.0f, 0.0f, rig.ramp.data());
          }, false, 0 },
        { "set of another size", [] (Rig& rig, auto& l, auto& r) {
              // Attaching a set of the wrong size reports nothing; the failure shows in the result
              // of process.
              rig.convolver->attach (rig.makeSet ({ 1.0f }, { 1.0f }, 1.0f, 2048));
              return rig.run (l, r, { 5000 });
          }, false, 0 },
    };
    for (const auto& c : cases)
    {
        Rig rig;
        auto l = sevens, r = sevens;
        EXPECT_EQ (c.run (rig, l, r), c.result) << c.name;
        for (size_t i = 0; i < l.size(); ++i)
        {
            ASSERT_EQ (l[i], i < c.untouched ? 7.0f : 0.0f) << c.name << " " << i;
            ASSERT_EQ (r[i], i < c.untouched ? 7.0f : 0.0f) << c.name << " " << i;
        }
    }

    // A half-loaded set: the first hops run, then a product needs partition 2, and the rest of the call is
    // silent.
    {
        Rig rig;
        auto* set = rig.emptySet (8192, 1.0f);
        const auto half = noise (4096, 16);
        IppEngine loader (12);
        set->load (loader, half.data(), half.data(), 4096);
        ASSERT_EQ (set->getLoadedCount(), 2);
        rig.convolver->attach (set);
        auto l = noise (20000, 17), r = l;
        // The result is false although the start of the output is valid: a failure midway does not
        // take back the hops already produced.
        EXPECT_FALSE (rig.run (l, r, { 20000 }));
        EXPECT_NE (l[4000], 0.0f);
        // The second hop's products need partition 2 at its end, so everything after sample 4095 is silent.
        const auto trailingZeros = std::find_if (l.rbegin(), l.rend(), [] (float v) { return v != 0.0f; }) - l.rbegin();
        // Counting from the end, exactly 15904 zeros also proves that sample 4095, the last of the
        // second hop, is not silent.
        EXPECT_EQ (trailingZeros, 20000 - 4096);
    }
}

TEST (Convolution, BadSizesAreRefusedBeforeTheBlockIsTouched)
{
    // The fill byte makes a write by a refused call visible, as long as it stores another value.
    std::vector<unsigned char> block (1 << 20, 0xAB);
    const auto untouched = [&] { return std::all_of (block.begin(), block.end(), [] (unsigned char b) { return b == 0xAB; }); };

    // 3000 is not a power of two. 16 is one but too small, whereas 32 is accepted in
    // AreasEndWithinRequiredBytes.
    EXPECT_THROW (ConvolutionPartitionSet::init (block.data(), 3000, 100, 1.0f), std::invalid_argument);
    EXPECT_THROW (ConvolutionPartitionSet::init (block.data(), 16, 100, 1.0f), std::invalid_argument);
    EXPECT_THROW (ConvolutionPartitionSet::requiredBytes (3000, 100), std::invalid_argument);
    Tandrel::FreqDomain::OwningEngineFactory factory;
    // The convolver refuses 2048 although partition sets of that size exist. When a constructor
    // throws in placement new there is no object to destroy, and the block stays with the caller.
    EXPECT_THROW (new (block.data()) PartitionedConvolver (2048, factory.functionFor (Kind::ipp)), std::invalid_argument);
    EXPECT_THROW (PartitionedConvolver::requiredBytes (2048), std::invalid_argument);
    EXPECT_TRUE (untouched());

    std::vector<unsigned char> convolverBlock (static_cast<size_t> (PartitionedConvolver::requiredBytes (4096)));
    // The size is valid here, so construction gets as far as calling the empty factory function,
    // which throws.
    EXPECT_THROW (new (convolverBlock.data()) PartitionedConvolver (4096, Tandrel::FFTEngineFactory()), std::bad_function_call);

    Rig rig;
    auto* set = rig.emptySet (5000, 1.0f);
    IppEngine wrong (11);
    const auto samples = noise (5000, 18);
    EXPECT_THROW (set->load (wrong, samples.data(), samples.data(), 5000), std::invalid_argument);
    // The engine is checked before anything is stored, so the count stays at 0.
    EXPECT_EQ (set->getLoadedCount(), 0);
}

TEST (Convolution, AreasEndWithinRequiredBytes)
{
    // The lengths sit on both sides of the half-transform boundary, with 3 × fftSize + 5 for a
    // longer set that does not end on one.
    for (int fftSize : { 32, 256, 4096, 65536 })
        for (int length : { 0, 1, fftSize / 2, fftSize / 2 + 1, 3 * fftSize + 5 })
        {
            CallerBlock block (ConvolutionPartitionSet::requiredBytes (fftSize, length));
            const auto* set = ConvolutionPartitionSet::init (block.get(), fftSize, length, 1.0f);
            EXPECT_TRUE (block.holds (set->endOfArrays())) << fftSize << " " << length;
        }

    Rig rig;
    EXPECT_TRUE (rig.convolverBlock.holds (rig.convolver->endOfAreas()));
    // The convolver has two heads, one per channel, and four engines for each give eight.
    EXPECT_EQ (rig.factory.engineCount(), 8u) << "four stages per head";
}
} // namespace
