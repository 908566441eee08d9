/*
 * Shows a set of cells inside a scrolling viewport and keeps them in step with the property tree.
 * Cells come from the genre's own cell group, from cell data or from the application, and all of
 * them end in the holder, the viewport's content, which lays them out. Property changes arrive in
 * valueTreePropertyChanged and go on to the holder, the viewport or setCellData; a new size runs
 * through resized to layoutContent, after which applyFitRule may give the box the holder's size.
 * View movements come back through reportViewPosition, which can send them as a command.
 */
#include <SvgViews/core/PropertyIds.h>
#include <SvgViews/core/SVGManager.h>
#include <SvgViews/flex/FlexBoxParts.h>
#include <SvgViews/flex/FlexIds.h>
#include <SvgViews/flex/SVGFlexBox.h>

namespace Tandrel
{
namespace
{
using namespace FlexIds;
const juce::Identifier alignFlexEnd ("alignFlexEnd");
const juce::Identifier reversed ("reversed");
const juce::Identifier autoIncIds ("autoIncIds");
const juce::Identifier usePropertyForIDs ("usePropertyForIDs");
const juce::Identifier hScroll ("hScroll");
const juce::Identifier vScroll ("vScroll");
const juce::Identifier resizeToFitContent ("resizeToFitContent");
} // namespace

SVGFlexBox::SVGFlexBox (const SVGManager& m, const std::shared_ptr<juce::XmlElement>& genre,
                        const juce::XmlElement* instance, SVGFlexBoxViewedComponent* holder)
    : SVGContainer (m)
{
    // A subclass may bring its own holder; either way the viewport owns and deletes it.
    viewport.setViewedComponent (holder != nullptr ? holder : new SVGFlexBoxViewedComponent (*this), true);
    addAndMakeVisible (viewport);

    // The defaults go in before initialise, so that values from the genre and instance can replace
    // them. This box is left out as a listener because one call below applies all properties
    // together.
    propertyTree.setPropertyExcludingListener (this, resizeToFitContent, false, nullptr);
    propertyTree.setPropertyExcludingListener (this, hBars, true, nullptr);
    propertyTree.setPropertyExcludingListener (this, hScroll, false, nullptr);
    propertyTree.setPropertyExcludingListener (this, vBars, true, nullptr);
    propertyTree.setPropertyExcludingListener (this, vScroll, false, nullptr);
    propertyTree.setPropertyExcludingListener (this, autoIncIds, true, nullptr);
    propertyTree.setPropertyExcludingListener (this, autoScroll, false, nullptr);

    viewport.visibleAreaCallback = [this] (const juce::Rectangle<int>& area) { reportViewPosition (area); };

    initialise (*this, m, genre, instance);
    valueTreePropertyChanged (propertyTree, juce::Identifier());
    createHitArea (genre);

    if (genre != nullptr)
    {
        juce::Rectangle<float> viewBox;
        if (auto whole = m.createDrawable (*genre, &viewBox))
        {
            // Without a usable view box the drawing's own extent gives the size.
            const auto size = viewBox.isEmpty() ? whole->getDrawableBounds() : viewBox;
            setBounds (0, 0, juce::roundToInt (size.getWidth()), juce::roundToInt (size.getHeight()));
        }

        const juce::XmlElement* group = nullptr;
        for (auto* child : genre->getChildIterator())
            if (child->getStringAttribute ("id") == cells.toString())
            {
                group = child;
                break;
            }

        if (group != nullptr)
        {
            juce::Array<juce::Component*> collected;
            for (const auto& name : SVGManager::collectGenreNames (*group, true))
            {
                // Each name is cut out of the genre into a document of its own, so the bounds
                // measured next are those of this one cell.
                const auto extracted = SVGManager::extractLayers (*genre, SVGManager::LayerMode::include, { name }, true, true);
                auto drawable = m.createDrawable (*extracted);
                if (drawable == nullptr)
                    continue;
                // The drawing is needed even when a control is made, as its bounds place the
                // control. If the element makes no control, the drawing itself becomes the cell.
                const auto drawingBounds = drawable->getDrawableBounds().toNearestInt();
                std::unique_ptr<juce::Component> control;
                if (const auto* element = SVGManager::findLayerElement (std::as_const (*extracted), name, true))
                    control.reset (m.createFromElement (*element));
                if (control != nullptr)
                {
                    if (name.isNotEmpty())
                        control->setComponentID (name);
                    control->setBounds (drawingBounds);
                    collected.add (control.release());
                }
                else
                {
                    collected.add (drawable.release());
                }
            }
            // setCells clears first, so the group's cells replace any that cell data brought in
            // above.
            setCells (collected);
        }
    }

    if (propertyTree.hasProperty (scrollThumbColour))
        setColour (juce::ScrollBar::thumbColourId, m.parseColour (propertyTree[scrollThumbColour].toString()));
}

SVGFlexBox::~SVGFlexBox()
{
    // The animator may still hold the holder; it must not outlive it.
    if (auto* holder = viewport.getViewedComponent())
        juce::Desktop::getInstance().getAnimator().cancelAnimation (holder, false);
}

void SVGFlexBox::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    if (tree != propertyTree)
        return;
    // A null name stands for all properties; the constructor applies them in one call that way.
    const auto* name = property.isNull() ? nullptr : &property;
    auto* holder = getViewedComponent();

