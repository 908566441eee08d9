#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Tandrel
{
/** Marks the base of a view hierarchy (the application's main content component derives from it): walks
    up the parent chain for positions, disabled state and base sizes stop here. Message thread only.
    @see SVGManager::isBaseComponent, SVGManager::getPositionInBase, SVGManager::isDisabledInHierarchy */
class SVGBaseComponent : public juce::Component
{
public:
    using juce::Component::Component;
};
} // namespace Tandrel
