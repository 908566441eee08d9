/*
 * Passes each message to one replaceable callback, and drops it while that callback is empty.
 */
#include <SvgViews/core/TraceSink.h>

namespace Tandrel::svgTraceSink
{
namespace
{
Capture& currentCapture()
{
    // Built on first use, so a message sent during static initialisation still finds it; it starts
    // empty.
    static Capture capture;
    return capture;
}

void send (Level level, const juce::String& message)
{
    if (auto& capture = currentCapture())
        capture (level, message);
}
} // namespace

void error (const juce::String& message)
{
    send (Level::error, message);
}

void warning (const juce::String& message)
{
    send (Level::warning, message);
}

void information (const juce::String& message)
{
    send (Level::information, message);
}

Capture setCapture (Capture capture)
{
    std::swap (capture, currentCapture());
    return capture;
}
} // namespace Tandrel::svgTraceSink
