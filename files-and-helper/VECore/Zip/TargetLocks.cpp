/*
 * Hands out one shared mutex per full path, so that callers naming the same target wait for each
 * other.
 */
#include <VECore/Zip/TargetLocks.h>

namespace VECore::Zip
{
std::shared_ptr<std::mutex> TargetLocks::forTarget (const juce::File& target)
{
    const std::lock_guard<std::mutex> guard (registry);
    auto& slot = locks[target.getFullPathName().toStdString()];
    if (slot == nullptr)
        slot = std::make_shared<std::mutex>();
    return slot;
}
} // namespace VECore::Zip
