/*
 * Turns a page count into radio buttons held as flex box cells. A change of the count or button
 * state rebuilds the whole set from the property tree through the inherited setCellData.
 */
#include <SvgViews/button/ButtonIds.h>
#include <SvgViews/core/PropertyIds.h>
#include <SvgViews/flex/SVGPageSwitcher.h>

namespace Tandrel
{
namespace
{
const juce::Identifier buttonGenre ("buttonGenre");
} // namespace

SVGPageSwitcher::SVGPageSwitcher (const SVGManager& m, const std::shared_ptr<juce::XmlElement>& genre,
                                  const juce::XmlElement* instance)
    : SVGFlexBox (m, genre, instance), genreXml (genre)
{
}

// A null property stands for a change of everything, so it rebuilds too. The "cellCount" written
// during a rebuild is not among the properties tested here, so it starts no second one.
void SVGPageSwitcher::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    if (tree == propertyTree
        && (property.isNull() || property == ButtonIds::externalCellCount || property == ButtonIds::buttonState))
        rebuildButtons (propertyTree);
    SVGFlexBox::valueTreePropertyChanged (tree, property);
    if (tree == propertyTree)
        applyProperty (*this, property.isNull() ? nullptr : &property, true);
}

void SVGPageSwitcher::rebuildButtons (const juce::ValueTree& properties)
{
    if (! properties.hasProperty (ButtonIds::externalCellCount) || ! properties.hasProperty (buttonGenre))
        return;
    const auto genreText = properties[buttonGenre].toString();
    if (genreText.isEmpty())
        return;

    // A count of 3 gives three objects and so three buttons; 0 or less gives an empty array, which
    // empties the box.
    const int count = static_cast<int> (properties[ButtonIds::externalCellCount]);
    juce::Array<juce::var> buttons;
    for (int i = 0; i < count; ++i)
    {
        auto* object = new juce::DynamicObject();
        object->setProperty (Ids::genre, genreText);
        object->setProperty (Ids::radio, "../pageGroup");
        buttons.add (juce::var (object));
    }
    setCellData (buttons);
}
} // namespace Tandrel
