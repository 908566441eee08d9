/*
 * Shows a slider's value as a set of lit LEDs. The constructor builds the genre's controls and
 * files those with an index in ledGroup; after that, each value change passes the value's
 * proportion of the range to the group. The LEDs must be in the group before the first update at
 * the end of the constructor.
 */
#include <SvgViews/slider/SVGLedSlider.h>

#include <SvgViews/core/PropertyIds.h>
#include <SvgViews/core/SVGManager.h>
#include <SvgViews/slider/SliderIds.h>

namespace Tandrel
{
SVGLedSlider::SVGLedSlider (const SVGManager& m, const std::shared_ptr<juce::XmlElement>& genre,
                            const juce::XmlElement* instance)
    : SVGSliderBase (m, genre, instance)
{
    if (genre == nullptr)
        return;

    setTextBoxStyle (NoTextBox, false, 0, 0);
    initialise (*this, m, genre, instance);
    if (! genre->hasTagNameIgnoringNamespace ("svg") && ! genre->hasTagNameIgnoringNamespace ("g"))
        return;

    const auto offset = LedGroup::fitToGenre (*this, m, *genre, propertyTree, keyword);
    // A control without "index" is deleted.
    LedGroup::buildGenreControls (*this, m, genre, offset, [this] (const juce::String&, SVGClass& control,
                                                                  std::unique_ptr<juce::Component>& holder) {
        if (control.propertyTree.hasProperty (SliderIds::index))
            ledGroup.add (std::move (holder), finiteInt (control.propertyTree[SliderIds::index], 0));
    });

    // The handler goes first because it reads reversed, which valueChanged needs for the first
    // lighting.
    SVGLedSlider::valueTreePropertyChanged (propertyTree, juce::Identifier());
    SVGLedSlider::valueChanged();
    createHitArea (genre);
}

SVGLedSlider::~SVGLedSlider() = default;

void SVGLedSlider::valueChanged()
{
    const auto p = proportionOf (getValue());
    // Reversed lights from the other end: a proportion of 0.25 is passed on as 0.75.
    ledGroup.updateLeds (reversed ? 1.0f - p : p, propertyTree, isEnabled());
}

void SVGLedSlider::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    SVGSliderBase::valueTreePropertyChanged (tree, property);
    if (tree != propertyTree)
        return;
    const auto* name = property.isNull() ? nullptr : &property;
    reversed = SVGManager::varToBool (propertyTree[SliderIds::reversed]);
    // updateLeds is given the property tree as well as the proportion, so a hover change needs a
    // new pass even though the value is the same.
    if (propertyMatches (SliderIds::isOver, name))
        valueChanged();
}
} // namespace Tandrel
