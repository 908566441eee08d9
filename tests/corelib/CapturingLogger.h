#pragma once

#include <juce_core/juce_core.h>

#include <mutex>
#include <vector>

namespace kwtest
{
/** A juce::Logger that keeps every line it receives; installed for its lifetime. */
class CapturingLogger : public juce::Logger
{
public:
    CapturingLogger() { juce::Logger::setCurrentLogger (this); }
    ~CapturingLogger() override { juce::Logger::setCurrentLogger (nullptr); }

    void logMessage (const juce::String& message) override
    {
        std::lock_guard<std::mutex> lock (mutex);
        lines.push_back (message);
    }

    std::vector<juce::String> take()
    {
        std::lock_guard<std::mutex> lock (mutex);
        return lines;
    }

    size_t count()
    {
        std::lock_guard<std::mutex> lock (mutex);
        return lines.size();
    }

private:
    std::mutex mutex;
    std::vector<juce::String> lines;
};
} // namespace kwtest
