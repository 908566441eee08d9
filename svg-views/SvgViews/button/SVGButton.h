#pragma once

#include <SvgViews/button/ButtonIds.h>
#include <SvgViews/button/DrawableButtonBase.h>
#include <SvgViews/core/AccessibilityWrapper.h>
#include <SvgViews/core/DrawableCache.h>
#include <SvgViews/core/SVGControl.h>
#include <SvgViews/layout/ResizeToFitContent.h>

#include <array>
#include <functional>
#include <memory>

namespace Tandrel
{
class SVGLabel;

/** The clickable element of the views, registered as "Button": tab, action and page buttons, check boxes.

    Its artwork is a genre with one group per state ("normal", "over", "down", "disabled" and the "On"
    twins), a "label" layer that is a label control (and "secondaryLabel" with "twoLabels"), and optional
    highlight layers. The property tree follows what happens to the button ("value", "buttonState",
    "clicked", "modifiers", "gesture", "focused", "dragDispX"); a click runs the command, the forward and
    the page switch. The state groups' ids carry properties for the label ("over::textColour:...").

    The constructor writes "value" (the toggle state) after initialise: a "value" only in the genre id has
    no effect, one in the instance id takes effect when the creator applies it.

    A "clicked" handler, a command or a forward may delete the view, and the button with it: the click
    sequence, "clickButton" and mouse-up stop as soon as the button is gone.

    Threading: message thread only.
    @see DrawableButtonBase, SVGControl */
class SVGButton : public AccessibilityWrapper<DrawableButtonBase, SVGButton>,
                  public SVGControl,
                  public ResizeToFitContent<SVGButton>,
                  public juce::Button::Listener
{
public:
    static constexpr auto keyword = "Button";

    /** The state artwork of one button: eight layer slots loaded from the genre, filled from fallbacks and
        shared through the manager's drawable cache under the genre, the layer and the colour key. */
    class Layers
    {
    public:
        struct Slot
        {
            std::shared_ptr<juce::XmlElement> element;
            ReferenceCountedDrawablePointer::Ptr drawable;
            juce::String layerId;
            juce::ValueTree properties { "svgProperties" };
        };

        Layers (const SVGManager& manager, std::shared_ptr<juce::XmlElement> genre);

        /** Loads the eight state groups, fills missing ones from their fallbacks and reads each real
            group's id tokens into its properties. */
        void findLayers();
        /** Every slot's drawable from the cache (built and added on a miss); the normal slot's drawable is
            the fallback of the others, an empty rectangle when it has none. */
        void resolveDrawables();
        /** The eight drawables into the button (copies). */
        void applyImages (DrawableButtonBase& button) const;

        /** The slot of the button's state, as the label takes its properties. */
        const Slot& slotFor (const juce::Button& button) const;

        static const char* const* stateNames();

        const SVGManager& manager;
        std::shared_ptr<juce::XmlElement> genre;
        juce::String genreName;
        juce::String colourKey;
        std::array<Slot, DrawableButtonBase::slotCount> slots;

    private:
        void resolve (Slot& slot, const ReferenceCountedDrawablePointer::Ptr& fallback);
    };

    SVGButton (const SVGManager& manager, const std::shared_ptr<juce::XmlElement>& genre,
               const juce::XmlElement* instance);
    /** A button of the genre that shows copies of the prototype's images and shares its label property
        sets; a null prototype leaves it empty. */
    SVGButton (const SVGButton* prototype, const SVGManager& manager, const std::shared_ptr<juce::XmlElement>& genre);
    ~SVGButton() override;

    /** The property handler; a null name runs every row. */
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;

    SVGLabel* getLabel() const;
    SVGLabel* getSecondaryLabel() const;
    juce::Component* getLabelComponent() const noexcept { return label.get(); }
    Layers* getLayers() const noexcept { return layers.get(); }
    juce::Drawable* getHighlight() const noexcept { return highlight.get(); }
    juce::Drawable* getStateHighlight (const juce::String& key) const;

    /** The click sequence. */
    void buttonClicked (juce::Button*) override;

    /** Moves the page switcher named by "pageSwitcher" one page up or down. */
    void switchPage();

    /** The current state's label properties and opacity onto the label (from the layers of stateSource). */
    static void applyStateToLabel (juce::Component* labelComponent, const Layers& layers, const juce::Button& stateSource);

    void applyButtonColour();
    void applyButtonStateColours();
    void applyReplaceColour();

    /** Whether the process is a standalone application (keys are handled only then); tests replace it.
        The default asks JUCE. An empty function restores it. */
    static void setStandaloneCheck (std::function<bool()> check);
    static bool isStandalone();

    //==================================================================================================
    void buttonStateChanged() override;
    void resized() override;
    void enablementChanged() override;
    bool hitTest (int x, int y) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void focusGained (FocusChangeType) override;
    void focusLost (FocusChangeType) override;

protected:
    /** Steps 3 to 6 of the construction; false without a genre. */
    bool build (const std::shared_ptr<juce::XmlElement>& genre, const juce::XmlElement* instance);
    /** The button's layout transform for the current image (identity when none applies). */
    juce::AffineTransform getLayoutTransform() const;
    bool isRegistered() const { return propertyTree.hasProperty ("control"); }
    void writeModifiers (const juce::MouseEvent& e);

    std::unique_ptr<juce::Component> label;
    std::unique_ptr<juce::Component> secondaryLabel;
    std::unique_ptr<Layers> layers;
    std::unique_ptr<juce::Drawable> highlight;
    juce::HashMap<juce::String, std::shared_ptr<juce::Drawable>> stateHighlights { 101 };
    int lastDragX = 0;

private:
    void buildHighlights (const juce::XmlElement& genre);
    void showInitialArtwork();
    void orderChildren();
    /** A zero width or height takes the shown image's drawing size. */
    void sizeToImageIfEmpty();
    void applyStatesToLabels();

    JUCE_DECLARE_NON_COPYABLE (SVGButton)
};
} // namespace Tandrel
