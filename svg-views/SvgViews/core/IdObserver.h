#pragma once

#include <SvgViews/core/WideText.h>

#include <juce_data_structures/juce_data_structures.h>

namespace Tandrel
{
/** Told what parsing an id meets that the grammar passes over silently; the document lint reports it.
    Any thread. */
class IdObserver
{
public:
    virtual ~IdObserver() = default;
    /** A token with ':' but nothing before it: it sets nothing, since a property name cannot be empty. */
    virtual void emptyKey (const WideText& token) = 0;
    /** An escape decoded to this 16-bit code (0: the escape was removed). */
    virtual void escape (char16_t code) = 0;
};

/** SVGManager::parseId, telling the observer (may be null) what it meets. */
juce::String parseIdObserved (const juce::String& id, juce::ValueTree& tree,
                              juce::ValueTree::Listener* listenerToExclude, IdObserver* observer);
} // namespace Tandrel
