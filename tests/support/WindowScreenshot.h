#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace kwtest
{
/** The window (a component on the desktop) as the X server shows it, taken with ImageMagick's
    "import -window" and written as PNG to the file, for a person to look at afterwards. JUCE paints
    asynchronously, so it pumps the message loop and takes the picture again until accept holds for it or
    the timeout passes, and returns the last picture (an invalid image when import failed; error then says
    why). Message thread only; needs an X display (the UI test programs run under tools/xvfb-test). */
juce::Image captureWindow (juce::Component& window, const juce::File& png,
                           const std::function<bool (const juce::Image&)>& accept, juce::String& error,
                           int timeoutMs = 30000);
} // namespace kwtest
