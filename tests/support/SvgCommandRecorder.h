#pragma once

#include <SvgViews/core/SVGCommandBroadcaster.h>
#include <SvgViews/core/SVGControlTree.h>

namespace kwtest
{
/** Records every command of the given names that a control tree's controls send, as
    "name url value" (the value as JSON for arrays and objects), and counts the tree's announcements of new
    broadcasters. Message thread only. */
struct SvgCommandRecorder : juce::ChangeListener
{
    SvgCommandRecorder (Tandrel::SVGControlTree& t, juce::StringArray commandNames) : tree (t), names (std::move (commandNames))
    {
        tree.addChangeListener (this);
    }
    ~SvgCommandRecorder() override { tree.removeChangeListener (this); }

    void changeListenerCallback (juce::ChangeBroadcaster* source) override
    {
        if (source == &tree)
        {
            ++announcements;
            for (const auto& name : names)
                if (auto* broadcaster = tree.findCommandBroadcaster (name))
                    broadcaster->addChangeListener (this);
            return;
        }
        auto* broadcaster = dynamic_cast<Tandrel::SVGCommandBroadcaster*> (source);
        const auto& value = broadcaster->getValue();
        const auto text = value.isArray() || value.isObject() ? juce::JSON::toString (value, true) : value.toString();
        heard.add (broadcaster->getName() + " " + broadcaster->getURL() + " " + text);
        values.add (value);
    }

    Tandrel::SVGControlTree& tree;
    juce::StringArray names;
    int announcements = 0;
    juce::StringArray heard;
    juce::Array<juce::var> values;
};
} // namespace kwtest
