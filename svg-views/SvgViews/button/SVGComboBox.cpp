/*
 * Shows the chosen item on one button and, when that button is toggled on, opens a popup over an
 * ancestor component with a list of item buttons copied from a prototype. Property changes drive
 * the set-up: valueTreePropertyChanged rebuilds or relabels the items and passes settings on to
 * the selected button and the list. A click on an item is only remembered in clickedItem;
 * closePopup later writes it to selectedIndex and selectedItem, which in turn updates the button's
 * label. Commands and property writes can run outside code, so the longer methods hold a
 * SafePointer to this object and stop if it has gone.
 */
#include <SvgViews/button/ComboBoxAccessibilityHandler.h>
#include <SvgViews/button/ComboBoxIds.h>
#include <SvgViews/button/SVGComboBox.h>
#include <SvgViews/core/FiniteNumber.h>
#include <SvgViews/core/PropertyIds.h>
#include <SvgViews/core/SVGBaseComponent.h>
#include <SvgViews/core/SVGManager.h>
#include <SvgViews/text/SVGLabel.h>

#include <CoreLib/gui/MidiNoteNames.h>

#include <optional>

namespace Tandrel
{
namespace
{
// Limits the number before the cast, so the int cannot overflow: 5e12 becomes 1000000000.
// Fractions are cut towards zero, so 2.7 gives 2. Callers choose their own default when there is
// no finite number.
std::optional<int> finiteInt (const juce::var& value)
{
    if (const auto number = readFiniteNumber (value))
        return static_cast<int> (juce::jlimit (-1.0e9, 1.0e9, *number));
    return std::nullopt;
}

const char* const frameLayers[] = { "leftBorder",    "rightBorder",    "topBorder",        "bottomBorder",
                                    "topLeftCorner", "topRightCorner", "bottomLeftCorner", "bottomRightCorner" };
// Indexes the frame array, which the constructor fills in the order of frameLayers, so both lists
// have to keep the same order.
enum FramePart
{
    leftBorder,
    rightBorder,
    topBorder,
    bottomBorder,
    topLeftCorner,
    topRightCorner,
    bottomLeftCorner,
    bottomRightCorner
};
} // namespace

//======================================================================================================
SVGComboBox::FullScreenPopUp::FullScreenPopUp (const SVGManager& m, const std::shared_ptr<juce::XmlElement>& genre,
                                               juce::Component& ownerComponent)
    : owner (&ownerComponent), list (std::make_unique<SVGFlexBox> (m, genre, nullptr))
{
    auto& tree = list->propertyTree;
    tree.setProperty (Ids::click, juce::Array<juce::var> { true, true }, nullptr);
    tree.setProperty (ComboIds::horizontal, false, nullptr);
    tree.setProperty (ComboIds::hBars, false, nullptr);
    tree.setProperty (ComboIds::showUnderlay, true, nullptr);
    addAndMakeVisible (*list);
    list->toFront (false);
}

// A press that lands on the popup itself rather than on the list inside it. The change message is
// delivered asynchronously and reaches changeListenerCallback, which closes the popup after this
// handler has returned.
void SVGComboBox::FullScreenPopUp::mouseDown (const juce::MouseEvent&)
{
    sendChangeMessage();
}

//======================================================================================================
SVGComboBox::SVGComboBox (const SVGManager& m, const std::shared_ptr<juce::XmlElement>& genre,
                          const juce::XmlElement* instance)
    : SVGControl (m), genreXml (genre != nullptr ? std::make_shared<juce::XmlElement> (*genre) : nullptr)
{
    initialise (*this, m, genreXml, instance);

    popup = std::make_unique<FullScreenPopUp> (m, genreXml, *this);
    popup->addChangeListener (this);

    // The defaults are set without notifying this object, because the buttons its handler works on
    // are not built yet. The call at the end of the constructor applies everything in one pass.
    propertyTree.setPropertyExcludingListener (this, Ids::click, juce::Array<juce::var> { true, true }, nullptr);
    propertyTree.setPropertyExcludingListener (this, ComboIds::delay, 0.05, nullptr);
    propertyTree.setPropertyExcludingListener (this, ComboIds::forceUpdate, false, nullptr);
    propertyTree.setPropertyExcludingListener (this, ComboIds::forceSelectUpdate, false, nullptr);
    propertyTree.setPropertyExcludingListener (this, ComboIds::selectedIndex, 0, nullptr);

    // Both layers are needed: "listItem" gives the prototype for the items and "selectedItem" the
    // visible button. If either is absent, the methods that need both return early through
    // isInert.
    if (genreXml != nullptr && SVGManager::loadLayer (itemLayer, *genreXml, "listItem"))
    {
        SVGManager::takeChildId (*itemLayer, "listItem");
        prototype = std::make_unique<SVGButton> (m, itemLayer, nullptr);

        if (SVGManager::loadLayer (selectedItemLayer, *genreXml, "selectedItem"))
        {
            SVGManager::takeChildId (*selectedItemLayer, "selectedItem");
            selectedButton = std::make_unique<SVGButton> (m, selectedItemLayer, nullptr);

            juce::Array<juce::Component*> parts;
            for (size_t i = 0; i < frame.size(); ++i)
            {
                std::unique_ptr<juce::Component> part = m.createLayerDrawable (*genreXml, frameLayers[i]);
                // A missing frame layer is replaced by an empty rectangle, so layoutList can read
                // the border sizes without null checks.
                if (part == nullptr)
                    part = std::make_unique<juce::DrawableRectangle>();
                frame[i] = part.release();
            }

            addAndMakeVisible (*selectedButton);
            selectedButton->toFront (false);
            selectedButton->addListener (this);
            // The click flips the toggle before buttonClicked runs, so there "on" means open and
            // "off" means close.
            selectedButton->setClickingTogglesState (true);
            selectedButton->setToggleState (false, juce::dontSendNotification);
            selectedButton->setAccessible (false);
            // setFrame receives the corners first and then top, left, right and bottom, which is
            // not the order of FramePart.
            getList().setFrame ({ frame[topLeftCorner], frame[topRightCorner], frame[bottomLeftCorner],
                                  frame[bottomRightCorner], frame[topBorder], frame[leftBorder], frame[rightBorder],
                                  frame[bottomBorder] });
            resized();
        }
    }

    // A null Identifier stands for "every property" and leads to a full build of the items.
    valueTreePropertyChanged (propertyTree, juce::Identifier());
    createHitArea (genreXml);
}

SVGComboBox::~SVGComboBox()
{
    // The listeners come off before anything is destroyed, so that no button or popup can call
    // back into a half-destroyed combo box.
    if (selectedButton != nullptr)
        selectedButton->removeListener (this);
    for (auto* item : itemButtons)
        item->removeListener (this);
    popup->removeChangeListener (this);
    popup.reset();
    selectedButton.reset();
    prototype.reset();
}

//======================================================================================================
void SVGComboBox::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    if (tree == propertyTree)
    {
        // Handled apart from the rest, because applyMidiValue writes selectedItem, which comes
        // back through this method as a change of its own.
        if (property == ComboIds::midiValue)
        {
            applyMidiValue();
            return;
        }
        const auto* name = property.isNull() ? nullptr : &property;
        const juce::Component::SafePointer<juce::Component> self (this);

        // These properties recreate the items, while a new suffix only relabels the existing
        // buttons.
        if (name == nullptr || *name == ComboIds::items || *name == ComboIds::itemsEnabled
            || *name == ComboIds::cellSpacing || *name == ComboIds::popupHOffset || *name == ComboIds::hAlign
            || *name == ComboIds::vAlign)
            buildItems (true);
        else if (*name == ComboIds::suffix)
            buildItems (false);

        if (selectedButton != nullptr)
        {
            auto& buttonTree = selectedButton->propertyTree;
            if (propertyMatches (ComboIds::selectedItem, name) && tree.hasProperty (ComboIds::selectedItem))
                buttonTree.setProperty (ButtonIds::label, tree[ComboIds::selectedItem], nullptr);
            if (propertyMatches (ComboIds::forceUpdate, name))
            {
                // Setting a property to the value it already has notifies nobody, so the label
                // goes from "Off" to "Off." and back to make the button refresh.
                const auto text = selectedButton->getButtonText();
                buttonTree.setProperty (ButtonIds::label, text + ".", nullptr);
                buttonTree.setProperty (ButtonIds::label, text, nullptr);
            }
        }
        if (propertyMatches (Ids::listen, name))
            setupListeners();
        if (propertyMatches (ComboIds::vScroll, name) && tree.hasProperty (ComboIds::vScroll))
            getList().propertyTree.setProperty (ComboIds::vScroll, tree[ComboIds::vScroll], nullptr);
        if (selectedButton != nullptr)
        {
            if (propertyMatches (ButtonIds::hAlignLabel, name) && tree.hasProperty (ButtonIds::hAlignLabel))
                selectedButton->propertyTree.setProperty (ButtonIds::hAlignLabel, tree[ButtonIds::hAlignLabel], nullptr);
            if (propertyMatches (ButtonIds::replaceColour, name) && tree.hasProperty (ButtonIds::replaceColour))
                selectedButton->propertyTree.setProperty (ButtonIds::replaceColour, tree[ButtonIds::replaceColour], nullptr);
            if (propertyMatches (ComboIds::textColour, name) && tree.hasProperty (ComboIds::textColour))
                if (auto* label = selectedButton->getLabel())
                    label->propertyTree.setProperty (ComboIds::textColour, tree[ComboIds::textColour], nullptr);
        }
        // applyProperty may lead to this object being deleted, so self is checked before any
        // member is read again.
        applyProperty (*this, name, true);
        if (self == nullptr)
            return;
    }

