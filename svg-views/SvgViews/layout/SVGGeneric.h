#pragma once

#include <SvgViews/core/SVGControl.h>
#include <SvgViews/layout/ResizeToFitContent.h>

namespace Tandrel
{
/** The plain container, registered as "Generic": whole views, dialogues and rows are genres of it.

    Its constructor cuts the genre drawing into layers, in z-order: the background (everything but the
    children, the "front" and "ignore" layers and "highlight"), one child per element below the root whose
    id names a genre (a live control at the bounds of its drawing, or the drawing when no control can be
    made), and the "front" layers. The container takes the bounds of its view box. A "highlight" layer is
    shown while the mouse is over it, and with "fwdClickAway" "full" a click outside its "mainPopup" area
    runs its "fwd". With "forward" every property change but "bounds" is copied to its child controls. The
    layers are built once; later property changes never rebuild them.

    Threading: message thread only.
    @see ResizeToFitContent, SVGControl */
class SVGGeneric : public juce::Component, public SVGControl, public ResizeToFitContent<SVGGeneric>
{
public:
    static constexpr auto keyword = "Generic";

    SVGGeneric (const SVGManager& manager, const std::shared_ptr<juce::XmlElement>& genre,
                const juce::XmlElement* instance);
    ~SVGGeneric() override;

    /** The property handler; subclasses call it first for their own trees. A null name runs every row. */
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;

    /** The names of a property: an array gives the texts of all its elements (empty ones too); any other
        value its text when that is not empty, else none. */
    juce::StringArray readNameList (const juce::Identifier& property) const { return readNameList (propertyTree[property]); }
    static juce::StringArray readNameList (const juce::var& value);

    const juce::OwnedArray<juce::Component>& getLayers() const noexcept { return layers; }
    juce::Rectangle<int> getPopupArea() const noexcept { return popupArea; }
    juce::Component* getHighlightLayer() const noexcept { return highlightLayer.get(); }

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void parentHierarchyChanged() override;
    void resized() override;

private:
    void buildLayers (const std::shared_ptr<juce::XmlElement>& genre);
    void showHighlight (bool shouldShow);

    juce::OwnedArray<juce::Component> layers;
    bool forwardEnabled = false;
    juce::Rectangle<int> popupArea;
    std::unique_ptr<juce::Component> highlightLayer;

    JUCE_DECLARE_NON_COPYABLE (SVGGeneric)
};
} // namespace Tandrel
