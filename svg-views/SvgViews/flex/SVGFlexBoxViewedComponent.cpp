/*
 * Holds the cells of a flex box in display order, gives them IDs and places them in a row or
 * column. New cells are appended, named, laid out and then registered; layout gathers the cell
 * sizes, leaves the arithmetic to a layout object built from the stored flags, and applies the
 * positions and holder size it returns. The lookups by component, point or fractional index read
 * the same list.
 */
#include <SvgViews/core/SVGManager.h>
#include <SvgViews/flex/FlexBoxParts.h>
#include <SvgViews/flex/SVGFlexBox.h>

namespace Tandrel
{
namespace
{
const juce::Identifier zeroSize ("zeroSize");
const juce::Identifier componentIdProperty ("componentID");
} // namespace

SVGFlexBoxViewedComponent::SVGFlexBoxViewedComponent (SVGFlexBox& o) : owner (o)
{
    setAccessible (false);
}

SVGFlexBoxViewedComponent::~SVGFlexBoxViewedComponent()
{
    clearCells();
}

void SVGFlexBoxViewedComponent::setCells (const juce::Array<juce::Component*>& newCells, bool reversed)
{
    if (newCells.isEmpty())
        return;

    for (int n = 0; n < newCells.size(); ++n)
    {
        // Reversing changes the display order, not the numbering: three new cells are taken as 2,
        // 1, 0 and get those numbers as automatic IDs. Numbering restarts at 0 with each call.
        const int index = reversed ? newCells.size() - 1 - n : n;
        auto* cell = newCells[index];
        cells.add (cell);
        addAndMakeVisible (cell);
        if (autoIncIds)
            cell->setComponentID (juce::String (index));
        else if (usePropertyForIDs)
            if (auto* control = dynamic_cast<SVGClass*> (cell))
                cell->setComponentID (control->propertyTree[componentIdProperty].toString());
    }

    layoutCells (spacing);

    // Comes after the naming loop, so the cells are registered with the IDs set there.
    if (registerCells)
        if (auto controlTree = owner.getControlTree())
            for (auto* cell : newCells)
                controlTree->registerComponentTree (*cell);
}

void SVGFlexBoxViewedComponent::clearCells()
{
    while (! cells.isEmpty())
        cells.removeLast();
}

void SVGFlexBoxViewedComponent::layoutCells (int spacingToUse, int width, int height)
{
    auto layout = FlexBoxParts::makeLayout (horizontal, wrap, centre, spacingToUse > 0 ? spacingToUse : spacing, width,
                                            height, *this, owner.propertyTree);
    layout.alignFlexEnd = alignFlexEnd;

    std::vector<juce::Point<int>> sizes;
    std::vector<bool> skipped;
    sizes.reserve (static_cast<size_t> (cells.size()));
    skipped.reserve (static_cast<size_t> (cells.size()));
    for (auto* cell : cells)
    {
        const auto* control = dynamic_cast<SVGClass*> (cell);
        const bool zero = control != nullptr && SVGManager::varToBool (control->propertyTree[zeroSize]);
        // A zero-size cell gets an entry too, so that sizes, skipped and the returned positions
        // share the index of cells.
        sizes.emplace_back (cell->getWidth(), cell->getHeight());
        skipped.push_back (zero);
    }

    const auto result = layout.apply (sizes, skipped);
    // Without a result the cells and the holder keep their present bounds.
    if (! result.has_value())
        return;
    for (int i = 0; i < cells.size(); ++i)
    {
        if (skipped[static_cast<size_t> (i)])
            cells[i]->setSize (0, 0);
        else
            cells[i]->setTopLeftPosition (result->positions[static_cast<size_t> (i)]);
    }
    if (result->holderSize.has_value())
        setSize (result->holderSize->x, result->holderSize->y);
}

void SVGFlexBoxViewedComponent::setHorizontal (bool value)
{
    if (horizontal != value)
        horizontal = value;
    // Runs even for an unchanged value, so setting it again also picks up changed cell sizes.
    layoutCells (spacing);
}

void SVGFlexBoxViewedComponent::setWrap (bool value)
{
    if (wrap != value)
        wrap = value;
    layoutCells (spacing);
}

void SVGFlexBoxViewedComponent::setSpacing (int value)
{
    if (spacing != value)
        spacing = value;
    layoutCells (spacing);
}

int SVGFlexBoxViewedComponent::getCellIndex (const juce::Component* component) const
{
    return cells.indexOf (findCellOf (component));
}

juce::Component* SVGFlexBoxViewedComponent::findCellOf (const juce::Component* component) const
{
    // Starts with the component itself, so a cell finds itself and a nested child finds its
    // enclosing cell; null falls straight through to nullptr.
    for (auto* c = component; c != nullptr; c = c->getParentComponent())
        if (cells.contains (c))
            return const_cast<juce::Component*> (c);
    return nullptr;
}

juce::Component* SVGFlexBoxViewedComponent::findCellAt (juce::Point<int> point) const
{
    // Searches from the end because later cells are added in front of earlier ones.
    for (int i = cells.size(); --i >= 0;)
        if (cells[i]->getBounds().contains (point))
            return cells[i];
    return nullptr;
}

juce::Point<int> SVGFlexBoxViewedComponent::getPositionAt (float index) const
{
    return FlexBoxParts::positionAt (index, cells.size(), horizontal, [this] (int n) { return cells[n]->getBounds(); });
}
} // namespace Tandrel