    if (SVGManager::varToBool (propertyTree[ComboIds::autoFit]))
        autoFit();

    if ((property.isNull() || property == Ids::visible) && SVGManager::varToBool (propertyTree[Ids::visible])
        && selectedButton != nullptr)
    {
        // A combo box shown again redraws its button in the state it has now.
        juce::Component::SafePointer<juce::Button> button (selectedButton.get());
        // The call runs later, when the button may be gone, hence the SafePointer. setState
        // ignores a state the button already has, so a button at rest goes to over and back to
        // force the redraw.
        juce::MessageManager::callAsync ([button] {
            if (button != nullptr)
            {
                const auto state = button->getState();
                button->setState (juce::Button::buttonOver);
                button->setState (state);
            }
        });
    }
}

// With rebuild true, the item buttons are created afresh from the prototype and given to the list.
// With false, the existing ones only get new labels and enable flags. The alignment, offset and
// padding members are read before the inert check and keep their earlier value when the property
// is missing, whereas the spacing falls back to 0.
void SVGComboBox::buildItems (bool rebuild)
{
    auto& list = getList();
    list.propertyTree.setProperty (ComboIds::spacing, finiteInt (propertyTree[ComboIds::cellSpacing]).value_or (0), nullptr);
    if (const auto offset = finiteInt (propertyTree[ComboIds::popupHOffset]))
        popupHOffset = *offset;
    if (propertyTree.hasProperty (ComboIds::hAlign))
        hAlign = propertyTree[ComboIds::hAlign].toString();
    if (propertyTree.hasProperty (ComboIds::vAlign))
        vAlign = propertyTree[ComboIds::vAlign].toString();
    if (const auto padding = finiteInt (propertyTree[ComboIds::popupPadding]))
        popupPadding = *padding;
    const auto suffix = propertyTree[ComboIds::suffix].toString();

    // Without the prototype no item can be made; without the button nothing shows them.
    if (isInert())
        return;

    juce::StringArray texts;
    const auto items = propertyTree[ComboIds::items];
    if (items.isString())
        texts.add (items.toString());
    else if (const auto* array = items.getArray())
        for (const auto& item : *array)
            texts.add (item.toString());

    // Flags are matched to items by position. A single value therefore reaches the first item
    // only, and items beyond the end of the array do not get their enable property set here.
    juce::Array<juce::var> flags;
    const auto enabled = propertyTree[ComboIds::itemsEnabled];
    if (const auto* array = enabled.getArray())
        flags = *array;
    else if (enabled.isBool() || enabled.isInt() || enabled.isInt64())
        flags.add (enabled);

    // Numbered items follow the listed ones: a count of 3 with offset 10 adds "11", "12" and "13".
    // The count is capped at 100000 and the offset at 1e9, so k + offset fits an int.
    if (const auto count = finiteInt (propertyTree[ComboIds::autoFill]); count && *count > 0)
    {
        const auto offset = finiteInt (propertyTree[ComboIds::autoFillOffset]).value_or (0);
        for (int k = 1; k <= juce::jmin (*count, 100000); ++k)
            texts.add (juce::String (k + offset));
    }

    if (rebuild)
    {
        // This object stops listening before the array forgets the old buttons, as they could not
        // be reached afterwards.
        for (auto* item : itemButtons)
            item->removeListener (this);
        itemButtons.clearQuick();
    }
    auto n = texts.size();
    // Relabelling must not run past the buttons that exist, even if the item texts have become
    // more.
    if (! rebuild)
        n = juce::jmin (n, itemButtons.size());
    // The least item width; it grows in the loop only when autoResize is set.
    widestItem = 60;

    const bool resize = SVGManager::varToBool (propertyTree[ComboIds::autoResize]);
    const bool textForInfo = SVGManager::varToBool (propertyTree[ComboIds::useTextForInfo]);
    juce::Array<juce::Component*> cells;
    for (int i = 0; i < n; ++i)
    {
        const auto shown = texts[i] + suffix;
        auto* button = rebuild ? new SVGButton (prototype.get(), manager, itemLayer) : itemButtons[i];
        button->propertyTree.setProperty (ButtonIds::label, shown, nullptr);
        if (i < flags.size())
            button->propertyTree.setProperty (Ids::enable, flags[i], nullptr);
        if (rebuild)
        {
            // closePopup reads this index back to set selectedIndex.
            button->propertyTree.setProperty (ComboIds::index, i, nullptr);
            button->propertyTree.setProperty (Ids::radio, "../itemId", nullptr);
            if (textForInfo)
                button->propertyTree.setProperty (Ids::info, texts[i], nullptr);
            button->setClickingTogglesState (true);
            button->addListener (this);
            itemButtons.add (button);
            cells.add (button);
        }
        if (resize)
            if (auto* label = button->getLabel())
            {
                // Measured once and then kept. With a scrollbar of 8, a button of 120 and a label
                // of 100 it is 28, so a text 90 wide asks for an item width of 118.
                if (labelOffset == 0)
                    labelOffset = getLookAndFeel().getDefaultScrollbarWidth() + button->getWidth() - label->getWidth();
                widestItem = juce::jmax (widestItem, labelOffset + label->getFont().getStringWidth (shown));
            }
    }

    if (rebuild)
    {
        for (auto* button : itemButtons)
            button->setTitle (accessiblePrefix + " " + button->getButtonText());
        list.setCells (cells);
    }

    // With one item or none there is nothing to choose from, so the arrow is hidden.
    if (auto* arrow = findDescendantWithId (*selectedButton, "normalArrow"))
        arrow->setVisible (texts.size() > 1);
}

