#pragma once

#include <juce_core/juce_core.h>

namespace Tandrel
{
/** The registry of one view's live controls by path. A registered control's property tree holds it,
    wrapped in a juce::var, as "tree"; SVGControl::getControlTree finds it there. Message thread only.
    @see SVGControl::getControlTree */
class SVGControlTree : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<SVGControlTree>;
};
} // namespace Tandrel