    if (holder != nullptr)
    {
        if (propertyMatches (wrap, name))
            holder->setWrap (flag (tree, wrap));
        if (propertyMatches (centre, name))
            holder->setCentre (flag (tree, centre));
        if (propertyMatches (autoIncIds, name))
            holder->setAutoIncIds (flag (tree, autoIncIds));
        if (propertyMatches (usePropertyForIDs, name))
            holder->setUsePropertyForIDs (flag (tree, usePropertyForIDs));
        if (propertyMatches (spacing, name))
            holder->setSpacing (static_cast<int> (tree[spacing]));
        if (propertyMatches (horizontal, name))
            holder->setHorizontal (flag (tree, horizontal));
        if (propertyMatches (wrap, name))
            holder->setWrap (flag (tree, wrap));
        if (propertyMatches (alignFlexEnd, name))
            holder->setAlignFlexEnd (flag (tree, alignFlexEnd));
    }

    // The viewport takes the four flags together, so a change to one of them passes on all four.
    if (name == nullptr || *name == vBars || *name == vScroll || *name == hBars || *name == hScroll)
        viewport.setScrollBarsShown (flag (tree, vBars), flag (tree, hBars), flag (tree, vScroll), flag (tree, hScroll));

    if (propertyMatches (scrollCellID, name) && tree.hasProperty (scrollCellID))
        scrollToCell (static_cast<int> (tree[scrollCellID]), 0.0f);

    if (propertyMatches (Ids::listen, name))
        setupListeners();

    if (propertyMatches (cellData, name) && tree.hasProperty (cellData))
    {
        if (tree[cellData].isArray())
            setCellData (tree[cellData]);
        else
            populateFromStream (manager, tree, cellData);
    }

    // Two moves, because reportViewPosition stays silent while the last known position is the
    // origin. With [0, 50] on a view at the origin, the first move only records (0, 50); the
    // second, to (0, 51), differs from it and is sent if "cmd" is "sendPos" and the scroll range
    // allows the move.
    if (propertyMatches (viewPos, name) && tree[viewPos].isArray())
    {
        const auto position = tree[viewPos];
        const int x = static_cast<int> (getArrayElement (position, 0));
        const int y = static_cast<int> (getArrayElement (position, 1));
        viewport.setViewPosition (x, y);
        reportViewPosition (viewport.getViewArea());
        viewport.setViewPosition (x, y + 1);
        reportViewPosition (viewport.getViewArea());
    }

    applyProperty (*this, name, true);
}

