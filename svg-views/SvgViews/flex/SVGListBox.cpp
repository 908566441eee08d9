#include <SvgViews/flex/FlexIds.h>
#include <SvgViews/flex/SVGListBox.h>

namespace Tandrel
{
namespace
{
const juce::Identifier rows ("rows");
} // namespace

SVGListBox::SVGListBox (const SVGManager& m, const std::shared_ptr<juce::XmlElement>& genre,
                        const juce::XmlElement* instance)
    : SVGFlexBox (m, genre, instance)
{
    {
        const juce::ScopedValueSetter<bool> fixing (constructing, true);
        propertyTree.setProperty (FlexIds::horizontal, false, nullptr);
        propertyTree.setProperty (FlexIds::wrap, false, nullptr);
    }
    // The flex box read a "cellData" resource while it was being built, when the rows were not yet its own
    // reading: read by rows now, so a list given its rows in its id shows them.
    const auto data = propertyTree[FlexIds::cellData];
    if (propertyTree.hasProperty (FlexIds::cellData) && ! data.isArray())
        populateFromStream (manager, propertyTree, FlexIds::cellData);
}

void SVGListBox::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    if (! constructing && tree == propertyTree && (property == FlexIds::horizontal || property == FlexIds::wrap))
        return;
    SVGFlexBox::valueTreePropertyChanged (tree, property);
}

void SVGListBox::setCellData (const juce::var& cellData)
{
    if (cellData.isObject() && ! cellData.isArray())
    {
        setCellData (cellData.getProperty (rows, {}));
        return;
    }
    SVGFlexBox::setCellData (cellData);
}
} // namespace Tandrel
