#pragma once

#include <SvgViews/layout/SVGGeneric.h>

#include <memory>

namespace Tandrel
{
class RotaryDial;
class SVGButton;

/** The tile of the product grid, registered as "ProductCell" and built from the document
    "KWProduct::class:ProductCell::highlight:true". It turns five simple properties into changes of its
    children, so that the grid's tile data never addresses them one by one:

        "tintVisible"          shows or hides the dark tint over the picture
        "progressVisible"      writes the dial's "visible", then shows or hides the dial
        "progressPercent"      0 to 100, written as the dial's "value" (times 0.01)
        "actionButtonText"     the action button's "label"
        "actionButtonVisible"  the action button's "visible" (its label is kept)

    The tint is drawn from the genre's "tint" layer and owned by the tile; it sits on top of the picture
    ("productImage") at (0, 0). A mouse-up of any button, wherever it is released, writes "clicked" true and
    then false; a "clicked" handler may delete the tile, so the second write happens only while it lives.
    Assistive technology sees a button titled "Product Cell" (the grid writes the product key instead) whose
    press clicks the tile through its window's peer.

    A genre without "progressDial", "actionButton", "productImage" or "tint" still builds; the properties that
    need a missing child do nothing.

    Threading: message thread only. The accessible press blocks the message thread for 1 ms between its two
    mouse events.
    @see SVGGeneric, RotaryDial, SVGButton */
class ProductCell : public SVGGeneric
{
public:
    static constexpr auto keyword = "ProductCell";

    ProductCell (const SVGManager& manager, const std::shared_ptr<juce::XmlElement>& genre,
                 const juce::XmlElement* instance);
    ~ProductCell() override;

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void mouseUp (const juce::MouseEvent&) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    /** Clicks the tile as a user would: a left-button press at its centre through its window's peer, 1 ms,
        and the release. Nothing for a tile on no peer. */
    void simulateClick();

    SVGButton* getActionButton() const noexcept { return actionButton; }
    RotaryDial* getProgressDial() const noexcept { return progressDial; }
    juce::Component* getTint() const noexcept { return tint.get(); }

private:
    void setupProgressDial();
    void setupActionButton();
    void setupTint (const std::shared_ptr<juce::XmlElement>& genre);
    void setupAccessibility();

    RotaryDial* progressDial = nullptr;
    SVGButton* actionButton = nullptr;
    std::unique_ptr<juce::Component> tint;

    JUCE_DECLARE_NON_COPYABLE (ProductCell)
};
} // namespace Tandrel