void SVGFlexBox::setCellData (const juce::var& data)
{
    auto* holder = getViewedComponent();
    // Clearing comes before the data is looked at, so data of any kind, even unusable data,
    // removes the old cells.
    if (holder != nullptr)
        holder->clearCells();

    if (const auto* array = data.getArray())
    {
        juce::Array<juce::Component*> collected;
        // Elements that are no object, or whose genre gives no SVGClass, are left out: five
        // elements with two of those give a "cellCount" of 3.
        for (const auto& element : *array)
        {
            auto* object = element.getDynamicObject();
            if (object == nullptr)
                continue;
            std::unique_ptr<juce::Component> cell (manager.create (object->getProperty (Ids::genre).toString()));
            auto* control = dynamic_cast<SVGClass*> (cell.get());
            if (control == nullptr)
                continue;
            control->applyProperties (object->getProperties(), nullptr);
            collected.add (cell.release());
        }
        // The cells were released from their unique_ptr above, so without a holder to take them
        // they have to be deleted here.
        if (holder != nullptr)
            holder->setCells (collected, flag (propertyTree, reversed));
        else
            for (auto* cell : collected)
                delete cell;
        // The box is fitted before the count changes, so a listener to "cellCount" meets it at its
        // new size.
        applyFitRule();
        propertyTree.setProperty (cellCount, collected.size(), nullptr);
        return;
    }

    if (data.isObject())
    {
        // An object carries its list under "cells". Without that property the call gets a void
        // value, matches neither branch and ends at the count of 0 below.
        setCellData (data.getProperty (cells, {}));
        return;
    }

    // Neither array nor object (a resource that is not JSON, an object without "cells"): the box is empty
    // now, and a bound page switcher must not keep dots for cells that are gone.
    propertyTree.setProperty (cellCount, 0, nullptr);
}

void SVGFlexBox::setCells (const juce::Array<juce::Component*>& components)
{
    auto* holder = getViewedComponent();
    // The caller has given the components away, so they are deleted when there is no holder to
    // take them.
    if (holder == nullptr)
    {
        for (auto* c : components)
            delete c;
        return;
    }
    holder->clearCells();
    holder->setCells (components, flag (propertyTree, reversed));
    applyFitRule();
    propertyTree.setProperty (cellCount, components.size(), nullptr);
}

void SVGFlexBox::addCell (juce::Component* component)
{
    if (auto* holder = getViewedComponent())
        holder->setCells ({ component }, false);
    else
        delete component;
}

void SVGFlexBox::applyFitRule()
{
    // With "vScroll" or "hScroll" set the box keeps its own size. The setSize below comes back
    // here through resized and layoutContent, and that nested call returns on fitting.
    auto* holder = getViewedComponent();
    if (holder == nullptr || fitting || ! flag (propertyTree, resizeToFitContent) || flag (propertyTree, vScroll)
        || flag (propertyTree, hScroll))
        return;
    // Taking the holder's size lays the box out again, which may size the holder anew: once is enough.
    const juce::ScopedValueSetter<bool> guard (fitting, true);
    setSize (holder->getWidth(), holder->getHeight());
}

void SVGFlexBox::layoutContent()
{
    // The viewport goes first, because the holder starts from its size. The fit rule comes last,
    // as it reads the size the holder has once layoutCells is done.
    FlexBoxParts::layoutViewport (*this, viewport, propertyTree, frame.getInsets());

    if (auto* holder = getViewedComponent())
    {
        holder->setBounds (0, 0, viewport.getWidth(), viewport.getHeight());
        holder->layoutCells (holder->getSpacing(), viewport.getWidth(), viewport.getHeight());
        applyFitRule();
    }
}

SVGFlexBoxViewedComponent* SVGFlexBox::getViewedComponent() const
{
    // Null when the viewport has no content or content of another type, which is why callers test
    // the result.
    return dynamic_cast<SVGFlexBoxViewedComponent*> (viewport.getViewedComponent());
}

juce::Component* SVGFlexBox::getCell (int index) const
{
    // The index is the child order in the holder; JUCE returns null for one out of range.
    if (auto* holder = getViewedComponent())
        return holder->getChildComponent (index);
    return nullptr;
}

SVGControl* SVGFlexBox::getCellControl (int index) const
{
    return dynamic_cast<SVGControl*> (getCell (index));
}

