#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The first component below the root (depth first, the root itself excluded) whose component ID is the
    element id and that is a T; null when there is none. Pages look their controls up by element id once
    their view is loaded: a view's controls sit at any depth below it (plain groups of the document do not
    hide them), so a direct-child lookup is not enough.

    Threading: message thread only. */
template <typename T>
T* findControl (juce::Component* root, const juce::String& elementId)
{
    if (root == nullptr)
        return nullptr;
    for (auto* child : root->getChildren())
    {
        if (child->getComponentID() == elementId)
            if (auto* found = dynamic_cast<T*> (child))
                return found;
        if (auto* found = findControl<T> (child, elementId))
            return found;
    }
    return nullptr;
}
