// The info panel, the hover and right-click popups and click-away forwarding of SVGControlTree, served from
// the mouse events of every component below the views it attached.
#include <CoreLib/globals/Values.h>
#include <SvgViews/core/PropertyIds.h>
#include <SvgViews/core/SVGControl.h>
#include <SvgViews/core/SVGControlTree.h>
#include <SvgViews/core/SVGManager.h>

#include <algorithm>

namespace Tandrel
{
namespace
{
// The same marker opens and closes a placeholder, so markers pair up purely by their order in the
// text.
const juce::String placeholderMarker ("!$");

/** The body with each "!$name!$" of the stored text replaced once by the control's property of that name
    (empty when it has none), scanning left to right. Substituted values are never scanned again, so a
    value that itself holds "!$" cannot make the substitution go on; an opening marker without a closing
    one is kept as it is. */
juce::String substitutePlaceholders (const juce::String& body, const juce::ValueTree& control)
{
    // For "Set !$name!$ now" with the property "name" holding "Gain", open is 4 and close is 10.
    // "Set " and "Gain" are appended, from becomes 12, and the rest " now" completes "Set Gain
    // now".
    juce::String result;
    int from = 0;
    for (;;)
    {
        const auto open = body.indexOf (from, placeholderMarker);
        if (open < 0)
            break;
        // The search starts behind the opening marker, which would otherwise be found again as its
        // own end.
        const auto close = body.indexOf (open + placeholderMarker.length(), placeholderMarker);
        if (close < 0)
            break;
        result << body.substring (from, open);
        const auto name = body.substring (open + placeholderMarker.length(), close);
        // For "!$!$" the name is empty. JUCE identifiers must not be empty, so the pair is dropped
        // without a lookup.
        if (name.isNotEmpty())
            result << control[juce::Identifier (name)].toString();
        from = close + placeholderMarker.length();
    }
    return result + body.substring (from);
}

// The search starts with the component itself, so a base component is its own base. Callers must
// handle null for a component outside any base.
juce::Component* findBaseComponent (juce::Component* component)
{
    for (auto* c = component; c != nullptr; c = c->getParentComponent())
        if (SVGManager::isBaseComponent (c))
            return c;
    return nullptr;
}

juce::var targetObject (const juce::String& target, const juce::String& property, const juce::var& value)
{
    return makePropertyObject (target, property, value);
}

juce::var targetsOf (std::initializer_list<juce::var> objects)
{
    return juce::Array<juce::var> (objects);
}

// A missing property or an invalid tree yields a void value, which converts to false. Callers can
// therefore pass the result of findState() without checking it first.
bool truthOf (const juce::ValueTree& tree, const juce::Identifier& name)
{
    return static_cast<bool> (tree[name]);
}
} // namespace

//======================================================================================================
// Registration of the click-away list and the special slots

void SVGControlTree::claimSlots (SVGControl& control, juce::Component& component)
{
    // Each slot holds one control, so the last one registered with the property takes it over. A
    // control may claim several slots at once.
    const auto& properties = control.propertyTree;
    if (properties[Ids::fwdClickAway].toString() == "sub")
    {
        // Registering the same view again must not list a control twice.
        clickAwayList.removeIf ([] (const ControlRef& c) { return c.get() == nullptr; });
        const auto listed = std::any_of (clickAwayList.begin(), clickAwayList.end(),
                                         [&] (const ControlRef& c) { return c.control == &control; });
        if (! listed)
            clickAwayList.add ({ &component, &control });
    }

    if (truthOf (properties, Ids::infoPanel))
        slot (Slot::infoPanel) = { &component, &control };

    const std::pair<Slot, juce::Identifier> popups[] = {
        { Slot::midiPopup, Ids::midiPopup },           { Slot::odestPopup, Ids::odestPopup },
        { Slot::presetInfoPopup, Ids::presetInfoPopup }, { Slot::articInfoPopup, Ids::articInfoPopup },
        { Slot::pitPopup, Ids::pitPopup },
    };
    // Writing "visible" runs handlers that may delete the component, and the control is part of
    // the same object. The pointer is therefore tested before each further access to either.
    const juce::Component::SafePointer<juce::Component> alive (&component);
    for (const auto& [s, name] : popups)
    {
        if (alive == nullptr || ! truthOf (control.propertyTree, name))
            continue;
        slot (s) = { &component, &control };
        control.propertyTree.setProperty (Ids::visible, false, nullptr);
        // JUCE reports no change when "visible" was already false, so the component is hidden
        // directly as well.
        if (alive != nullptr)
            component.setVisible (false);
    }
}

SVGControl* SVGControlTree::getSlotControl (Slot s) const
{
    return slot (s).get();
}

juce::Array<SVGControl*> SVGControlTree::getClickAwayControls() const
{
    juce::Array<SVGControl*> live;
    for (const auto& c : clickAwayList)
        if (auto* control = c.get())
            live.add (control);
    return live;
}

//======================================================================================================
// Info texts

void SVGControlTree::setInfoEntry (const juce::String& key, const juce::String& text)
{
    infoTexts[key.toUpperCase()] = text;
}

void SVGControlTree::setPresetInfoEntry (const juce::String& key, const juce::String& text)
{
    const auto upper = key.toUpperCase();
    presetInfoTexts[upper] = text;
    // emplace() leaves a "SHORT TIGHT" text that was set earlier untouched, while an entry set for
    // that key later overwrites this one.
    if (upper == "SHORT")
        presetInfoTexts.emplace ("SHORT TIGHT", text);
}

void SVGControlTree::removeInfoEntries (const juce::StringArray& keys)
{
    // Only the info texts lose their entries; preset texts under the same keys stay.
    for (const auto& key : keys)
        infoTexts.erase (key.toUpperCase());
}

juce::String SVGControlTree::getInfoEntry (const juce::String& key) const
{
    const auto found = infoTexts.find (key.toUpperCase());
    return found != infoTexts.end() ? found->second : juce::String();
}

juce::String SVGControlTree::getPresetInfoEntry (const juce::String& key) const
{
    const auto found = presetInfoTexts.find (key.toUpperCase());
    return found != presetInfoTexts.end() ? found->second : juce::String();
}

juce::String SVGControlTree::getDefaultInfoText()
{
    return "This is an information panel. As you rollover widgets with your mouse, information related to their "
           "usage will show up here.";
}

void SVGControlTree::setInfoText (const juce::String& path)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto* panel = slot (Slot::infoPanel).get();
    if (panel == nullptr)
        return;