int SVGFlexBox::getNumCells() const
{
    if (auto* holder = getViewedComponent())
        return holder->getNumChildComponents();
    return 0;
}

int SVGFlexBox::getCellIndex (const juce::Component* component) const
{
    if (auto* holder = getViewedComponent())
        return holder->getCellIndex (component);
    return -1;
}

void SVGFlexBox::setRegisterCells (bool shouldRegister)
{
    if (auto* holder = getViewedComponent())
        holder->setRegisterCells (shouldRegister);
}

void SVGFlexBox::scrollToCell (int index, float seconds)
{
    auto* holder = getViewedComponent();
    auto* cell = holder != nullptr ? holder->getChildComponent (index) : nullptr;
    if (cell == nullptr)
        return;
    if (seconds <= 0.0f)
    {
        // The jump sets both axes. The animation below follows just the box's direction and moves
        // the holder instead of the view, hence its negative positions.
        viewport.setViewPosition (cell->getPosition());
        return;
    }

    // The animation ends where the jump goes: the cell first, as far as the scroll range allows.
    const int maxX = juce::jmax (0, holder->getWidth() - viewport.getMaximumVisibleWidth());
    const int maxY = juce::jmax (0, holder->getHeight() - viewport.getMaximumVisibleHeight());
    // A holder 1000 wide in a view of 400 has a maxX of 600: a cell at x 300 gives a target x of
    // -300, while one at 800 stops at -600, where the holder's right edge meets the view's.
    auto target = holder->getBounds();
    if (holder->isHorizontal())
        target.setX (-juce::jlimit (0, maxX, cell->getX()));
    else
        target.setY (-juce::jlimit (0, maxY, cell->getY()));
    // The animator takes milliseconds, so 0.25 seconds become 250. The holder itself moves, not a
    // proxy image, and the speeds 1.0 and 0.1 let it slow down towards the end.
    juce::Desktop::getInstance().getAnimator().animateComponent (holder, target, 1.0f,
                                                                 static_cast<int> (seconds * 1000.0f), false, 1.0, 0.1);
}

void SVGFlexBox::scrollToEnd()
{
    // A holder 900 high in a box 300 high gives y 600; x goes back to 0.
    if (auto* holder = getViewedComponent())
        viewport.setViewPosition (0, holder->getHeight() - getHeight());
}

void SVGFlexBox::reportViewPosition (const juce::Rectangle<int>& visibleArea)
{
    // No report for the first move after construction, nor for a move away from the origin.
    if (lastViewArea.getPosition() != juce::Point<int>() && visibleArea.getPosition() != lastViewArea.getPosition()
        && propertyTree[Ids::cmd].toString() == sendPos)
    {
        const auto area = viewport.getViewArea();
        sendCommand (juce::Array<juce::var> { area.getX(), area.getY() });
    }
    // Stored even when nothing was sent, as the next call compares with it. With "sendPos", going
    // from (0, 0) to (0, 40) sends nothing, going on to (0, 90) sends [0, 90], and returning to
    // (0, 0) sends [0, 0].
    lastViewArea = visibleArea;
}

void SVGFlexBox::setFrame (juce::Array<juce::Component*> parts)
{
    frame.set (*this, std::move (parts));
}

void SVGFlexBox::layoutFrame()
{
    frame.layout (*this);
}

void SVGFlexBox::setAccessibleTitle (const juce::String& text)
{
    FlexBoxParts::setAccessibleTitle (*this, viewport, text);
}

void SVGFlexBox::parentHierarchyChanged()
{
    applyArrangement();
}

void SVGFlexBox::enablementChanged()
{
    applyDisabledAlpha (*this);
}

void SVGFlexBox::paint (juce::Graphics& g)
{
    FlexBoxParts::paintUnderlay (*this, viewport, propertyTree, g);
}

void SVGFlexBox::resized()
{
    // The frame goes first, because layoutContent reads its insets.
    layoutFrame();
    layoutContent();
}
} // namespace Tandrel
