#pragma once

#include <SvgViews/flex/SVGFlexBox.h>

namespace Tandrel
{
/** A flex box whose cells the user reorders by dragging, registered as "DragAndDropFlexBox".

    A press on a part with "draggable" true (or below one) arms the drag; the first movement starts it with a
    snapshot of that handle as the image, inside the window. While over the cells a line of "dropColour"
    ("dropStroke" thick) shows the side of the cell under the pointer where the cell would land (for a
    horizontal box it covers "dropPercent" of the cell's height, centred); over the dragged cell itself
    none. A drop that changes the order sends the command {"stateId": "rearrange", "source", "target"}, the
    target counted before the dragged cell is removed; with "autoRearrange" the box moves the cell itself.
    Cells keep their IDs and paths when they move.

    Threading: message thread only.
    @see SVGFlexBox */
class SVGDragAndDropFlexBox : public SVGFlexBox
{
public:
    static constexpr auto keyword = "DragAndDropFlexBox";

    class ViewedComponent;

    SVGDragAndDropFlexBox (const SVGManager& manager, const std::shared_ptr<juce::XmlElement>& genre,
                           const juce::XmlElement* instance);

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;

    ViewedComponent& getHolder() const;

private:
    void applyDragProperties (const juce::Identifier* name);
};

/** The holder of a drag-and-drop box: drag source container and drop target of its own cells. */
class SVGDragAndDropFlexBox::ViewedComponent : public SVGFlexBoxViewedComponent,
                                               public juce::DragAndDropContainer,
                                               public juce::DragAndDropTarget
{
public:
    explicit ViewedComponent (SVGFlexBox& owner);
    ~ViewedComponent() override;

    bool isInterestedInDragSource (const SourceDetails& details) override;
    void itemDragMove (const SourceDetails& details) override;
    void itemDragExit (const SourceDetails& details) override;
    void itemDropped (const SourceDetails& details) override;
    void paintOverChildren (juce::Graphics& g) override;

    /** The line shown for the current drop target; empty without one. */
    juce::Line<float> getDropLine() const;

    juce::Component* getDropTarget() const noexcept { return dropTarget; }
    bool isArmed() const noexcept { return mouseHook.armed; }
    bool getInsertBefore() const noexcept { return insertBefore; }

    float dropStroke = 1.0f;
    float dropPercent = 75.0f;
    bool autoRearrange = false;
    juce::Colour dropColour { 0xffffffff };

private:
    template <typename Holder>
    struct MouseEventsHook : juce::MouseListener
    {
        explicit MouseEventsHook (Holder& h) : owner (h) {}
        void mouseDown (const juce::MouseEvent& e) override { owner.pressed (e); }
        void mouseDrag (const juce::MouseEvent& e) override { owner.dragged (e); }
        void mouseUp (const juce::MouseEvent&) override { owner.released(); }

        Holder& owner;
        bool armed = false;
        juce::Component::SafePointer<juce::Component> sourceCell;
        juce::Component::SafePointer<juce::Component> dragHandle;
    };

    void pressed (const juce::MouseEvent& e);
    void dragged (const juce::MouseEvent& e);
    void released();

    MouseEventsHook<ViewedComponent> mouseHook { *this };
    juce::Component* dropTarget = nullptr;
    bool insertBefore = true;
};
} // namespace Tandrel