//======================================================================================================
void SVGComboBox::updateComboRectangle()
{
    // The rectangle is in the coordinates of the base component, where layoutList places the list.
    // Before the first opening there is no host and the rectangle is left alone.
    if (host != nullptr)
        comboRectangle = getLocalBounds() + SVGManager::getPositionInBase (this);
}

// Places the button by hAlign, then the list. In a box 200 wide, a centred button of 120 starts at
// 40; an unknown hAlign leaves the button where it is.
void SVGComboBox::resized()
{
    if (isInert())
        return;
    updateComboRectangle();

    const int width = getWidth();
    const int buttonWidth = selectedButton->getWidth();
    if (hAlign == "left")
        selectedButton->setTopLeftPosition (0, 0);
    else if (hAlign == "centre")
        selectedButton->setTopLeftPosition (width / 2 - buttonWidth / 2, 0);
    else if (hAlign == "right")
        selectedButton->setTopLeftPosition (width - buttonWidth, 0);

    layoutList();

    // An empty box takes the button's size. setSize calls resized again, and that second pass ends
    // here once the size is no longer zero.
    if (getWidth() == 0 || getHeight() == 0)
        setSize (selectedButton->getWidth(), selectedButton->getHeight());
}

void SVGComboBox::layoutList()
{
    // The list can only be placed against a host, so until openPopup has found one this does
    // nothing.
    if (host == nullptr)
        return;
    auto& list = getList();
    const int hostWidth = host->getWidth();
    const int hostHeight = host->getHeight();
    const int itemWidth = SVGManager::varToBool (propertyTree[ComboIds::autoResize]) ? widestItem : prototype->getWidth();
    // With borders of 5 each and items of 120 the list is 5 + 10 + 5 + 120 = 140 wide, unless the
    // host is narrower.
    const int width = juce::jmin (hostWidth, frame[rightBorder]->getWidth() + 10 + frame[leftBorder]->getWidth() + itemWidth);
    int height = prototype->getHeight() * itemButtons.size() + frame[bottomBorder]->getHeight() + frame[topBorder]->getHeight();

    const int h = selectedButton->getHeight();
    const int comboX = comboRectangle.getX();
    const int comboY = comboRectangle.getY();
    const int comboWidth = comboRectangle.getWidth();
    // The height is limited by the room in the direction the list grows. For "middle" that is
    // twice the distance from the button's centre to the nearer host edge: with a host of 600, a
    // button 40 high at y 100 and padding 10, it is 2 * 120 - 10 = 230.
    if (vAlign == "top")
        height = juce::jmin (height, hostHeight - popupPadding);
    else if (vAlign == "bottom")
        height = juce::jmin (height, h - popupPadding + comboY);
    else if (vAlign == "middle")
        height = juce::jmin (height, 2 * juce::jmin (hostHeight - h / 2 - comboY, h / 2 + comboY) - popupPadding);
    list.setSize (width, juce::jmax (0, height));
    // Read back because the height may have been raised to 0 or changed by the list, and the
    // positions below depend on the real one.
    height = list.getHeight();

    int x = 0;
    if (hAlign == "left")
        x = comboX + popupHOffset;
    else if (hAlign == "centre")
        x = comboWidth / 2 + comboX + popupHOffset - width / 2;
    else if (hAlign == "right")
        x = comboWidth + comboX + popupHOffset - width;
    // Keeps the padding free on both sides: a list of 140 in a host of 800 with padding 10 stays
    // between 10 and 650. If it cannot satisfy both limits, the right one wins.
    x = juce::jmin (juce::jmax (x, popupPadding), hostWidth - popupPadding - width);

    if (vAlign == "middle")
        list.setTopLeftPosition (x, h / 2 + comboY - height / 2);
    else if (vAlign == "bottom")
        list.setTopLeftPosition (x, h + comboY - height);
    else if (vAlign == "top")
        list.setTopLeftPosition (x, comboY + height <= hostHeight ? comboY : hostHeight - height);
}

