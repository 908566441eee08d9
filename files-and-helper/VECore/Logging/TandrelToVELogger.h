#pragma once

#include <juce_core/juce_core.h>

namespace VECore
{
/** Routes the framework's log lines into the process log: each line is written as "[M] <line>" at info
    level through the default logger. Install it with juce::Logger::setCurrentLogger. */
class TandrelToVELogger : public juce::Logger
{
public:
    void logMessage (const juce::String& message) override;
};
} // namespace VECore