    // An unknown path gives an invalid tree, and a key without an entry gives empty text. Both
    // lead to the default sentence, so the panel does not go on showing the previous control's
    // text.
    const auto control = findState (path);
    juce::String text;
    if (control.isValid() && control.hasProperty (Ids::info))
        text = getInfoEntry (control[Ids::info].toString());

    juce::String markup;
    if (text.isNotEmpty())
    {
        // "Gain,Sets the level" becomes a bold "GAIN" followed by " - Sets the level". Later
        // commas stay in the body, and a text without a comma is all title. Placeholders are
        // replaced in the body only.
        const auto title = text.upToFirstOccurrenceOf (",", false, false);
        auto body = substitutePlaceholders (text.fromFirstOccurrenceOf (",", false, false), control);
        if (body.isNotEmpty())
            body = " - " + body;
        markup = "<body><b>" + title.toUpperCase() + "</b>" + body + "</body>";
    }
    else
    {
        markup = "<body>" + getDefaultInfoText() + "</body>";
    }
    panel->propertyTree.setProperty (Ids::value, markup, nullptr);
}

//======================================================================================================
// Popups

void SVGControlTree::hideMidiPopup()
{
    // Hiding goes through the property rather than the component, so whoever listens to the
    // popup's state learns of it.
    if (auto* popup = slot (Slot::midiPopup).get())
        popup->propertyTree.setProperty (Ids::visible, false, nullptr);
}

void SVGControlTree::hideOdestPopup()
{
    if (auto* popup = slot (Slot::odestPopup).get())
        popup->propertyTree.setProperty (Ids::visible, false, nullptr);
}