// Only the rectangle is refreshed; the list itself is placed again by resized, which openPopup
// calls.
void SVGComboBox::moved()
{
    updateComboRectangle();
}

//======================================================================================================
void SVGComboBox::openPopup()
{
    if (isInert())
        return;

    // The nearest base component above this one becomes the host. It is looked up on the first
    // opening and kept from then on.
    if (host == nullptr)
    {
        for (auto* parent = getParentComponent(); parent != nullptr; parent = parent->getParentComponent())
            if (SVGManager::isBaseComponent (parent))
            {
                host = parent;
                break;
            }
        // Nowhere to show the list: the button goes off again and nothing opens.
        if (host == nullptr)
        {
            selectedButton->setToggleState (false, juce::dontSendNotification);
            return;
        }
        updateComboRectangle();
        host->addAndMakeVisible (*popup);
        popup->setBounds (host->getLocalBounds());
    }

    const juce::Component::SafePointer<juce::Component> self (this);
    sendToggleCommand (true);
    if (self == nullptr)
        return;

    // The list is registered with the control tree once, on the first opening that finds a tree.
    if (! registered)
        if (auto tree = getControlTree())
        {
            tree->registerComponentTree (getList());
            registered = true;
        }

    popup->toFront (false);
    // Lays out the list now that the host is known, before the popup is shown; earlier calls may
    // have returned without placing it.
    resized();
    popup->setVisible (true);
    popup->toFront (false);

    auto& list = getList();
    if (propertyTree.hasProperty (ComboIds::scrollColour))
    {
        const auto colour = manager.parseColour (propertyTree[ComboIds::scrollColour].toString());
        list.setColour (juce::ScrollBar::backgroundColourId, colour);
        popup->setColour (juce::ScrollBar::backgroundColourId, colour);
        popup->setColour (juce::ScrollBar::thumbColourId, colour.darker (0.4f));
    }
    if (propertyTree.hasProperty (ComboIds::scrollThumbColour))
        list.setColour (juce::ScrollBar::thumbColourId,
                        manager.parseColour (propertyTree[ComboIds::scrollThumbColour].toString()));

    setItemTogglesFromSelection();

    if (auto tree = getControlTree(); tree != nullptr && propertyTree[ComboIds::midiSource].isString()
                                      && propertyTree[ComboIds::midiSource].toString().isNotEmpty())
    {
        const auto source = propertyTree[ComboIds::midiSource].toString();
        midiEditMode = source == "note" ? 0 : source == "ccNumber" ? 1 : source == "ccValue" ? 2 : -1;
        // Going back to -1 makes the next incoming value count as a change even if it equals the
        // last one. applyMidiValue ignores the -1 itself.
        propertyTree.setProperty (ComboIds::midiValue, -1, nullptr);
        if (midiEditMode != -1)
            tree->setMidiEditURL (propertyTree[Ids::absoluteURL].toString());
    }

    if (const auto index = finiteInt (propertyTree[ComboIds::selectedIndex]))
        list.scrollToCell (*index, 0.0f);
}

