/*
 * Lets the user reorder the cells of a flex box by dragging them. A press arms the drag, the first
 * movement starts it, and from then on the drag-and-drop callbacks of the holder take over: a move
 * over a cell sets dropTarget and insertBefore, paintOverChildren draws the line from these two,
 * and the drop turns them into a source and a target index for the command. The box itself copies
 * its drag properties from the property tree into the holder.
 */
#include <SvgViews/core/SVGManager.h>
#include <SvgViews/flex/FlexIds.h>
#include <SvgViews/flex/SVGDragAndDropFlexBox.h>

namespace Tandrel
{
namespace
{
const juce::Identifier dropStroke ("dropStroke");
const juce::Identifier dropPercent ("dropPercent");
const juce::Identifier dropColour ("dropColour");
const juce::Identifier autoRearrange ("autoRearrange");
const juce::Identifier draggable ("draggable");
} // namespace

SVGDragAndDropFlexBox::SVGDragAndDropFlexBox (const SVGManager& m, const std::shared_ptr<juce::XmlElement>& genre,
                                              const juce::XmlElement* instance)
    : SVGFlexBox (m, genre, instance, new ViewedComponent (*this))
{
    // Defaults for what the genre and instance left open; given values already stand in the tree.
    const std::pair<juce::Identifier, juce::var> defaults[] = {
        { dropStroke, 1 }, { dropPercent, 75 }, { dropColour, "argb#ffffffff" }, { autoRearrange, false }
    };
    for (const auto& [name, value] : defaults)
        if (! propertyTree.hasProperty (name))
            propertyTree.setPropertyExcludingListener (this, name, value, nullptr);
    // The base constructor has already made its own pass over the properties, but a virtual call
    // from there cannot reach this class, so the drag properties are read here.
    applyDragProperties (nullptr);
}

SVGDragAndDropFlexBox::ViewedComponent& SVGDragAndDropFlexBox::getHolder() const
{
    return *static_cast<ViewedComponent*> (getViewedComponent());
}

void SVGDragAndDropFlexBox::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    if (tree == propertyTree)
        applyDragProperties (property.isNull() ? nullptr : &property);
    SVGFlexBox::valueTreePropertyChanged (tree, property);
}

void SVGDragAndDropFlexBox::applyDragProperties (const juce::Identifier* name)
{
    auto& holder = getHolder();
    if (propertyMatches (dropColour, name))
        holder.dropColour = juce::Colour::fromString (propertyTree[dropColour].toString());
    if (propertyMatches (dropPercent, name))
        holder.dropPercent = static_cast<float> (propertyTree[dropPercent]);
    if (propertyMatches (dropStroke, name))
        holder.dropStroke = static_cast<float> (propertyTree[dropStroke]);
    if (propertyMatches (autoRearrange, name))
        holder.autoRearrange = FlexIds::flag (propertyTree, autoRearrange);
}

//======================================================================================================

SVGDragAndDropFlexBox::ViewedComponent::ViewedComponent (SVGFlexBox& o) : SVGFlexBoxViewedComponent (o)
{
    // The true asks for the events of nested children too, so a press on a part deep inside a cell
    // reaches pressed.
    addMouseListener (&mouseHook, true);
}

SVGDragAndDropFlexBox::ViewedComponent::~ViewedComponent()
{
    // mouseHook is destroyed before the Component base, which would otherwise still hold a pointer
    // to it.
    removeMouseListener (&mouseHook);
}

void SVGDragAndDropFlexBox::ViewedComponent::pressed (const juce::MouseEvent& e)
{
    mouseHook.dragHandle = nullptr;
    if (cells.size() <= 1)
        return;
    // Climbs from the pressed part and stops short of the holder, so the innermost draggable part
    // becomes the handle.
    for (auto* c = e.eventComponent; c != nullptr && c != this; c = c->getParentComponent())
        if (auto* control = dynamic_cast<SVGClass*> (c); control != nullptr && SVGManager::varToBool (control->propertyTree[draggable]))
        {
            mouseHook.dragHandle = c;
            break;
        }
    if (mouseHook.dragHandle == nullptr)
        return;
    if (auto* cell = findCellOf (e.eventComponent))
    {
        mouseHook.sourceCell = cell;
        mouseHook.armed = true;
    }
}

