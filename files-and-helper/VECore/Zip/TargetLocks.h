#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace VECore::Zip
{
/** One mutex per unzip target folder, shared by the zip tasks of one helper service, so that tasks on the
    same target run their removal and unzip one after the other. */
class TargetLocks
{
public:
    /** The target's mutex, made on first use. The registry is locked only while the entry is looked up, so
        a task waiting for a busy target does not hold up tasks on other targets. */
    std::shared_ptr<std::mutex> forTarget (const juce::File& target);

private:
    std::mutex registry;
    std::unordered_map<std::string, std::shared_ptr<std::mutex>> locks;
};
} // namespace VECore::Zip