// Commits the remembered item, if there is one, and hides the popup. With no clickedItem, as after
// a press outside the list, the selection stays as it was.
void SVGComboBox::closePopup()
{
    if (isInert())
        return;

    juce::String text;
    int index = 0;
    // The item may have been deleted by a rebuild since the click; the pointer is then null and
    // nothing is committed. The text is the full label, so item "3" with suffix " dB" is stored as
    // "3 dB".
    if (auto* item = dynamic_cast<SVGButton*> (clickedItem.getComponent()))
    {
        text = item->propertyTree[ButtonIds::label].toString();
        index = static_cast<int> (item->propertyTree[ComboIds::index]);
    }
    // Cleared before the properties are written, so that a nested call cannot commit the same item
    // twice.
    clickedItem = nullptr;

    const juce::Component::SafePointer<juce::Component> self (this);
    if (text.isNotEmpty())
    {
        // Compared before the write. Choosing the same text again sends no notification by itself,
        // so forceSelectUpdate sends one by hand. The index goes first, so whoever reacts to
        // selectedItem already finds the matching index.
        const bool same = propertyTree[ComboIds::selectedItem].toString() == text;
        propertyTree.setProperty (ComboIds::selectedIndex, index, nullptr);
        if (self == nullptr)
            return;
        propertyTree.setProperty (ComboIds::selectedItem, text, nullptr);
        if (self == nullptr)
            return;
        if (same && SVGManager::varToBool (propertyTree[ComboIds::forceSelectUpdate]))
            propertyTree.sendPropertyChangeMessage (ComboIds::selectedItem);
        if (self == nullptr)
            return;
    }

    popup->setVisible (false);
    // Switched off without notification, as otherwise buttonClicked would call this method again.
    selectedButton->setToggleState (false, juce::dontSendNotification);
    if (auto tree = getControlTree())
        tree->setMidiEditURL ({});
    if (SVGManager::varToBool (propertyTree[ComboIds::autoFit]))
        autoFit();
    sendToggleCommand (false);
}

