/*
 * Builds a drawable from one layer of the genre document and paints it as the content of the
 * component. Property changes drive it: the handler updates the placement first, then has setIcon
 * build a new drawable, which is coloured and fitted before it replaces the old one. The genre
 * must be stored before the first pass over the properties, since setIcon builds nothing without
 * it.
 */
#include <SvgViews/button/ButtonIds.h>
#include <SvgViews/button/SVGDynamicIcon.h>
#include <SvgViews/core/PropertyIds.h>
#include <SvgViews/core/ScalingWords.h>
#include <SvgViews/core/SVGManager.h>

namespace Tandrel
{
SVGDynamicIcon::SVGDynamicIcon (const SVGManager& m, const std::shared_ptr<juce::XmlElement>& genre,
                                const juce::XmlElement*)
    : SVGControl (m)
{
    setInterceptsMouseClicks (false, false);
    if (genre == nullptr)
        return;
    genreXml = genre;
    valueTreePropertyChanged (propertyTree, juce::Identifier());
    createHitArea (genre);
}

SVGDynamicIcon::~SVGDynamicIcon() = default;

void SVGDynamicIcon::setIcon (const juce::String& layerName)
{
    if (genreXml == nullptr || layerName.isEmpty())
        return;
    auto drawable = manager.createLayerDrawable (*genreXml, layerName);
    if (drawable == nullptr)
        return;
    // Recolouring works on the fresh drawable, where the white of the layer is still to be found.
    // The text is hexadecimal with alpha first: "ffff0000" turns white into opaque red.
    const auto colour = propertyTree[ButtonIds::iconColour].toString();
    if (colour.isNotEmpty())
        drawable->replaceColour (juce::Colours::white, juce::Colour::fromString (colour));
    if (getWidth() > 0 && getHeight() > 0)
        drawable->setTransformToFit (getLocalBounds().toFloat(), placement);
    if (icon != nullptr)
        removeChildComponent (icon.get());
    icon = std::move (drawable);
    addChildComponent (icon.get());
    repaint();
}

void SVGDynamicIcon::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    // A value tree listener also hears of changes in child trees; those are ignored here.
    if (tree != propertyTree)
        return;
    const auto* name = property.isNull() ? nullptr : &property;

    if (propertyMatches (ButtonIds::scaling, name))
    {
        placement = placementForScaling (propertyTree[ButtonIds::scaling].toString(), placement);
        if (icon != nullptr && getWidth() > 0 && getHeight() > 0)
            icon->setTransformToFit (getLocalBounds().toFloat(), placement);
        repaint();
    }
    if (propertyMatches (ButtonIds::icon, name))
        setIcon (propertyTree[ButtonIds::icon].toString());
    if (propertyMatches (Ids::listen, name))
        setupListeners();
    // The layer is built again under the same name, because a colour applied earlier has used up
    // the white that the new one replaces.
    if (propertyMatches (ButtonIds::iconColour, name))
        setIcon (propertyTree[ButtonIds::icon].toString());
    applyProperty (*this, name, true);
}

void SVGDynamicIcon::paint (juce::Graphics& g)
{
    if (icon != nullptr)
        icon->draw (g, 1.0f, icon->getTransform());
}
} // namespace Tandrel
