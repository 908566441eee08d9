// Speed of the FFT engines against FFTW's own plans, and of the partitioned convolution against a direct
// FFT convolution of the whole impulse response. tools/bench_dsp.sh runs it and judges the figures.
#include <CoreLib/extras/convolution/PartitionedConvolver.h>
#include <CoreLib/extras/fft/FallbackFFTEngineImpl.h>
#include <CoreLib/extras/fft/FftwPlans.h>
#include <CoreLib/extras/fft/IPPFFTEngineImpl.h>
#include <CoreLib/extras/fft/OwningEngineFactory.h>

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <bit>
#include <ctime>
#include <memory>
#include <random>
#include <vector>

namespace
{
using Tandrel::FreqDomain::AlignedFloats;

AlignedFloats noise (size_t n, unsigned seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
    AlignedFloats x (n);
    for (size_t i = 0; i < n; ++i)
        x[i] = uniform (random);
    return x;
}

int orderOf (int64_t n) { return std::countr_zero (static_cast<uint64_t> (n)); }

// A forward-plus-inverse pair of each engine on the same input.
template <typename Engine>
void engineRoundTrip (benchmark::State& state)
{
    Engine engine (orderOf (state.range (0)));
    const auto n = static_cast<size_t> (engine.size);
    const auto input = noise (n, 1);
    AlignedFloats spectrum (n), output (n), scratch (n);
    for (auto _ : state)
    {
        engine.forwardTransform (spectrum.get(), input.get(), scratch.get());
        engine.inverseTransform (spectrum.get(), output.get(), scratch.get());
        benchmark::DoNotOptimize (output.get());
        benchmark::ClobberMemory();
    }
}

// FFTW's own single-precision r2c and c2r plans of the size: out of place, aligned, measured, no reordering
// or scaling.
void fftwReference (benchmark::State& state)
{
    const auto n = static_cast<int> (state.range (0));
    const auto input = noise (static_cast<size_t> (n), 1);
    AlignedFloats bins (static_cast<size_t> (n) + 2), output (static_cast<size_t> (n));
    fftwf_plan forward, inverse;
    {
        const std::lock_guard<std::mutex> guard (Tandrel::FreqDomain::fftwPlannerLock());
        auto* complexBins = reinterpret_cast<fftwf_complex*> (bins.get());
        forward = fftwf_plan_dft_r2c_1d (n, const_cast<float*> (input.get()), complexBins, FFTW_MEASURE);
        inverse = fftwf_plan_dft_c2r_1d (n, complexBins, output.get(), FFTW_MEASURE);
    }
    // Planning with FFTW_MEASURE overwrote the input.
    const auto fresh = noise (static_cast<size_t> (n), 1);
    std::copy (fresh.get(), fresh.get() + n, const_cast<float*> (input.get()));
    for (auto _ : state)
    {
        fftwf_execute (forward);
        fftwf_execute (inverse);
        benchmark::DoNotOptimize (output.get());
        benchmark::ClobberMemory();
    }
    fftwf_destroy_plan (forward);
    fftwf_destroy_plan (inverse);
}

// The calling thread's CPU time in microseconds: the work of a call, without the time the thread waited
// for a core on a busy machine.
double threadMicroseconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return 1e6 * static_cast<double> (t.tv_sec) + 1e-3 * static_cast<double> (t.tv_nsec);
}
constexpr int sampleRate = 48000;
constexpr int block = 128;
constexpr int seconds = 6;

void reportCalls (benchmark::State& state, const std::vector<double>& microseconds)
{
    double sum = 0.0, worst = 0.0;
    for (double t : microseconds)
    {
        sum += t;
        worst = std::max (worst, t);
    }
    state.counters["mean_us"] = sum / static_cast<double> (microseconds.size());
    state.counters["worst_us"] = worst;
    state.counters["budget_us"] = 1e6 * block / sampleRate / 4.0;
}

// Stereo, 48 kHz, 128-sample calls through a set holding `range (0)` seconds of impulse response.
void partitionedConvolution (benchmark::State& state)
{
    const int irLength = static_cast<int> (state.range (0)) * sampleRate;
    const bool head = state.range (1) != 0;
    Tandrel::FreqDomain::OwningEngineFactory factory;
    Tandrel::FreqDomain::IPP::FFTEngineImpl engine (12);

    std::vector<char> setBlock (static_cast<size_t> (Tandrel::ConvolutionPartitionSet::requiredBytes (4096, irLength)));
    auto* set = Tandrel::ConvolutionPartitionSet::init (setBlock.data(), 4096, irLength, 0.5f);
    const auto ir = noise (static_cast<size_t> (irLength), 2);
    set->load (engine, ir.get(), ir.get(), irLength);
    set->finish (engine);

    std::vector<char> convolverBlock (static_cast<size_t> (Tandrel::PartitionedConvolver::requiredBytes (4096)));
    auto* convolver = new (convolverBlock.data()) Tandrel::PartitionedConvolver (4096, factory.functionFor (
                                                                                    Tandrel::FreqDomain::OwningEngineFactory::Kind::ipp));
    convolver->setHeadImpulse (ir.get(), ir.get(), 2048);
    convolver->setHeadEnabled (head);
    convolver->attach (set);

    const auto input = noise (static_cast<size_t> (seconds * sampleRate), 3);
    std::vector<float> left (block), right (block), ramp (64);
    std::vector<double> calls;
    for (auto _ : state)
    {
        calls.clear();
        for (int at = 0; at + block <= seconds * sampleRate; at += block)
        {
            std::copy_n (input.get() + at, block, left.data());
            std::copy_n (input.get() + at, block, right.data());
            const double start = threadMicroseconds();
            convolver->process (engine, left.data(), right.data(), block, 1.0f, 0.0f, ramp.data());
            calls.push_back (threadMicroseconds() - start);
            benchmark::DoNotOptimize (left.data());
        }
    }
    reportCalls (state, calls);
    convolver->~PartitionedConvolver();
}