void SVGDragAndDropFlexBox::ViewedComponent::released()
{
    mouseHook.armed = false;
    mouseHook.sourceCell = nullptr;
    mouseHook.dragHandle = nullptr;
}

void SVGDragAndDropFlexBox::ViewedComponent::dragged (const juce::MouseEvent& e)
{
    if (! mouseHook.armed)
        return;
    // Disarmed at once, so further movements of the same press do not start a second drag.
    mouseHook.armed = false;
    if (mouseHook.sourceCell == nullptr || mouseHook.dragHandle == nullptr)
        return;
    auto* handle = mouseHook.dragHandle.getComponent();
    const auto image = handle->createComponentSnapshot (handle->getLocalBounds(), true, 1.0f);
    // The image shows the handle, but the source is the whole cell, since isInterestedInDragSource
    // and itemDropped look it up among the cells.
    startDragging ({}, mouseHook.sourceCell.getComponent(), juce::ScaledImage (image, 1.0), false, nullptr, &e.source);
}

bool SVGDragAndDropFlexBox::ViewedComponent::isInterestedInDragSource (const SourceDetails& details)
{
    return containsCell (details.sourceComponent.get());
}

void SVGDragAndDropFlexBox::ViewedComponent::itemDragMove (const SourceDetails& details)
{
    // Where no cell is found, the last target and its line stay.
    auto* target = findCellAt (details.localPosition);
    if (target == nullptr)
        return;
    if (target == details.sourceComponent.get())
    {
        dropTarget = nullptr;
    }
    else
    {
        dropTarget = target;
        const auto relative = details.localPosition - target->getPosition();
        // In a horizontal box a cell at x 100, 80 wide, with the pointer at 130 gives 30, which is
        // below 40: the drop goes before it. From 140 on it goes after it.
        insertBefore = isHorizontal() ? relative.x < target->getWidth() / 2 : relative.y < target->getHeight() / 2;
    }
    repaint();
}

void SVGDragAndDropFlexBox::ViewedComponent::itemDragExit (const SourceDetails&)
{
    dropTarget = nullptr;
    repaint();
}

void SVGDragAndDropFlexBox::ViewedComponent::itemDropped (const SourceDetails& details)
{
    auto* source = details.sourceComponent.get();
    if (dropTarget != nullptr && source != nullptr)
    {
        const int from = cells.indexOf (source);
        int to = cells.indexOf (dropTarget);
        // A target that is not among the cells keeps its -1, which adding one would turn into the
        // valid index 0.
        if (to >= 0 && ! insertBefore)
            ++to;
        if (from >= 0 && to >= 0 && to != from)
        {
            auto* command = new juce::DynamicObject();
            command->setProperty ("stateId", "rearrange");
            command->setProperty ("source", from);
            command->setProperty ("target", to);
            owner.sendCommand (juce::var (command));
            if (autoRearrange)
            {
                // The false keeps the cell alive while it is out of the list.
                cells.removeObject (source, false);
                // The target was counted with the dragged cell still in place. With A B C D,
                // dropping A behind C gives from 0 and to 3, so A goes in at 2: B C A D. Dropping
                // D before B gives to 1, used as it is.
                cells.insert (from < to ? to - 1 : to, source);
                layoutCells (getSpacing());
            }
        }
    }
    dropTarget = nullptr;
    repaint();
}

juce::Line<float> SVGDragAndDropFlexBox::ViewedComponent::getDropLine() const
{
    if (dropTarget == nullptr)
        return {};
    const auto b = dropTarget->getBounds().toFloat();
    if (isHorizontal())
    {
        const float x = insertBefore ? b.getX() : b.getX() + juce::jmax (0.0f, b.getWidth());
        const float length = juce::jmax (0.0f, b.getHeight() * dropPercent * 0.01f);
        const float top = b.getY() + (b.getHeight() - length) * 0.5f;
        return { x, top, x, top + length };
    }
    const float y = insertBefore ? b.getY() : b.getBottom();
    return { b.getX(), y, b.getRight(), y };
}

void SVGDragAndDropFlexBox::ViewedComponent::paintOverChildren (juce::Graphics& g)
{
    g.setColour (dropColour);
    if (dropTarget != nullptr)
        g.drawLine (getDropLine(), dropStroke);
}
} // namespace Tandrel