// The match is made on the whole label, so items with equal texts are all switched on together.
void SVGComboBox::setItemTogglesFromSelection()
{
    const auto selected = propertyTree[ComboIds::selectedItem].toString();
    for (auto* item : itemButtons)
        item->setToggleState (item->getButtonText() == selected, juce::dontSendNotification);
}

void SVGComboBox::setAccessiblePrefix (const juce::String& prefix)
{
    accessiblePrefix = prefix;
    for (auto* item : itemButtons)
        item->setTitle (prefix + " " + item->getButtonText());
}

void SVGComboBox::sendToggleCommand (bool on)
{
    if (! propertyTree.hasProperty (Ids::cmd))
        return;
    // The var takes a counted reference to the object, which frees it when the last reference
    // goes.
    auto* object = new juce::DynamicObject();
    object->setProperty (ButtonIds::modifiers,
                         selectedButton != nullptr ? selectedButton->propertyTree[ButtonIds::modifiers] : juce::var());
    object->setProperty (ComboIds::toggle, on);
    sendCommand (juce::var (object));
}

// Adding 0.5 rounds to the nearest millisecond: 0.0126 s gives 13. Negative delays become 0, and
// the upper limit keeps the cast within range.
int SVGComboBox::getDelayMs() const
{
    const auto seconds = readFiniteNumber (propertyTree[ComboIds::delay]).value_or (0.05);
    return static_cast<int> (juce::jlimit (0.0, 1.0e6, seconds * 1000.0 + 0.5));
}