// Overlap-save with one partition holding the whole impulse response: FFT size the next power of two at
// or above twice its length, hop half of that, fed the same 128-sample calls.
void directFftConvolution (benchmark::State& state)
{
    const int irLength = static_cast<int> (state.range (0)) * sampleRate;
    const int size = static_cast<int> (std::bit_ceil (static_cast<unsigned> (2 * irLength)));
    const int hop = size / 2;
    const auto ir = noise (static_cast<size_t> (irLength), 2);

    AlignedFloats window[2] = { AlignedFloats (static_cast<size_t> (size)), AlignedFloats (static_cast<size_t> (size)) };
    AlignedFloats output[2] = { AlignedFloats (static_cast<size_t> (size)), AlignedFloats (static_cast<size_t> (size)) };
    AlignedFloats irBins (static_cast<size_t> (size) + 2), bins (static_cast<size_t> (size) + 2), padded (static_cast<size_t> (size));
    auto* complexBins = reinterpret_cast<fftwf_complex*> (bins.get());
    fftwf_plan forward, inverse, irForward;
    {
        const std::lock_guard<std::mutex> guard (Tandrel::FreqDomain::fftwPlannerLock());
        // Measuring plans of a million points takes minutes; the estimate shows the cost well enough.
        forward = fftwf_plan_dft_r2c_1d (size, window[0].get(), complexBins, FFTW_ESTIMATE);
        inverse = fftwf_plan_dft_c2r_1d (size, complexBins, output[0].get(), FFTW_ESTIMATE);
        irForward = fftwf_plan_dft_r2c_1d (size, padded.get(), reinterpret_cast<fftwf_complex*> (irBins.get()), FFTW_ESTIMATE);
    }
    std::copy_n (ir.get(), irLength, padded.get());
    fftwf_execute (irForward);

    // Long enough for two hops.
    const int samples = std::max (seconds * sampleRate, 2 * hop + block);
    const auto input = noise (static_cast<size_t> (samples), 3);
    std::vector<float> left (block), right (block);
    std::vector<double> calls;
    for (auto _ : state)
    {
        calls.clear();
        int filled = 0;
        for (int at = 0; at + block <= samples; at += block)
        {
            std::copy_n (input.get() + at, block, left.data());
            std::copy_n (input.get() + at, block, right.data());
            const double start = threadMicroseconds();
            float* io[2] = { left.data(), right.data() };
            for (int c = 0; c < 2; ++c)
            {
                // The window keeps the last `size` samples; a hop's output is played with a hop's latency.
                std::copy_n (io[c], block, window[c].get() + hop + filled);
                std::copy_n (output[c].get() + hop + filled, block, io[c]);
            }
            filled += block;
            if (filled == hop)
            {
                filled = 0;
                for (int c = 0; c < 2; ++c)
                {
                    fftwf_execute_dft_r2c (forward, window[c].get(), complexBins);
                    for (int k = 0; k <= hop; ++k)
                    {
                        const float re = bins[2 * k] * irBins[2 * k] - bins[2 * k + 1] * irBins[2 * k + 1];
                        const float im = bins[2 * k] * irBins[2 * k + 1] + bins[2 * k + 1] * irBins[2 * k];
                        bins[2 * k] = re / static_cast<float> (size);
                        bins[2 * k + 1] = im / static_cast<float> (size);
                    }
                    fftwf_execute_dft_c2r (inverse, complexBins, output[c].get());
                    std::copy_n (window[c].get() + hop, hop, window[c].get());
                }
            }
            calls.push_back (threadMicroseconds() - start);
            benchmark::DoNotOptimize (left.data());
        }
    }
    reportCalls (state, calls);
    fftwf_destroy_plan (forward);
    fftwf_destroy_plan (inverse);
    fftwf_destroy_plan (irForward);
}
} // namespace

BENCHMARK_TEMPLATE (engineRoundTrip, Tandrel::FreqDomain::IPP::FFTEngineImpl)->Name ("fft/kit")->RangeMultiplier (2)->Range (32, 65536);
BENCHMARK (fftwReference)->Name ("fft/fftw")->RangeMultiplier (2)->Range (32, 65536);
BENCHMARK_TEMPLATE (engineRoundTrip, Tandrel::FreqDomain::Fallback::FFTEngineImpl)->Name ("fft/fallback")->RangeMultiplier (2)->Range (32, 65536);

BENCHMARK (partitionedConvolution)->Name ("convolution/partitioned")->ArgsProduct ({ { 1, 5, 10 }, { 0, 1 } })
    ->Iterations (1)->Repetitions (5)->Unit (benchmark::kMillisecond);
BENCHMARK (directFftConvolution)->Name ("convolution/direct")->Args ({ 1 })->Args ({ 5 })->Args ({ 10 })
    ->Iterations (1)->Repetitions (5)->Unit (benchmark::kMillisecond);

int main (int argc, char** argv)
{
    // Every size is planned (FFTW_MEASURE) once, before anything is timed: the engine and FFTW's own plans
    // then run the algorithm FFTW measured for that size (its wisdom), so the comparison shows what the
    // engine adds, not which plan a busy machine happened to measure as fastest.
    for (int order = 5; order <= 16; ++order)
        Tandrel::FreqDomain::realFftwPlans (order);

    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
