/*
 * Looks a block size up in the map and builds its object on a miss; if building throws, nothing is
 * stored.
 */
#include <CoreLib/extras/convolution/FftConvObjectCache.h>

namespace Tandrel
{
std::shared_ptr<FftConvObject> FftConvObjectCache::get (int blockSize)
{
    if (const auto found = objects.find (blockSize); found != objects.end())
        return found->second;
    auto made = std::make_shared<FftConvObject> (blockSize, factory);
    objects.emplace (blockSize, made);
    return made;
}
} // namespace Tandrel
