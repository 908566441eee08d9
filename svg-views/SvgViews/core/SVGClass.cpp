/*
 * Keeps a control's configuration in a property tree and turns "autoArrange" into size and
 * position links between components. Bulk writes go through applyProperties, which skips reserved
 * names and can leave one listener untold. Linking takes two steps that share one list:
 * autoArrange parses the pairs into it, and applyArrangement later reads it and changes the
 * destinations, so the parent need not exist when the pairs are parsed.
 */
#include <SvgViews/core/PropertyIds.h>
#include <SvgViews/core/SVGClass.h>

#include <optional>

namespace Tandrel
{
namespace
{
std::optional<SVGClass::Attribute> attributeNamed (const juce::String& name)
{
    if (name == "width")
        return SVGClass::width;
    if (name == "centreX")
        return SVGClass::centreX;
    if (name == "height")
        return SVGClass::height;
    return std::nullopt;
}

juce::Component* directChildWithID (juce::Component& parent, const juce::String& componentID)
{
    for (auto* child : parent.getChildren())
        if (child->getComponentID() == componentID)
            return child;
    return nullptr;
}
} // namespace

// The defaults go in before addListener, so writing them calls nothing on an object whose derived
// parts do not exist yet.
SVGClass::SVGClass() : propertyTree (Ids::svgProperties)
{
    propertyTree.setProperty (Ids::alphaDisabled, 0.4, nullptr);
    propertyTree.setProperty (Ids::enable, true, nullptr);
    propertyTree.setProperty (Ids::buffered, false, nullptr);
    propertyTree.setProperty (Ids::visible, true, nullptr);
    propertyTree.setProperty (Ids::click, juce::Array<juce::var> { false, false }, nullptr);
    propertyTree.addListener (this);
}

// The listener goes first, so leaving the parent tree does not call back into a half-destroyed
// control. "control" and "tree" go last, so listeners told of the child's removal can still read
// them.
SVGClass::~SVGClass()
{
    propertyTree.removeListener (this);
    auto parent = propertyTree.getParent();
    if (parent.isValid())
        parent.removeChild (propertyTree, nullptr);
    propertyTree.removeProperty (Ids::control, nullptr);
    propertyTree.removeProperty (Ids::tree, nullptr);
}

void SVGClass::applyProperties (const juce::ValueTree& source, juce::ValueTree::Listener* listenerToExclude)
{
    for (int i = 0; i < source.getNumProperties(); ++i)
    {
        const auto name = source.getPropertyName (i);
        if (! Ids::isReserved (name))
            propertyTree.setPropertyExcludingListener (listenerToExclude, name, source[name], nullptr);
    }
}

void SVGClass::applyProperties (const juce::NamedValueSet& source, juce::ValueTree::Listener* listenerToExclude)
{
    for (const auto& property : source)
        if (! Ids::isReserved (property.name))
            propertyTree.setPropertyExcludingListener (listenerToExclude, property.name, property.value, nullptr);
}

bool SVGClass::propertyMatches (const juce::Identifier& property, const juce::Identifier* changed)
{
    return changed == nullptr || *changed == property;
}

juce::Component* SVGClass::asComponent() noexcept
{
    return dynamic_cast<juce::Component*> (this);
}

void SVGClass::autoArrange()
{
    auto* component = asComponent();
    const auto* pairs = propertyTree[Ids::autoArrange].getArray();
    if (component == nullptr || pairs == nullptr || pairs->isEmpty() || pairs->size() % 2 != 0)
        return;

    for (int k = 0; k + 1 < pairs->size(); k += 2)
    {
        const auto sourceText = (*pairs)[k + 1].toString();
        const auto destinationAttribute = attributeNamed ((*pairs)[k].toString());
        // For ["width", "parent.height"] the attribute is "height" and the name "parent". Text
        // without a dot gives an empty attribute, so the pair is skipped.
        const auto sourceAttribute = attributeNamed (sourceText.fromFirstOccurrenceOf (".", false, false));
        if (! destinationAttribute || ! sourceAttribute)
            continue;

        const auto sourceName = sourceText.upToFirstOccurrenceOf (".", false, false);
        auto* source = sourceName == "parent" ? component->getParentComponent()
                                              : directChildWithID (*component, sourceName);
        arrangements.add ({ source, component, *sourceAttribute, *destinationAttribute });
    }
}

void SVGClass::applyArrangement()
{
    for (auto& entry : arrangements)
    {
        // A named child that was not found, or was deleted since, also reads as null here and
        // falls back to the parent.
        if (entry.source == nullptr && entry.destination != nullptr)
            entry.source = entry.destination->getParentComponent();
        if (entry.source == nullptr || entry.destination == nullptr)
            return;

        const auto sourceWidth = entry.source->getWidth();
        // The centre is half the source's width in its own coordinates, rounded down: 301 gives
        // 150.
        const int v = entry.sourceAttribute == width     ? sourceWidth
                    : entry.sourceAttribute == centreX ? sourceWidth / 2
                                                       : entry.source->getHeight();
        auto& destination = *entry.destination.getComponent();
        // setSize keeps the top left corner, so a "width" entry placed after a "centreX" entry
        // moves the centre again; the order of the pairs matters.
        switch (entry.destinationAttribute)
        {
            case width:
                destination.setSize (v, destination.getHeight());
                break;
            case centreX:
                destination.setCentrePosition (v, destination.getBounds().getCentreY());
                break;
            case height:
                destination.setSize (destination.getWidth(), v);
                break;
        }
    }
}
} // namespace Tandrel