bool SVGControlTree::isMidiPopupVisible() const
{
    const auto* popup = slot (Slot::midiPopup).get();
    return popup != nullptr && truthOf (popup->propertyTree, Ids::visible);
}

std::pair<int, int> SVGControlTree::queryValue (int a, int b) const
{
    // Calling an empty std::function throws, hence the test.
    return valueQueryFunction ? valueQueryFunction (a, b) : std::pair<int, int> {};
}

void* SVGControlTree::querySlot (int a, int b, const juce::var& argument) const
{
    return slotQueryFunction ? slotQueryFunction (a, b, argument) : nullptr;
}

void SVGControlTree::switchOffButtons (juce::Component& component)
{
    if (auto* button = dynamic_cast<juce::Button*> (&component))
        button->setToggleState (false, juce::dontSendNotification);
    for (auto* child : component.getChildren())
        switchOffButtons (*child);
}

//======================================================================================================
// Mouse events

void SVGControlTree::showPopup (Slot s, juce::Point<int> position, const juce::var& targets)
{
    // Each write runs the popup's handlers; a popup they delete is left alone.
    if (auto* popup = slot (s).get())
    {
        // Position and targets come before "visible", so the popup appears in its place with its
        // new content.
        slot (s).component->setTopLeftPosition (position);
        popup->propertyTree.setProperty (Ids::targets, targets, nullptr);
    }
    if (auto* popup = slot (s).get())
        popup->propertyTree.setProperty (Ids::visible, true, nullptr);
}

// Updates the info panel, then serves three hover popups in turn. The component's name serves as
// the path that leads to the control's state. Each block looks the state up again and tests both
// the slot and the component, since the handlers run by the block before may have changed them.
void SVGControlTree::mouseEnter (const juce::MouseEvent& e)
{
    // Every write below runs handlers, which may delete the component under the mouse.
    const juce::Component::SafePointer<juce::Component> eventComponent (e.eventComponent);
    const auto path = eventComponent != nullptr ? eventComponent->getName() : juce::String();
    setInfoText (path);

    // Reads the slot's component without a test, so callers check the slot first. With the control
    // at x 200 and a popup 150 wide the result is x 50, which puts the popup's right edge at the
    // control's left edge.
    const auto leftOfTheControl = [&] (Slot s) {
        const auto position = SVGManager::getPositionInBase (eventComponent);
        return position.withX (position.x - slot (s).component->getWidth());
    };

    if (slot (Slot::presetInfoPopup).get() != nullptr && eventComponent != nullptr)
    {
        const auto control = findState (path);
        const auto key = control[Ids::presetInfo].toString();
        const auto text = key.isNotEmpty() ? getPresetInfoEntry (key) : juce::String();
        // Both the flag and a stored text are needed, so a control without a preset text opens no
        // empty popup.
        if (truthOf (control, Ids::presetInfoButton) && text.isNotEmpty())
            showPopup (Slot::presetInfoPopup, leftOfTheControl (Slot::presetInfoPopup),
                       targetsOf ({ targetObject ("label", "value", text) }));
    }

    if (slot (Slot::articInfoPopup).get() != nullptr && eventComponent != nullptr)
    {
        const auto control = findState (path);
        if (truthOf (control, Ids::articInfoButton))
        {
            // The position is taken before the supplied function runs, while the component and the
            // popup are known to exist. Unlike the preset popup, this one opens even with an empty
            // text.
            const auto position = leftOfTheControl (Slot::articInfoPopup);
            const auto text = articulationInfoFunction ? articulationInfoFunction (control[Ids::patchName].toString())
                                                       : juce::String();
            showPopup (Slot::articInfoPopup, position, targetsOf ({ targetObject ("label", "value", text) }));
        }
    }

    if (slot (Slot::pitPopup).get() != nullptr && eventComponent != nullptr)
    {
        const auto control = findState (path);
        // The pointer reaches into the array held by the property. The name is copied out of it
        // before showPopup() runs handlers that could replace the property.
        const auto* presetName = control[Ids::presetName].getArray();
        // Returning is enough because this is the last block; a further popup added below would be
        // skipped by it.
        if (presetName == nullptr || presetName->isEmpty())
            return;
        const auto name = getArrayElement (*presetName, 0).toString() + getArrayElement (*presetName, 1).toString();
        if (! control[Ids::genre].toString().startsWith ("PitButton") || name.isEmpty())
            return;

        // Left of the control, unless that would leave less than 6 pixels of the base: then right of it.
        auto position = leftOfTheControl (Slot::pitPopup);
        // With a control 40 wide at x 100 and a popup 120 wide, the left position would be -20, so
        // the popup goes to 100 + 40 = 140.
        if (position.x < 6)
            position.x = SVGManager::getPositionInBase (eventComponent).x + eventComponent->getWidth();
        // "Strings - Solo - Violin" is titled "Violin", but the info text is still looked up under
        // the full name.
        const auto title = name.contains (" - ") ? name.fromLastOccurrenceOf (" - ", false, false) : name;
        showPopup (Slot::pitPopup, position,
                   targetsOf ({ targetObject ("titleLabel", "value", title),
                                targetObject ("infoLabel", "value", getPresetInfoEntry (name)),
                                targetObject ("instrumentIcon", "icon", control[Ids::icon]) }));
    }
}

