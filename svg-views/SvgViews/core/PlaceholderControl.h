#pragma once

#include <SvgViews/core/SVGControl.h>

namespace Tandrel
{
/** Stands in for a built-in class whose own control is not part of the framework yet: it takes its
    properties like every control, applies the generic ones and rebuilds its bindings when "listen" changes,
    and has no look or behaviour of its own.
    Message thread only. @see SVGManager::registerBuiltInClasses */
class PlaceholderControl : public juce::Component, public SVGControl
{
public:
    PlaceholderControl (const SVGManager& manager, const std::shared_ptr<juce::XmlElement>& genre,
                        const juce::XmlElement* instance);

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
};
} // namespace Tandrel
