#pragma once

#include <SvgViews/core/SVGContainer.h>
#include <SvgViews/flex/FlexFrame.h>
#include <SvgViews/flex/SVGViewPort.h>

#include <functional>
#include <map>
#include <unordered_map>
#include <vector>

namespace Tandrel
{
/** The long list of the views, registered as "CachedFlexBox": it keeps one record per cell of its
    "cellData" (genre, properties, name, bounds), lays the records out with the flex box's line rules
    (lines follow each other without spacing) and makes a live cell only when its record comes within one
    view of the visible area. Made cells stay until the next cell data; a later layout never moves them.

    Each genre is made once per cell data to learn its size; a container genre answers with its context
    (getContextPair, getContextIndex) for the cell's "presetArray" (else "cellData") count. A record whose
    genre makes nothing is kept as a 0 × 0 record that is never made and takes no space, so names stay the
    element positions of the data. "cellCount" counts every element, records only objects.

    The cell factory hears which made cells are visible (at least one corner inside the view, last made
    first) and which left the view; the row callback hears of cells as they are made and registered. With
    "cmd" "sendPos" every update sends the view position. A layout for a size below 1 keeps records and cells
    as they are; the next positive size lays them out and makes the cells near the view.

    Records are found by position (they are laid out in order) and made cells through an index by ID and one
    by position, so an update costs what is near the view, not what the list holds.

    Threading: message thread only.
    @see SVGFlexBox, FlexLayout */
class SVGCachedFlexBox : public SVGContainer, public juce::Component
{
public:
    static constexpr auto keyword = "CachedFlexBox";

    using CellList = juce::Array<juce::Component*>;
    using CellFactory = std::function<void (SVGCachedFlexBox&, CellList visible, CellList left)>;
    using RowCallback = std::function<void (SVGCachedFlexBox&, const CellList& made)>;
    using VisibleAreaCallback = std::function<void (SVGCachedFlexBox&, const juce::Rectangle<int>& area)>;

    struct Record
    {
        juce::Rectangle<int> bounds;
        juce::NamedValueSet properties;
        juce::String genre;
        juce::String name;
        bool made = false;
        /** Its genre made nothing: never made, no space. */
        bool empty = false;
    };

    class ViewedComponent;

    SVGCachedFlexBox (const SVGManager& manager, const std::shared_ptr<juce::XmlElement>& genre,
                      const juce::XmlElement* instance);
    ~SVGCachedFlexBox() override;

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void setCellData (const juce::var& cellData) override;
    void layoutContent() override;

    void setCellFactory (CellFactory factory) { cellFactory = std::move (factory); }
    void setRowCallback (RowCallback callback) { rowCallback = std::move (callback); }
    void setVisibleAreaCallback (VisibleAreaCallback callback) { visibleAreaCallback = std::move (callback); }

    /** The made cells in the order they were made. */
    juce::Component* getCell (int index) const;
    SVGControl* getCellControl (int index) const;
    int getNumCells() const;
    /** The record number of the cell that is the component or an ancestor, while it still matches its record
        (name, bounds and properties); -1 otherwise. */
    int getCellIndex (const juce::Component* component) const;
    /** Brings the cell with that record number (its made cell, else its record's place) to the view's
        origin. */
    void scrollToCell (int index);
    void setAccessibleTitle (const juce::String& text);

    /** Makes the records near the area (in the holder's coordinates) and reports the area. */
    void updateVisibleCells (const juce::Rectangle<int>& area);
    /** Tells the factory which cells are visible now and which left the view since the last call. */
    void notifyVisibleCells (const CellList& nowVisible);
    /** Made cells with a corner inside the area, last made first; none while the holder is hidden. */
    CellList getVisibleCells (const juce::Rectangle<int>& area) const;

    void setFrame (juce::Array<juce::Component*> parts);
    void layoutFrame();

    SVGViewPort& getViewport() noexcept { return viewport; }
    ViewedComponent& getHolder() const;
    const std::vector<Record>& getRecords() const;

    void enablementChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    friend class ViewedComponent;
    void refreshView();

    SVGViewPort viewport;
    FlexFrame frame;
    VisibleAreaCallback visibleAreaCallback;
    CellFactory cellFactory;
    RowCallback rowCallback;
    CellList visibleCells;

    JUCE_DECLARE_NON_COPYABLE (SVGCachedFlexBox)
};

/** The cached box's holder: the records, the made cells and their indexes. Message thread only. */
class SVGCachedFlexBox::ViewedComponent : public juce::Component, private juce::ComponentListener
{
public:
    explicit ViewedComponent (SVGCachedFlexBox& owner);
    ~ViewedComponent() override;

    /** Lays the records out; false (and nothing changes) for an available size below 1 or no records. */
    bool layoutRecords (int spacingToUse = 0, int width = 0, int height = 0);
    void clearRecords();
    void setRecords (std::vector<Record> newRecords);
    /** Makes the records that are not made yet and have no cell of their name. */
    void makeCells (const std::vector<int>& recordIndexes);
    /** Adopts the cells (children, registered), then calls the row callback with them. */
    void addMadeCells (const CellList& cells);
    /** The cell of one record, placed and named; the record is not marked. */
    juce::Component* makeCell (const Record& record) const;
    /** Adds each component whose ID is no made cell's yet (ownership passes; the others are deleted). */
    void addCellsOnce (const CellList& cells);
    juce::Point<int> getPositionAt (float index) const;

    /** Indexes of the records not made whose bounds intersect the area, in record order. */
    std::vector<int> findRecordsIn (const juce::Rectangle<int>& area) const;
    /** The made cells that may have a corner inside the area (a superset), any order. */
    CellList findMadeCellsNear (const juce::Rectangle<int>& area) const;
    juce::Component* findMadeCell (const juce::String& name) const;
    int getMadeOrder (juce::Component* cell) const;

    bool setHorizontal (bool value);
    bool setWrap (bool value);
    bool setSpacing (int value);
    void setCentre (bool value) noexcept { centre = value; }
    bool isHorizontal() const noexcept { return horizontal; }
    bool isWrapping() const noexcept { return wrap; }
    int getSpacing() const noexcept { return spacing; }
    bool isLaidOut() const noexcept { return laidOut; }

    std::vector<Record> records;
    juce::OwnedArray<juce::Component> madeCells;

private:
    void componentMovedOrResized (juce::Component& cell, bool moved, bool resized) override;
    int lineKey (juce::Rectangle<int> bounds) const { return wrap ? (horizontal ? bounds.getY() : bounds.getX()) : (horizontal ? bounds.getX() : bounds.getY()); }
    int lineSpan (juce::Rectangle<int> bounds) const { return wrap ? (horizontal ? bounds.getHeight() : bounds.getWidth()) : (horizontal ? bounds.getWidth() : bounds.getHeight()); }
    void indexCell (juce::Component& cell);
    void rebuildCellIndex();

    SVGCachedFlexBox& owner;
    bool horizontal = false;
    bool wrap = false;
    bool centre = false;
    int spacing = 0;
    bool laidOut = false;

    // Records with a size, in record order, and the largest extent of one along the search axis.
    std::vector<int> placedRecords;
    int recordSpan = 0;

    struct MadeCell
    {
        int order = 0;
        std::multimap<int, juce::Component*>::iterator position;
    };
    std::map<juce::String, juce::Component*> madeByName;
    std::unordered_map<juce::Component*, MadeCell> madeIndex;
    std::multimap<int, juce::Component*> madeByPosition;
    int cellSpan = 0;
};
} // namespace Tandrel