//======================================================================================================
void SVGComboBox::buttonClicked (juce::Button* button)
{
    if (isInert())
        return;
    if (button == selectedButton.get())
    {
        if (button->getToggleState())
            openPopup();
        else
            closePopup();
        return;
    }
    // The cast serves only to compare pointers; a button that is not one of the items is ignored.
    if (! itemButtons.contains (static_cast<SVGButton*> (button)))
        return;

    clickedItem = button;
    clickedItemState = static_cast<int> (button->getState());
    const auto text = button->getButtonText();
    for (auto* item : itemButtons)
        item->setToggleState (item->getButtonText() == text, juce::dontSendNotification);
    // While this is set, buttonStateChanged does not act on the release, so the delayed call below
    // decides about closing.
    justClicked = true;

    const juce::Component::SafePointer<SVGComboBox> self (this);
    const juce::Component::SafePointer<juce::Component> item (button);
    // Either object may be gone when the delay ends, so both are held weakly. If the mouse button
    // is still down on the item, closing is left to buttonStateChanged.
    new SVGManager::DelayedLambda (
        [self, item] {
            if (self == nullptr)
                return;
            self->justClicked = false;
            if (item != nullptr && ! item->isMouseButtonDown())
                self->closePopup();
        },
        getDelayMs());

    if (propertyTree.hasProperty (Ids::cmd))
        sendCommand (text);
}

