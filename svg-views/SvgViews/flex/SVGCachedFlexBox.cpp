/*
 * A scrolling list that keeps a light record for each cell and makes components only for the
 * records near the view. New data becomes records in the holder, which lays them out;
 * updateVisibleCells then makes the cells around the view, and notifyVisibleCells tells
 * cellFactory which are in view and which have left. Scrolling, new data and resizing all end in
 * that pair of calls, in that order. Most settings arrive through valueTreePropertyChanged.
 */
#include <SvgViews/core/PropertyIds.h>
#include <SvgViews/core/SVGManager.h>
#include <SvgViews/flex/FlexBoxParts.h>
#include <SvgViews/flex/FlexIds.h>
#include <SvgViews/flex/SVGCachedFlexBox.h>

#include <algorithm>
#include <unordered_set>

namespace Tandrel
{
namespace
{
using namespace FlexIds;
const juce::Identifier presetArray ("presetArray");
} // namespace

SVGCachedFlexBox::SVGCachedFlexBox (const SVGManager& m, const std::shared_ptr<juce::XmlElement>& genre,
                                    const juce::XmlElement* instance)
    : SVGContainer (m)
{
    // Must come first: getHolder dereferences the viewed component unchecked, and the property
    // pass below uses it. The viewport owns it from here on.
    viewport.setViewedComponent (new ViewedComponent (*this), true);
    addAndMakeVisible (viewport);

    // Defaults go in before initialise, and without calling this listener, so the handler does not
    // run for each of them.
    propertyTree.setPropertyExcludingListener (this, hBars, true, nullptr);
    propertyTree.setPropertyExcludingListener (this, vBars, true, nullptr);
    propertyTree.setPropertyExcludingListener (this, autoScroll, false, nullptr);

    initialise (*this, m, genre, instance);
    valueTreePropertyChanged (propertyTree, juce::Identifier());
    createHitArea (genre);

    // Set after the first property pass, so scrolling done during that pass does not come through
    // here.
    viewport.visibleAreaCallback = [this] (const juce::Rectangle<int>& area) {
        updateVisibleCells (area);
        notifyVisibleCells (getVisibleCells (area));
    };

    if (propertyTree.hasProperty (scrollThumbColour))
        setColour (juce::ScrollBar::thumbColourId, m.parseColour (propertyTree[scrollThumbColour].toString()));
}

SVGCachedFlexBox::~SVGCachedFlexBox()
{
    // The callback captures this, and the viewport outlives the destructor body, so it is detached
    // before the members go.
    viewport.visibleAreaCallback = nullptr;
    visibleCells.clearQuick();
}

SVGCachedFlexBox::ViewedComponent& SVGCachedFlexBox::getHolder() const
{
    // The cast holds because the constructor installs a ViewedComponent; nothing else may replace
    // the viewed component.
    return *static_cast<ViewedComponent*> (viewport.getViewedComponent());
}

const std::vector<SVGCachedFlexBox::Record>& SVGCachedFlexBox::getRecords() const
{
    return getHolder().records;
}

void SVGCachedFlexBox::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    if (tree != propertyTree)
        return;
    const auto* name = property.isNull() ? nullptr : &property;
    auto& holder = getHolder();

    // The setters stand to the left of || so that each one runs even when a relayout is already
    // due. The layout then happens once, after them all.
    bool relayout = false;
    if (propertyMatches (wrap, name))
        relayout = holder.setWrap (flag (tree, wrap)) || relayout;
    if (propertyMatches (centre, name))
        holder.setCentre (flag (tree, centre));
    if (propertyMatches (spacing, name))
        relayout = holder.setSpacing (static_cast<int> (tree[spacing])) || relayout;
    if (propertyMatches (horizontal, name))
        relayout = holder.setHorizontal (flag (tree, horizontal)) || relayout;
    if (relayout)
        holder.layoutRecords (holder.getSpacing());

    // The last two arguments forbid scrolling along an axis whose bar is hidden.
    if (name == nullptr || *name == vBars || *name == hBars)
        viewport.setScrollBarsShown (flag (tree, vBars), flag (tree, hBars), false, false);