void SVGControlTree::mouseExit (const juce::MouseEvent& e)
{
    // One lookup serves all three popups, since the tree handle keeps the state alive whatever the
    // handlers delete. The slots are read afresh for each popup. Leaving a control hides only the
    // kinds of popup its own properties call for.
    const auto control = findState (e.eventComponent != nullptr ? e.eventComponent->getName() : juce::String());
    if (auto* popup = slot (Slot::presetInfoPopup).get(); popup != nullptr && truthOf (control, Ids::presetInfoButton))
        popup->propertyTree.setProperty (Ids::visible, false, nullptr);
    if (auto* popup = slot (Slot::articInfoPopup).get(); popup != nullptr && truthOf (control, Ids::articInfoButton))
        popup->propertyTree.setProperty (Ids::visible, false, nullptr);
    if (auto* popup = slot (Slot::pitPopup).get();
        popup != nullptr && control[Ids::genre].toString().startsWith ("PitButton"))
        popup->propertyTree.setProperty (Ids::visible, false, nullptr);
}

void SVGControlTree::mouseDown (const juce::MouseEvent& e)
{
    const juce::Component::SafePointer<juce::Component> eventComponent (e.eventComponent);
    // The path is copied before a popup opens, because the popup's handlers may delete the clicked
    // component while forwardClickAway() still needs its path.
    const auto clickedPath = eventComponent != nullptr ? eventComponent->getName() : juce::String();
    // The popup just opened is passed on so that the same click does not count as a click away
    // from it. The pointer is only compared there.
    const SVGControl* opened = e.mods.isRightButtonDown() ? openRightClickPopup (e) : nullptr;
    forwardClickAway (clickedPath, opened);
}

