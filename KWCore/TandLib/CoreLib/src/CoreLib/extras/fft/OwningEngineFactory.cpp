/*
 * Builds FFT engines and keeps ownership in a mutex-guarded list, handing out plain pointers that
 * stay valid as long as the factory.
 */
#include <CoreLib/extras/fft/OwningEngineFactory.h>

#include <CoreLib/extras/fft/FallbackFFTEngineImpl.h>
#include <CoreLib/extras/fft/IPPFFTEngineImpl.h>

namespace Tandrel::FreqDomain
{
FFTEngineBase* OwningEngineFactory::make (Kind kind, int order)
{
    // The engine is built before the lock is taken, so slow construction does not hold up other
    // threads.
    std::unique_ptr<FFTEngineBase> engine;
    if (kind == Kind::ipp)
        engine = std::make_unique<IPP::FFTEngineImpl> (order);
    else
        engine = std::make_unique<Fallback::FFTEngineImpl> (order);

    const std::lock_guard<std::mutex> guard (lock);
    // Growing the vector moves the unique_ptrs, not the engines, so pointers handed out earlier
    // stay valid.
    engines.push_back (std::move (engine));
    return engines.back().get();
}

std::function<FFTEngineBase* (int)> OwningEngineFactory::functionFor (Kind kind)
{
    // The function holds a plain this, so it must not be called after the factory is gone.
    return [this, kind] (int order) { return make (kind, order); };
}

size_t OwningEngineFactory::engineCount() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return engines.size();
}
} // namespace Tandrel::FreqDomain
