#pragma once

#include <SvgViews/button/SVGButton.h>
#include <SvgViews/core/SVGControl.h>
#include <SvgViews/flex/SVGFlexBox.h>

#include <array>
#include <memory>

namespace Tandrel
{
/** The drop-down list of the views, registered as "ComboBox" (after "class:" only). The closed combo box
    shows one button, the selected item; clicking it opens a pop-up over the whole page (the nearest
    SVGBaseComponent above it) with the items as a framed, scrollable list of buttons, cloned from the
    genre's "listItem" layer into the radio group "../itemId". A click on an item closes the pop-up after
    "delay" seconds (unless the mouse is still held on the item: then the release decides) and writes
    "selectedIndex" and "selectedItem", which is how pages learn of a choice; a click beside the list closes
    it without one. Pages fill it through "items" and set the shown text through "selectedItem".

    The genre is a document of its own whose root has the direct children "listItem:…" and "selectedItem:…"
    (button genres; "selectedItem" holds the arrows "normalArrow", "overArrow" and "downArrow") and the
    eight frame layers. Without "listItem" or "selectedItem" the combo box is inert: it keeps its properties
    and every step that needs its buttons (opening, closing, fitting, accessibility actions) does nothing.
    Without a page above it, it does not open.

    The list is a flex box built from the genre without the instance element, whose properties belong to the
    closed combo box; it is named after the genre, so the lists of two combo boxes of one genre in one page
    share their paths and their items' radio group. It is registered with its items at the first opening.

    The constructor writes "click", "delay", "forceUpdate", "forceSelectUpdate" and "selectedIndex" after
    initialise: values for these count only from the instance id.

    Threading: message thread only; the delayed close is a timer and holds only safe pointers.
    @see SVGButton, SVGFlexBox, SVGManager::DelayedLambda */
class SVGComboBox : public SVGControl,
                    public juce::Component,
                    public juce::ChangeListener,
                    public juce::Button::Listener
{
public:
    static constexpr auto keyword = "ComboBox";

    /** Covers the page while the list is open; a click on it (beside the list) sends a change message. */
    class FullScreenPopUp : public juce::Component, public juce::ChangeBroadcaster
    {
    public:
        FullScreenPopUp (const SVGManager& manager, const std::shared_ptr<juce::XmlElement>& genre,
                         juce::Component& owner);

        void mouseDown (const juce::MouseEvent&) override;
        SVGFlexBox& getList() noexcept { return *list; }

    private:
        juce::Component::SafePointer<juce::Component> owner;
        std::unique_ptr<SVGFlexBox> list;
    };

    SVGComboBox (const SVGManager& manager, const std::shared_ptr<juce::XmlElement>& genre,
                 const juce::XmlElement* instance);
    ~SVGComboBox() override;

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;

    /** Makes (rebuild) or relabels the item buttons from "items", "itemsEnabled", "autoFill" and "suffix". */
    void buildItems (bool rebuild);
    void openPopup();
    /** Takes the pending choice, if any, and hides the pop-up. */
    void closePopup();
    /** Stores the prefix and gives every item button the accessible title prefix, " ", its text. */
    void setAccessiblePrefix (const juce::String& prefix);
    /** With "cmd": sends it with {"modifiers", "toggle"}. */
    void sendToggleCommand (bool on);
    /** Sizes the selected-item label to the widest item and moves the arrows after it ("autoFit"). */
    void autoFit();

    SVGButton* getSelectedItemButton() const noexcept { return selectedButton.get(); }
    SVGButton* getItemPrototype() const noexcept { return prototype.get(); }
    const juce::Array<SVGButton*>& getItemButtons() const noexcept { return itemButtons; }
    FullScreenPopUp& getPopUp() noexcept { return *popup; }
    SVGFlexBox& getList() noexcept { return popup->getList(); }
    bool isPopupVisible() const noexcept { return popup->isVisible() && popup->getParentComponent() != nullptr; }
    juce::Component* getPopupHost() const noexcept { return host.getComponent(); }
    juce::Rectangle<int> getComboRectangle() const noexcept { return comboRectangle; }
    int getWidestItem() const noexcept { return widestItem; }
    int getLabelOffset() const noexcept { return labelOffset; }
    int getMidiEditMode() const noexcept { return midiEditMode; }
    bool isInert() const noexcept { return selectedButton == nullptr; }

    //==================================================================================================
    void resized() override;
    void moved() override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void buttonClicked (juce::Button* button) override;
    void buttonStateChanged (juce::Button* button) override;

private:
    void updateComboRectangle();
    void layoutList();
    void setItemTogglesFromSelection();
    void applyMidiValue();
    int getDelayMs() const;

    std::unique_ptr<FullScreenPopUp> popup;
    int popupHOffset = 0;
    juce::String hAlign { "left" };
    juce::String vAlign { "top" };
    int popupPadding = 0;
    int widestItem = 60;
    int labelOffset = 0;
    juce::Component::SafePointer<juce::Component> host;
    juce::Rectangle<int> comboRectangle;
    std::shared_ptr<juce::XmlElement> genreXml;
    std::shared_ptr<juce::XmlElement> itemLayer;
    std::shared_ptr<juce::XmlElement> selectedItemLayer;
    std::unique_ptr<SVGButton> prototype;
    std::unique_ptr<SVGButton> selectedButton;
    // The frame drawings belong to the list once handed over; these only read their sizes.
    std::array<juce::Component*, 8> frame {};
    juce::Array<SVGButton*> itemButtons;
    juce::Component::SafePointer<juce::Component> clickedItem;
    int clickedItemState = 0;
    bool justClicked = false;
    bool registered = false;
    juce::String accessiblePrefix;
    int midiEditMode = -1;

    JUCE_DECLARE_NON_COPYABLE (SVGComboBox)
};

/** Depth first over the children in order: the first whose component ID is the text, else the same search
    in that child; null when there is none. */
juce::Component* findDescendantWithId (juce::Component& parent, const juce::String& id);
} // namespace Tandrel
