#pragma once

#include <CoreLib/extras/fft/FFTEngineBase.h>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace Tandrel::FreqDomain
{
/** Makes FFT engines of the kind asked for and owns them: they live until the factory is destroyed.
    Its owner keeps it alive longer than everything that uses its engines (a convolver's heads keep
    plain pointers).

    Threads: make and the functions from functionFor may be called from any thread. */
class OwningEngineFactory
{
public:
    enum class Kind
    {
        ipp,      ///< Tandrel::FreqDomain::IPP::FFTEngineImpl, over FFTW
        fallback  ///< Tandrel::FreqDomain::Fallback::FFTEngineImpl, over juce::dsp::FFT
    };

    OwningEngineFactory() = default;
    OwningEngineFactory (const OwningEngineFactory&) = delete;
    OwningEngineFactory& operator= (const OwningEngineFactory&) = delete;

    /** A new engine of `kind` for `order` (clamped to 5..16), owned by the factory. */
    FFTEngineBase* make (Kind kind, int order);

    /** An engine factory (order -> engine) for convolvers, making engines of `kind`. */
    std::function<FFTEngineBase* (int)> functionFor (Kind kind);

    size_t engineCount() const;

private:
    mutable std::mutex lock; // guards engines
    std::vector<std::unique_ptr<FFTEngineBase>> engines;
};
} // namespace Tandrel::FreqDomain
