#pragma once

#include <juce_events/juce_events.h>

namespace Tandrel
{
/** One named command of a control tree: controls whose "cmd" names it send it with a value and a URL (the
    sender's path, or its "cmdURL" resolved against it), and its change listeners read both when the
    synchronous change message arrives. The URL and value are those of the last send.

    Owned by the control tree's registry, which replaces it when a command of the same name is added again;
    listeners of a replaced broadcaster hear nothing more. Message thread only.
    @see SVGControlTree::addCommandBroadcaster, SVGControl::sendCommand */
class SVGCommandBroadcaster : public juce::ChangeBroadcaster
{
public:
    SVGCommandBroadcaster (const juce::String& commandName, const juce::String& commandURL)
        : name (commandName), url (commandURL)
    {
    }

    const juce::String& getName() const noexcept { return name; }
    const juce::String& getURL() const noexcept { return url; }
    void setURL (const juce::String& newURL) { url = newURL; }
    const juce::var& getValue() const noexcept { return value; }
    void setValue (const juce::var& newValue) { value = newValue; }

private:
    juce::String name;
    juce::String url;
    juce::var value;

    JUCE_DECLARE_NON_COPYABLE (SVGCommandBroadcaster)
};
} // namespace Tandrel