// Follows the clicked item from pressed to released. Released while still over the item, it counts
// as chosen; released elsewhere, the toggles return to the stored selection and the item is
// forgotten.
void SVGComboBox::buttonStateChanged (juce::Button* button)
{
    if (button != nullptr && button == clickedItem.getComponent())
    {
        const auto state = static_cast<int> (button->getState());
        if (clickedItemState == juce::Button::buttonDown && state != juce::Button::buttonDown && ! justClicked)
        {
            if (state == juce::Button::buttonNormal)
            {
                // Released away from the item: no choice.
                setItemTogglesFromSelection();
                clickedItem = nullptr;
            }
            else if (state == juce::Button::buttonOver)
            {
                // Stored before the call, since closePopup can end with this object deleted; for
                // the same reason the method returns right after it.
                clickedItemState = state;
                closePopup();
                return;
            }
        }
        clickedItemState = state;
    }
    if (SVGManager::varToBool (propertyTree[ComboIds::autoFit]))
        autoFit();
}

// Closing goes through closePopup, so an item already clicked but still waiting for its delay is
// committed here.
void SVGComboBox::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source != popup.get() || isInert())
        return;
    selectedButton->setToggleState (false, juce::dontSendNotification);
    closePopup();
}

//======================================================================================================
void SVGComboBox::autoFit()
{
    if (isInert() || ! SVGManager::varToBool (propertyTree[ComboIds::autoFit]))
        return;
    auto* label = selectedButton->getLabelComponent();
    if (label == nullptr)
        return;
    // Undoes the sum made in buildItems: with widestItem 118, labelOffset 28 and a scrollbar of 8
    // the label becomes 98 wide, room for the longest text plus one scrollbar width.
    label->setSize (widestItem - labelOffset + getLookAndFeel().getDefaultScrollbarWidth(), label->getHeight());
    const bool fixed = SVGManager::varToBool (propertyTree[ComboIds::fixedArrow]) && getComponentID() == "productModeComboBox";
    const int arrowX = fixed ? selectedButton->getWidth() - 295 : label->getWidth() + 30;
    for (const auto* id : { "normalArrow", "overArrow", "downArrow" })
        if (auto* arrow = findDescendantWithId (*selectedButton, id))
        {
            // In the button's coordinates: the drawable groups around an arrow refit their bounds to it.
            const auto x = selectedButton->getLocalPoint (arrow, juce::Point<int>()).x;
            // Moves the arrow by the difference between the wanted and the present position: with
            // arrowX 128 and x 100 it shifts 28 to the right within its own parent.
            arrow->setTopLeftPosition (arrow->getX() + arrowX - x, arrow->getY());
        }
}

// Turns a received value into the selection, as a note name in mode 0 and as a plain number in
// modes 1 and 2, then closes the popup. In any other mode the value is dropped and the popup stays
// open.
void SVGComboBox::applyMidiValue()
{
    const auto value = readFiniteNumber (propertyTree[ComboIds::midiValue]);
    if (! value || *value < 0 || getControlTree() == nullptr || isInert())
        return;
    const auto v = static_cast<int> (juce::jmin (*value, 1.0e9));
    if (midiEditMode == 0)
        propertyTree.setProperty (ComboIds::selectedItem, midiNoteToName (v, true), nullptr);
    else if (midiEditMode == 1 || midiEditMode == 2)
        propertyTree.setProperty (ComboIds::selectedItem, v, nullptr);
    else
        return;
    setItemTogglesFromSelection();
    closePopup();
}

// Searches depth first and returns the first match, or null. The parent's own id is not tested.
juce::Component* findDescendantWithId (juce::Component& parent, const juce::String& id)
{
    for (auto* child : parent.getChildren())
    {
        if (child->getComponentID() == id)
            return child;
        if (auto* found = findDescendantWithId (*child, id))
            return found;
    }
    return nullptr;
}

// The inner button is marked as not accessible, so the combo box itself has to supply the handler.
std::unique_ptr<juce::AccessibilityHandler> SVGComboBox::createAccessibilityHandler()
{
    return std::make_unique<ComboBoxAccessibilityHandler> (*this);
}
} // namespace Tandrel
