/*
 * Runs the shared control set-up, then applies each change of the control's own properties as it
 * comes.
 */
#include <SvgViews/core/PlaceholderControl.h>
#include <SvgViews/core/PropertyIds.h>

namespace Tandrel
{
PlaceholderControl::PlaceholderControl (const SVGManager& m, const std::shared_ptr<juce::XmlElement>& genre,
                                        const juce::XmlElement* instance)
    : SVGControl (m)
{
    initialise (*this, m, genre, instance);
}

void PlaceholderControl::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    // A ValueTree listener also hears changes in subtrees; those are not this control's
    // properties.
    if (tree != propertyTree)
        return;
    applyProperty (*this, &property, true);
    if (property == Ids::listen)
        setupListeners();
}
} // namespace Tandrel