    if (propertyMatches (scrollCellID, name) && tree.hasProperty (scrollCellID))
        scrollToCell (static_cast<int> (tree[scrollCellID]));
    if (propertyMatches (Ids::listen, name))
        setupListeners();

    if (propertyMatches (cellData, name) && tree.hasProperty (cellData))
    {
        // An array is used directly. Anything else leads to a load from the stream, if a URL is
        // set.
        if (tree[cellData].isArray())
            setCellData (tree[cellData]);
        else if (tree[Ids::absoluteURL].toString().isNotEmpty())
            populateFromStream (manager, tree, cellData);
    }

    // A resource named in the view document is loaded when the control tree registers the box (which
    // writes the path without telling the box, then "tree").
    if (name != nullptr && (*name == Ids::absoluteURL || *name == Ids::tree) && tree[Ids::absoluteURL].toString().isNotEmpty()
        && ! tree[cellData].isArray())
        populateFromStream (manager, tree, cellData);

    // Handled after "cellData", so in a full pass the records are in place before the view moves.
    if (propertyMatches (viewPos, name) && tree[viewPos].isArray())
    {
        const auto position = tree[viewPos];
        const auto first = getArrayElement (position, 0);
        const int x = first.isVoid() ? 0 : static_cast<int> (first);
        const int step = static_cast<int> (static_cast<float> (getArrayElement (position, 1)) / 10.0f);
        int y = 0;
        // Walks to the target in ten steps, making the cells along the way. For [0, 300] the step
        // is 30, and the view visits 30, 31, 60, 61 and so on up to 300 and 301.
        for (int i = 0; i < 10; ++i)
        {
            y += step;
            viewport.setViewPosition (x, y);
            updateVisibleCells (viewport.getViewArea());
            viewport.setViewPosition (x, y + 1);
            updateVisibleCells (viewport.getViewArea());
        }
    }

    applyProperty (*this, name, true);
}

void SVGCachedFlexBox::setCellData (const juce::var& data)
{
    auto& holder = getHolder();
    holder.clearRecords();
    // These are plain pointers to cells of the old data, so they go together with the records. The
    // next notification therefore does not list them as having left.
    visibleCells.clearQuick();

    if (data.isObject() && ! data.isArray())
    {
        // An object wraps its list under "cells". Without that property a void var is passed on,
        // which ends in the branch that sets the count to 0.
        setCellData (data.getProperty (cells, {}));
        return;
    }

    if (const auto* array = data.getArray())
    {
        // One prototype per genre, and what the records take from it, read once.
        struct Prototype
        {
            std::unique_ptr<juce::Component> component;
            // tried is set even when creation fails, so a bad genre is attempted once per call and
            // not once per element.
            bool tried = false, usable = false;
            juce::Rectangle<int> bounds, pair;
            int contextIndex = 0;
        };
        std::map<juce::String, Prototype> prototypes;
        const bool isWrapping = flag (propertyTree, wrap);
        const bool isHorizontal = flag (propertyTree, horizontal);
        std::vector<Record> records;
        records.reserve (static_cast<size_t> (array->size()));
        for (const auto& element : *array)
        {
            auto* object = element.getDynamicObject();
            if (object == nullptr)
                continue;
            Record record;
            // Named by position among the records, not in the array, so skipped elements leave no
            // gaps. getCellIndex and scrollToCell depend on the name being the record's index.
            record.name = juce::String (static_cast<int> (records.size()));
            record.properties = object->getProperties();
            record.genre = object->getProperty (Ids::genre).toString();

            auto& prototype = prototypes[record.genre];
            if (! prototype.tried)
            {
                prototype.tried = true;
                prototype.component.reset (manager.create (record.genre));
                prototype.usable = dynamic_cast<SVGClass*> (prototype.component.get()) != nullptr;
                if (prototype.usable)
                {
                    prototype.bounds = prototype.component->getBounds();
                    if (auto* container = dynamic_cast<SVGContainer*> (prototype.component.get()))
                    {
                        prototype.pair = container->getContextPair();
                        prototype.contextIndex = container->getContextIndex();
                    }
                }
            }

            if (! prototype.usable)
            {
                // The record stays in the list so that later indices do not shift.
                record.empty = true;
            }
            else
            {
                record.bounds = prototype.bounds;
                const auto pair = prototype.pair;
                // A cell that is itself a container is sized by its item count. Five items with a
                // pair of 30 x 20 give a width of 150 in a row; in a column the height is 100, or
                // contextIndex if that is larger. Wrapping boxes keep the prototype's bounds.
                if (pair.getWidth() >= 1 && pair.getHeight() >= 1 && ! isWrapping)
                {
                    const auto* list = object->getProperty (presetArray).getArray();
                    // "cellData" is a fallback for when "presetArray" is no array; with neither, k
                    // is 0.
                    if (list == nullptr)
                        list = object->getProperty (cellData).getArray();
                    const int k = list != nullptr ? list->size() : 0;
                    if (isHorizontal)
                        record.bounds.setWidth (k * pair.getWidth());
                    else
                        record.bounds.setHeight (juce::jmax (prototype.contextIndex, k * pair.getHeight()));
                }
            }
            records.push_back (std::move (record));
        }
        holder.setRecords (std::move (records));
        // Written after the records are handed over, so a listener to the count finds them in the
        // holder.
        propertyTree.setProperty (cellCount, array->size(), nullptr);
    }
    else
    {
        // Nothing usable: the box is empty, and its count must say so.
        propertyTree.setProperty (cellCount, 0, nullptr);
    }

    refreshView();
    // Without a "viewPos", new data starts at the first cell.
    if (! propertyTree.hasProperty (viewPos))
        scrollToCell (0);
}

