/*
 * Fills a container from a JSON resource named by one of a tree's properties, handing the parsed
 * value to the concrete class's setCellData.
 */
#include <CoreLib/globals/JsonFiles.h>
#include <SvgViews/core/SVGContainer.h>
#include <SvgViews/core/SVGManager.h>

namespace Tandrel
{
void SVGContainer::populateFromStream (const SVGManager& m, const juce::ValueTree& tree, const juce::Identifier& name)
{
    if (! tree.hasProperty (name))
        return;
    auto stream = m.openStream (tree[name].toString());
    if (stream == nullptr)
        return;
    setCellData (parseJsonResource (*stream));
}
} // namespace Tandrel
