#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace kwtest
{
/** Puts the content into base (which takes the content's size) as the window's content, shows the window and
    runs the message loop until the X server has it on screen; false when that did not happen in time. Message
    thread only; needs an X display. */
bool showInWindow (juce::DocumentWindow& window, juce::Component& base, juce::Component& content);

/** Types the text through the window's peer, one key per character as the X server delivers them, and runs the
    posted messages after each (a text editor reports typing that way); false when the window has no peer or
    the messages did not run in time. Message thread only. */
bool typeThroughPeer (juce::Component& window, const juce::String& text);

/** The window (a component on the desktop) as the X server shows it, taken with ImageMagick's
    "import -window" and written as PNG to the file, for a person to look at afterwards. JUCE paints
    asynchronously, so it pumps the message loop and takes the picture again until accept holds for it or
    the timeout passes, and returns the last picture (an invalid image when import failed; error then says
    why). Message thread only; needs an X display (the UI test programs run under tools/xvfb-test). */
juce::Image captureWindow (juce::Component& window, const juce::File& png,
                           const std::function<bool (const juce::Image&)>& accept, juce::String& error,
                           int timeoutMs = 30000);
} // namespace kwtest