SVGControl* SVGControlTree::openRightClickPopup (const juce::MouseEvent& e)
{
    auto* clickedComponent = e.eventComponent;
    // A plain right click asks for the MIDI popup and Alt for the other one, with or without
    // Shift.
    const auto alt = e.mods.isAltDown();
    const auto shift = e.mods.isShiftDown();
    if (shift && ! alt)
        return nullptr; // neither popup
    const auto which = alt ? Slot::odestPopup : Slot::midiPopup;

    auto& popup = slot (which);
    auto* clicked = dynamic_cast<SVGControl*> (clickedComponent);
    if (popup.get() == nullptr || clickedComponent == nullptr || ! clickedComponent->isEnabled() || clicked == nullptr)
        return nullptr;
    const auto& clickedState = clicked->propertyTree;
    // The clicked control has to opt in through the property that matches the popup, otherwise the
    // right click opens nothing.
    if (! truthOf (clickedState, which == Slot::odestPopup ? Ids::odest : Ids::midi))
        return nullptr;

    // The click position in the base's coordinates; a popup that would leave the base opens to the other side.
    auto position = e.getPosition() + SVGManager::getPositionInBase (clickedComponent);
    if (auto* base = findBaseComponent (clickedComponent))
    {
        // With a base 800 wide, a click at x 750 and a popup 200 wide, 950 exceeds 800 and the
        // popup moves to x 550. The two axes are decided separately.
        if (position.x + popup.component->getWidth() > base->getWidth())
            position.x -= popup.component->getWidth();
        if (position.y + popup.component->getHeight() > base->getHeight())
            position.y -= popup.component->getHeight();
    }

    // A handle of its own: the writes run the popup's handlers, which might even delete it.
    auto state = popup.control->propertyTree;
    // A copy taken before the writes below, whose handlers may delete the clicked control.
    const auto clickedURL = clickedState[Ids::absoluteURL];
    if (which == Slot::odestPopup)
    {
        // -1 matches none of the six buttons, so a control without an index switches them all off.
        const auto index = clickedState.hasProperty (Ids::odestIndex) ? static_cast<int> (clickedState[Ids::odestIndex])
                                                                       : -1;
        if (popup.component != nullptr)
            popup.component->setTopLeftPosition (position);
        state.setProperty (Ids::visible, true, nullptr);
        state.setProperty (Ids::odestURL, clickedURL, nullptr);
        juce::Array<juce::var> targets;
        // Index 2 gives true for "slot3Button" and false for the other five, because names count
        // from 1 and the index from 0. All six go out in a single write.
        for (int k = 1; k <= 6; ++k)
            targets.add (targetObject ("slot" + juce::String (k) + "Button", "value", k - 1 == index));
        state.setProperty (Ids::targets, targets, nullptr);
    }
    else
    {
        const auto cc = clickedState.hasProperty (Ids::cc) ? static_cast<int> (clickedState[Ids::cc]) : -1;
        state.setProperty (Ids::midiURL, clickedURL, nullptr);
        state.setProperty (Ids::cc, cc, nullptr);
        // Handlers of the two writes above may have deleted the popup's component, so it is tested
        // again.
        if (popup.component != nullptr)
        {
            // The buttons are cleared before the popup shows, so no toggle left from the
            // previously clicked control appears in it.
            switchOffButtons (*popup.component);
            popup.component->setTopLeftPosition (position);
        }
        state.setProperty (Ids::visible, true, nullptr);
    }
    // The slot is read again, so a popup that its own handlers deleted is returned as null.
    return popup.get();
}

void SVGControlTree::forwardClickAway (const juce::String& clickedPath, const SVGControl* openedByThisClick)
{
    // Forwarding runs handlers, which may register or destroy controls: the pass walks a copy and skips
    // controls destroyed meanwhile.
    const auto list = clickAwayList;
    for (const auto& entry : list)
    {
        auto* control = entry.get();
        if (control == nullptr || control == openedByThisClick)
            continue;
        const auto& state = control->propertyTree;
        // An array of any size passes here; forwardValue() itself insists on three parts.
        const auto* fwd = state[Ids::fwd].getArray();
        if (fwd == nullptr)
            continue;
        // The clicked path is the same for every entry, so an empty one ends the whole pass.
        if (clickedPath.isEmpty())
            return;

        const auto ownPath = state[Ids::absoluteURL].toString();
        const auto forwardTarget = SVGControl::resolveURL (ownPath, getArrayElement (*fwd, 0).toString());
        // With the own path "/Main/Menu", a click on "/Main/Menu/Item" forwards nothing and one on
        // "/Main/Other" does, provided the control is visible. Clicks on paths below "/ComboBox/"
        // do not count as away. Neither does a click on the control that "fwd" addresses, which
        // would otherwise receive the forwarded value on top of its own click.
        if (! fwd->isEmpty() && SVGManager::varToBool (state[Ids::visible]) && ! clickedPath.startsWith (ownPath)
            && ! clickedPath.startsWith ("/ComboBox/") && clickedPath != forwardTarget)
            control->forwardValue();
    }
}
} // namespace Tandrel