// Does what the viewport's callback does, for changes of content that leave the view where it was.
// Cells are made first because getVisibleCells looks only among made ones.
void SVGCachedFlexBox::refreshView()
{
    const auto area = viewport.getViewArea();
    updateVisibleCells (area);
    notifyVisibleCells (getVisibleCells (area));
}

void SVGCachedFlexBox::layoutContent()
{
    FlexBoxParts::layoutViewport (*this, viewport, propertyTree, frame.getInsets());

    auto& holder = getHolder();
    holder.setBounds (0, 0, viewport.getWidth(), viewport.getHeight());
    // Data given before the box had a size (or while it had none) appears now.
    if (holder.layoutRecords (holder.getSpacing(), viewport.getWidth(), viewport.getHeight()))
        refreshView();
}

juce::Component* SVGCachedFlexBox::getCell (int index) const
{
    // The index counts the holder's children, not the records, so it need not match a cell's
    // number in the data. Out of range gives null.
    return getHolder().getChildComponent (index);
}

SVGControl* SVGCachedFlexBox::getCellControl (int index) const
{
    return dynamic_cast<SVGControl*> (getCell (index));
}

int SVGCachedFlexBox::getNumCells() const
{
    return getHolder().getNumChildComponents();
}

int SVGCachedFlexBox::getCellIndex (const juce::Component* component) const
{
    const auto& records = getRecords();
    // Climbs from the given component, so anything nested inside a cell resolves to that cell.
    // Cells may contain components with numeric IDs of their own, which is why name, bounds and
    // properties must all agree with the record.
    for (auto* c = component; c != nullptr; c = c->getParentComponent())
    {
        const auto id = c->getComponentID();
        // Nine digits at most keep the number within an int.
        if (id.isEmpty() || ! id.containsOnly ("0123456789") || id.length() > 9)
            continue;
        const int n = id.getIntValue();
        if (n >= static_cast<int> (records.size()))
            continue;
        const auto& record = records[static_cast<size_t> (n)];
        const auto* control = dynamic_cast<const SVGClass*> (c);
        // The name test also rejects IDs such as "007", which parse to 7 but differ from the
        // record's name "7".
        if (record.name != id || record.bounds != c->getBounds() || control == nullptr)
            continue;
        bool same = true;
        for (const auto& property : record.properties)
            if (control->propertyTree[property.name] != property.value)
            {
                same = false;
                break;
            }
        if (same)
            return n;
    }
    return -1;
}

