/*
 * Lays a separate icon over the image of a button and keeps the two in step. The base class
 * handles each property change and resize first; the icon's settings, opacity and transform are
 * then brought up to date from the result. The icon's own properties are reached through the
 * targets list, so this class needs to know it only as a component.
 */
#include <SvgViews/button/SVGIconButton.h>
#include <SvgViews/core/PropertyIds.h>
#include <SvgViews/core/SVGManager.h>

#include <CoreLib/globals/Values.h>

namespace Tandrel
{
SVGIconButton::SVGIconButton (const SVGManager& m, const std::shared_ptr<juce::XmlElement>& genre,
                              const juce::XmlElement* instance)
    : SVGButton (m, genre, instance)
{
    if (genre == nullptr)
        return;
    // The icon does not exist while the base constructor runs, and virtual calls made there do not
    // reach this class. The steps below therefore replay the icon name and the button state once
    // the icon is there.
    createLayerComponent (*this, m, genre, "dynamicIcon", {}, dynamicIcon);
    if (propertyTree.hasProperty (ButtonIds::icon))
        propertyTree.setProperty (Ids::targets,
                                  juce::Array<juce::var> { makePropertyObject ("dynamicIcon", ButtonIds::icon,
                                                                               propertyTree[ButtonIds::icon]) },
                                  nullptr);
    // Announces the state without changing it, so that the opacity is worked out for the first
    // time.
    if (propertyTree.hasProperty (ButtonIds::iconAlpha))
        propertyTree.sendPropertyChangeMessage (ButtonIds::buttonState);
    if (dynamicIcon != nullptr)
        dynamicIcon->setAlwaysOnTop (true);
}

SVGIconButton::~SVGIconButton()
{
    dynamicIcon.reset();
}

void SVGIconButton::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    const juce::Component::SafePointer<SVGIconButton> self (this);
    SVGButton::valueTreePropertyChanged (tree, property);
    // Handling the change in the base class can end with the button deleted, so the pointer is
    // tested before any member is read.
    if (self == nullptr || tree != propertyTree)
        return;
    const auto* name = property.isNull() ? nullptr : &property;

    if (propertyMatches (Ids::targets, name))
    {
        if (const auto* targets = propertyTree[Ids::targets].getArray())
            applyTargets (*this, *targets);
        // The fit is otherwise redone on a resize, which a change of targets need not cause.
        resized();
    }
    if (propertyMatches (ButtonIds::buttonState, name) && dynamicIcon != nullptr)
    {
        const bool idle = getState() == buttonNormal && ! getToggleState();
        // With an "iconAlpha" of 0.4 the idle button shows the icon at 0.4; hovered, pressed or
        // toggled on, it shows it at 1.
        dynamicIcon->setAlpha (idle && propertyTree.hasProperty (ButtonIds::iconAlpha)
                                   ? static_cast<float> (static_cast<double> (propertyTree[ButtonIds::iconAlpha]))
                                   : 1.0f);
    }
}

void SVGIconButton::resized()
{
    SVGButton::resized();
    auto* current = getShownImage();
    if (dynamicIcon == nullptr || current == nullptr)
        return;
    const auto area = getImageBounds();
    if (area.getWidth() <= 0 || area.getHeight() <= 0)
        return;
    const juce::RectanglePlacement placement (getStyle() == stretched ? juce::RectanglePlacement::stretchToFit
                                                                      : juce::RectanglePlacement::centred);
    // The transform maps the image's bounds, not the icon's, so an icon drawn in the image's
    // coordinates keeps its position relative to it. For bounds of 20 x 20 at the origin and an
    // area of 40 x 20 at (10, 5), centring keeps scale 1 and moves the origin to (20, 5);
    // stretching doubles the width and moves it to (10, 5).
    dynamicIcon->setTransform (placement.getTransformToFit (current->getDrawableBounds(), area.toFloat()));
}
} // namespace Tandrel
