#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** The framework's three message sinks (errors, warnings, information). The view framework reports
    nothing to the user or the log: what its operations assemble is discarded, unless a test captures it.
    Message thread only. */
namespace Tandrel::svgTraceSink
{
enum class Level
{
    error,
    warning,
    information
};

void error (const juce::String& message);
void warning (const juce::String& message);
void information (const juce::String& message);

using Capture = std::function<void (Level, const juce::String&)>;

/** Replaces the capture (an empty one discards again) and gives back the previous one. */
Capture setCapture (Capture capture);
} // namespace Tandrel::svgTraceSink