void SVGCachedFlexBox::scrollToCell (int index)
{
    auto& holder = getHolder();
    // A made cell's own position is preferred; a record without a component supplies its laid-out
    // bounds. An index outside the records leaves the view where it is.
    if (auto* cell = holder.findMadeCell (juce::String (index)))
        viewport.setViewPosition (cell->getPosition());
    else if (index >= 0 && index < static_cast<int> (holder.records.size()))
        viewport.setViewPosition (holder.records[static_cast<size_t> (index)].bounds.getPosition());
    // Called directly, since moving to the position already shown need not trigger the viewport's
    // callback.
    updateVisibleCells (viewport.getViewArea());
}

void SVGCachedFlexBox::setAccessibleTitle (const juce::String& text)
{
    FlexBoxParts::setAccessibleTitle (*this, viewport, text);
}

void SVGCachedFlexBox::updateVisibleCells (const juce::Rectangle<int>& area)
{
    auto& holder = getHolder();
    // Before a layout the records have no positions to search by.
    if (holder.isVisible() && holder.isLaidOut())
    {
        // One view size is added on each side, so short scrolls find their cells ready. A view of
        // 200 x 100 at (0, 500) searches 600 x 300 from (-200, 400).
        const juce::Rectangle<int> realisation (area.getX() - area.getWidth(), area.getY() - area.getHeight(),
                                                3 * area.getWidth(), 3 * area.getHeight());
        holder.makeCells (holder.findRecordsIn (realisation));
    }
    if (visibleAreaCallback)
        visibleAreaCallback (*this, area);
    if (propertyTree[Ids::cmd].toString() == sendPos)
    {
        const auto view = viewport.getViewArea();
        sendCommand (juce::Array<juce::var> { view.getX(), view.getY() });
    }
}

void SVGCachedFlexBox::notifyVisibleCells (const CellList& nowVisible)
{
    CellList left;
    // With nothing in view, all the cells shown before have left.
    if (nowVisible.isEmpty())
    {
        left = visibleCells;
    }
    else
    {
        const std::unordered_set<juce::Component*> now (nowVisible.begin(), nowVisible.end());
        for (auto* cell : visibleCells)
            if (now.count (cell) == 0)
                left.add (cell);
    }
    if (cellFactory)
        cellFactory (*this, nowVisible, left);
    // Replaced last, since the list of departed cells is worked out from the old value.
    visibleCells = nowVisible;
}

SVGCachedFlexBox::CellList SVGCachedFlexBox::getVisibleCells (const juce::Rectangle<int>& area) const
{
    const auto& holder = getHolder();
    CellList result;
    // A hidden holder reports no cells, so the next notification lists the earlier ones as having
    // left.
    if (! holder.isVisible())
        return result;
    for (auto* cell : holder.findMadeCellsNear (area))
    {
        if (! cell->isVisible())
            continue;
        const auto b = cell->getBounds();
        // One corner inside the area is enough, so partly scrolled cells count as visible.
        if (area.contains (b.getTopLeft()) || area.contains (b.getTopRight()) || area.contains (b.getBottomLeft())
            || area.contains (b.getBottomRight()))
            result.add (cell);
    }
    // Last made first, as the holder's children from the last to the first.
    std::sort (result.begin(), result.end(),
               [&holder] (juce::Component* a, juce::Component* b) { return holder.getMadeOrder (a) > holder.getMadeOrder (b); });
    return result;
}

void SVGCachedFlexBox::setFrame (juce::Array<juce::Component*> parts)
{
    // This updates the frame's insets; the viewport takes them up when layoutContent next runs.
    frame.set (*this, std::move (parts));
}

void SVGCachedFlexBox::layoutFrame()
{
    frame.layout (*this);
}

void SVGCachedFlexBox::enablementChanged()
{
    applyDisabledAlpha (*this);
}

void SVGCachedFlexBox::paint (juce::Graphics& g)
{
    FlexBoxParts::paintUnderlay (*this, viewport, propertyTree, g);
}

void SVGCachedFlexBox::resized()
{
    // The frame goes first because layoutContent reads the insets it computes.
    layoutFrame();
    layoutContent();
}
} // namespace Tandrel
