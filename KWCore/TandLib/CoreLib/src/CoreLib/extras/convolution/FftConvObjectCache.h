#pragma once

#include <CoreLib/extras/convolution/FftConvObject.h>

#include <map>
#include <memory>

namespace Tandrel
{
/** Hands out one FftConvObject per block size, made on first request with the engine factory it keeps.
    Threads: one call at a time. */
class FftConvObjectCache
{
public:
    explicit FftConvObjectCache (FFTEngineFactory engineFactory) : factory (std::move (engineFactory)) {}

    std::shared_ptr<FftConvObject> get (int blockSize);

private:
    FFTEngineFactory factory;
    std::map<int, std::shared_ptr<FftConvObject>> objects;
};
} // namespace Tandrel
