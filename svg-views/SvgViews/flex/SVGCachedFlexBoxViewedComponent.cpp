/*
 * Stores the records of a long list, places them in lines and turns chosen ones into live cells.
 * setRecords drops the old list with its cells and lays the new one out; findRecordsIn names the
 * records in an area that still lack a cell, and makeCells builds them and passes the batch to
 * addMadeCells, which parents, indexes and registers them before the row callback. Both position
 * searches rely on keys along one axis plus the largest extent on it, so the stored keys must fit
 * the flags horizontal and wrap.
 */
#include <SvgViews/core/PropertyIds.h>
#include <SvgViews/core/SVGManager.h>
#include <SvgViews/flex/FlexBoxParts.h>
#include <SvgViews/flex/SVGCachedFlexBox.h>

#include <algorithm>

namespace Tandrel
{
SVGCachedFlexBox::ViewedComponent::ViewedComponent (SVGCachedFlexBox& o) : owner (o)
{
}

SVGCachedFlexBox::ViewedComponent::~ViewedComponent()
{
    clearRecords();
}

bool SVGCachedFlexBox::ViewedComponent::layoutRecords (int spacingToUse, int width, int height)
{
    auto layout = FlexBoxParts::makeLayout (horizontal, wrap, centre, spacingToUse > 0 ? spacingToUse : spacing, width,
                                            height, *this, owner.propertyTree);
    layout.spaceBetweenLines = false;

    // Both lists run parallel to records, empty ones included, so a record's own index finds its
    // position in the result. Sizes go in and positions are written back, which lets the same
    // records be laid out again.
    std::vector<juce::Point<int>> sizes;
    std::vector<bool> skipped;
    sizes.reserve (records.size());
    skipped.reserve (records.size());
    for (const auto& record : records)
    {
        sizes.emplace_back (record.bounds.getWidth(), record.bounds.getHeight());
        skipped.push_back (record.empty);
    }

    // Without a size, records and cells stay as they are: the next positive size lays them out.
    const auto result = layout.apply (sizes, skipped);
    if (! result.has_value())
        return false;

    placedRecords.clear();
    recordSpan = 0;
    for (size_t i = 0; i < records.size(); ++i)
    {
        if (records[i].empty)
            continue;
        records[i].bounds.setPosition (result->positions[i]);
        placedRecords.push_back (static_cast<int> (i));
        // findRecordsIn steps back by this much, so it has to cover the longest record on the
        // search axis.
        recordSpan = juce::jmax (recordSpan, lineSpan (records[i].bounds));
    }
    if (result->holderSize.has_value())
        setSize (result->holderSize->x, result->holderSize->y);
    laidOut = true;
    return true;
}

void SVGCachedFlexBox::ViewedComponent::clearRecords()
{
    records.clear();
    placedRecords.clear();
    recordSpan = 0;
    laidOut = false;
    // Hidden before they go: each part of a cell that leaves a window on screen first asks whether the window
    // is minimised, a round trip to the X server, so thousands of made cells took seconds to delete.
    for (auto* cell : madeCells)
    {
        cell->removeComponentListener (this);
        cell->setVisible (false);
    }
    // The indexes hold bare pointers to the cells, so they are emptied before the cells are
    // deleted.
    madeByName.clear();
    madeIndex.clear();
    madeByPosition.clear();
    cellSpan = 0;
    while (! madeCells.isEmpty())
        madeCells.removeLast();
}

void SVGCachedFlexBox::ViewedComponent::setRecords (std::vector<Record> newRecords)
{
    clearRecords();
    records = std::move (newRecords);
    layoutRecords (spacing);
}

std::vector<int> SVGCachedFlexBox::ViewedComponent::findRecordsIn (const juce::Rectangle<int>& area) const
{
    std::vector<int> found;
    if (area.isEmpty())
        return found;
    const int start = wrap ? (horizontal ? area.getY() : area.getX()) : (horizontal ? area.getX() : area.getY());
    const int end = start + (wrap ? (horizontal ? area.getHeight() : area.getWidth()) : (horizontal ? area.getWidth() : area.getHeight()));
    // Laid out in order: the search axis never goes back, so the first candidate is found by bisection.
    auto it = std::lower_bound (placedRecords.begin(), placedRecords.end(), start - recordSpan,
                                [this] (int index, int value) { return lineKey (records[static_cast<size_t> (index)].bounds) < value; });
    // With an area from 100 to 300 and a recordSpan of 40 the scan starts at key 60, as a record
    // at 59 ends at 99 at the latest. It stops at key 300; the intersection test drops those in
    // between that miss the area.
    for (; it != placedRecords.end(); ++it)
    {
        const auto& record = records[static_cast<size_t> (*it)];
        if (lineKey (record.bounds) >= end)
            break;
        if (! record.made && record.bounds.getWidth() > 0 && record.bounds.getHeight() > 0 && record.bounds.intersects (area))
            found.push_back (*it);
    }
    return found;
}

SVGCachedFlexBox::CellList SVGCachedFlexBox::ViewedComponent::findMadeCellsNear (const juce::Rectangle<int>& area) const
{
    CellList found;
    const int start = wrap ? (horizontal ? area.getY() : area.getX()) : (horizontal ? area.getX() : area.getY());
    const int end = start + (wrap ? (horizontal ? area.getHeight() : area.getWidth()) : (horizontal ? area.getWidth() : area.getHeight()));
    // The keys come from the cells' present bounds, not from the records, so a cell moved out of
    // record order is still found. The upper end is inclusive and nothing is tested across the
    // axis, hence a superset.
    for (auto it = madeByPosition.lower_bound (start - cellSpan); it != madeByPosition.end() && it->first <= end; ++it)
        found.add (it->second);
    return found;
}

juce::Component* SVGCachedFlexBox::ViewedComponent::findMadeCell (const juce::String& name) const
{
    const auto it = madeByName.find (name);
    return it != madeByName.end() ? it->second : nullptr;
}

int SVGCachedFlexBox::ViewedComponent::getMadeOrder (juce::Component* cell) const
{
    const auto it = madeIndex.find (cell);
    return it != madeIndex.end() ? it->second.order : -1;
}

juce::Component* SVGCachedFlexBox::ViewedComponent::makeCell (const Record& record) const
{
    std::unique_ptr<juce::Component> cell (owner.getManager().create (record.genre));
    // A component that is no SVGClass cannot take the record's properties; the unique_ptr deletes
    // it on return.
    auto* control = dynamic_cast<SVGClass*> (cell.get());
    if (control == nullptr)
        return nullptr;
    control->applyProperties (record.properties, nullptr);
    // Set after the properties, so the record's name and place win over an ID or bounds that
    // applying them may have set.
    cell->setComponentID (record.name);
    cell->setBounds (record.bounds);
    return cell.release();
}

void SVGCachedFlexBox::ViewedComponent::makeCells (const std::vector<int>& recordIndexes)
{
    CellList made;
    for (const int index : recordIndexes)
    {
        auto& record = records[static_cast<size_t> (index)];
        // A cell of that name may have come in through addCellsOnce. Its record is not marked
        // here, so findRecordsIn can return it again and the name lookup skips it again.
        if (record.made || findMadeCell (record.name) != nullptr)
            continue;
        auto* cell = makeCell (record);
        // The record stays unmarked, so it is tried again when next asked for.
        if (cell == nullptr)
            continue;
        records[static_cast<size_t> (record.name.getIntValue())].made = true;
        made.add (cell);
    }
    if (! made.isEmpty())
        addMadeCells (made);
}

void SVGCachedFlexBox::ViewedComponent::addMadeCells (const CellList& cells)
{
    for (auto* cell : cells)
    {
        madeCells.add (cell);
        addAndMakeVisible (cell);
        indexCell (*cell);
    }
    // A second pass, so that the whole batch is already parented and indexed when the first cell
    // is registered.
    if (auto controlTree = owner.getControlTree())
        for (auto* cell : cells)
            controlTree->registerComponentTree (*cell);
    if (owner.rowCallback)
        owner.rowCallback (owner, cells);
}

void SVGCachedFlexBox::ViewedComponent::addCellsOnce (const CellList& cells)
{
    CellList added;
    for (auto* cell : cells)
    {
        if (findMadeCell (cell->getComponentID()) != nullptr)
            delete cell;
        else
            added.add (cell);
    }
    if (! added.isEmpty())
        addMadeCells (added);
}

juce::Point<int> SVGCachedFlexBox::ViewedComponent::getPositionAt (float index) const
{
    return FlexBoxParts::positionAt (index, static_cast<int> (records.size()), horizontal,
                                     [this] (int n) { return records[static_cast<size_t> (n)].bounds; });
}

bool SVGCachedFlexBox::ViewedComponent::setHorizontal (bool value)
{
    if (horizontal == value)
        return false;
    horizontal = value;
    // lineKey and lineSpan read this flag; keys stored for the old axis would make
    // findMadeCellsNear miss cells.
    rebuildCellIndex();
    return true;
}

bool SVGCachedFlexBox::ViewedComponent::setWrap (bool value)
{
    if (wrap == value)
        return false;
    wrap = value;
    rebuildCellIndex();
    return true;
}

bool SVGCachedFlexBox::ViewedComponent::setSpacing (int value)
{
    if (spacing == value)
        return false;
    spacing = value;
    return true;
}

void SVGCachedFlexBox::ViewedComponent::indexCell (juce::Component& cell)
{
    auto& entry = madeIndex[&cell];
    if (entry.order == 0 && madeByName.count (cell.getComponentID()) == 0)
    {
        // The lookup above has already added the entry, so the first cell gets 1 and 0 stays free
        // to mark an entry without a number.
        entry.order = static_cast<int> (madeIndex.size());
        madeByName[cell.getComponentID()] = &cell;
        cell.addComponentListener (this);
    }
    else
    {
        madeByPosition.erase (entry.position);
    }
    entry.position = madeByPosition.emplace (lineKey (cell.getBounds()), &cell);
    // This only grows: a cell that shrinks leaves the span too large, which costs a longer scan
    // but misses nothing. rebuildCellIndex and clearRecords start it afresh.
    cellSpan = juce::jmax (cellSpan, lineSpan (cell.getBounds()));
}

void SVGCachedFlexBox::ViewedComponent::rebuildCellIndex()
{
    // Clearing invalidates the iterator kept in each entry, so the loop has to replace them all.
    // The order numbers stay.
    madeByPosition.clear();
    cellSpan = 0;
    for (auto& [cell, entry] : madeIndex)
    {
        entry.position = madeByPosition.emplace (lineKey (cell->getBounds()), cell);
        cellSpan = juce::jmax (cellSpan, lineSpan (cell->getBounds()));
    }
}

void SVGCachedFlexBox::ViewedComponent::componentMovedOrResized (juce::Component& cell, bool, bool)
{
    // A cell the application moves is found at its new place.
    if (madeIndex.count (&cell) != 0)
        indexCell (cell);
}
} // namespace Tandrel
