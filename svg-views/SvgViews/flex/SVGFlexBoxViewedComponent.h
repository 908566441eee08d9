#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Tandrel
{
class SVGFlexBox;

/** The cell holder of a flex box: the viewport's viewed component, owning the cells in display order and
    laying them out with FlexLayout. New cells are named by their position in the list they came in (or by
    their "componentID" property) and registered under the box's path when the box is in a control tree.

    Threading: message thread only.
    @see SVGFlexBox, FlexLayout */
class SVGFlexBoxViewedComponent : public juce::Component
{
public:
    explicit SVGFlexBoxViewedComponent (SVGFlexBox& owner);
    ~SVGFlexBoxViewedComponent() override;

    /** Appends the components (ownership passes), from the last to the first when reversed, names them,
        lays all cells out and registers the new ones. An empty list changes nothing. */
    void setCells (const juce::Array<juce::Component*>& newCells, bool reversed);
    void clearCells();
    /** Spacing, width and height of 0 or less take the stored spacing and the holder's own size. */
    void layoutCells (int spacingToUse = 0, int width = 0, int height = 0);

    void setHorizontal (bool value);
    void setWrap (bool value);
    void setSpacing (int value);
    void setCentre (bool value) noexcept { centre = value; }
    void setAlignFlexEnd (bool value) noexcept { alignFlexEnd = value; }
    void setAutoIncIds (bool value) noexcept { autoIncIds = value; }
    void setUsePropertyForIDs (bool value) noexcept { usePropertyForIDs = value; }
    void setRegisterCells (bool value) noexcept { registerCells = value; }

    bool isHorizontal() const noexcept { return horizontal; }
    int getSpacing() const noexcept { return spacing; }
    const juce::OwnedArray<juce::Component>& getCells() const noexcept { return cells; }

    /** The index of the cell that is the component or its nearest ancestor; -1 for none. */
    int getCellIndex (const juce::Component* component) const;
    bool containsCell (const juce::Component* component) const { return cells.contains (component); }
    juce::Component* findCellOf (const juce::Component* component) const;
    /** The last cell whose bounds contain the point. */
    juce::Component* findCellAt (juce::Point<int> point) const;
    /** The position of cell n (the integer part) moved along the main axis by the fraction of its main
        size; (0, 0) outside the cells. */
    juce::Point<int> getPositionAt (float index) const;

protected:
    SVGFlexBox& owner;
    juce::OwnedArray<juce::Component> cells;

private:
    bool horizontal = false;
    bool wrap = false;
    bool centre = false;
    bool registerCells = true;
    bool alignFlexEnd = false;
    bool autoIncIds = true;
    bool usePropertyForIDs = false;
    int spacing = 0;

    JUCE_DECLARE_NON_COPYABLE (SVGFlexBoxViewedComponent)
};
} // namespace Tandrel
