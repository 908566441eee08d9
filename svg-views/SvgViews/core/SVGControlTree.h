#pragma once

#include <SvgViews/core/SVGCommandBroadcaster.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <utility>

namespace Tandrel
{
class SVGControl;
class SVGManager;

/** Gives the controls of built views their addresses and ties them together.

    attach() registers every control below a view's top-most ancestor under its path (the "/"-joined
    component IDs from the top down): the path becomes the control's "absoluteURL", the component's name
    and its component property "test-id", and the control's property tree becomes a child of the root tree
    (type "svgControlTree"). Pages listen to the root tree to hear every property change of every control
    by path, and drive controls through it. Lookups by path find the first child registered under it.

    The tree also owns the radio groups (their group trees are children of the root tree as well), the
    named command broadcasters, a map of shared objects, and the info panel, popups and click-away list it
    serves as the mouse listener of every component it attached.

    Lifetime: counted. Pages hold a reference, and every registered control holds one through its "tree"
    property until it is destroyed. Radio groups and bindings hold the tree weakly. A component the tree
    attached to may outlive it (the window of a view); the tree removes itself from such components' mouse
    listeners when it is destroyed.

    Threading: message thread only; change messages and command broadcasts are synchronous.
    @see SVGControl, SVGControlTree::RadioGroupController, SVGCommandBroadcaster */
class SVGControlTree : public juce::ReferenceCountedObject,
                       public juce::ChangeBroadcaster,
                       public juce::MouseListener
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<SVGControlTree>;
    class RadioGroupController;
    using RadioGroupPtr = juce::ReferenceCountedObjectPtr<RadioGroupController>;

    /** The controls that can claim a special slot, by the property that makes them claim it. */
    enum class Slot
    {
        infoPanel,
        midiPopup,
        odestPopup,
        presetInfoPopup,
        articInfoPopup,
        pitPopup
    };

    /** Text of an articulation's info popup for a patch name. */
    using ArticulationInfoFunction = std::function<juce::String (const juce::String& patchName)>;
    /** Queries that the framework stores for the views that need them; their meaning is the caller's. */
    using ValueQueryFunction = std::function<std::pair<int, int> (int, int)>;
    using SlotQueryFunction = std::function<void* (int, int, const juce::var&)>;

    /** An empty tree for the manager's views; the owner data is only kept alive. */
    explicit SVGControlTree (const SVGManager& manager, std::shared_ptr<void> ownerData = {});
    ~SVGControlTree() override;

    /** When the manager differs from the current one (null always does): empties the root tree, the radio
        groups and the click-away list and forgets the info panel; then adopts the manager when one is
        given. The constructor runs it once with none. */
    void reset (const SVGManager* newManager);

    //==================================================================================================
    // Registration

    /** Listens to the mouse events of the component's top-most ancestor and all its nested children, then
        registers that ancestor's whole component tree. */
    void attach (juce::Component& component);

    /** Four passes over the component and its descendants, each complete before the next: register every
        control, add the members of radio groups, make sure every group with members has one on, then
        (re)build every control's bindings. Registering a tree again keeps one root child per control and
        rebuilds the bindings. Containers call it for cells they create after the view was attached. */
    void registerComponentTree (juce::Component& component);

    /** Registers one control under its component's path; nothing for a component without ID. */
    void registerControl (SVGControl& control, juce::Component& component);

    /** The hash written as "URLHash": FNV-1 style over the path's UTF-8 bytes, each taken as a signed
        byte, from 0x40000000, as a signed 32-bit value. */
    static juce::int32 hashURL (const juce::String& path);

    /** The root tree ("svgControlTree"); listen to this very object (listeners belong to the handle). */
    juce::ValueTree& getRootTree() noexcept { return rootTree; }

    /** The first child of the root tree (a control's property tree or a radio group's tree) whose
        "absoluteURL" is the path; invalid when there is none. */
    juce::ValueTree findState (const juce::String& path) const;

    const SVGManager* getManager() const noexcept { return manager; }

    //==================================================================================================
    // Radio groups

    /** The group of that URL, made when there is none; a new group is an "mradio" group when the URL is in
        the mradio list. */
    RadioGroupPtr getOrCreateRadioGroup (const juce::String& groupURL);
    /** The group of that URL, or null. */
    RadioGroupPtr findRadioGroup (const juce::String& groupURL) const;
    /** Drops the group of that URL from the map (it goes when nobody else holds it). */
    void removeRadioGroup (const juce::String& groupURL);
    /** The group URLs named by "mradio" properties at registration, duplicates included. */
    const juce::StringArray& getMRadioList() const noexcept { return mradioList; }

    //==================================================================================================
    // Commands

    /** The first broadcaster of that name, or null. */
    SVGCommandBroadcaster* findCommandBroadcaster (const juce::String& name) const;
    /** Replaces any broadcaster of that name with a new one, then sends this tree's change message
        synchronously, so that the tree's change listeners can attach to it before it is used. Returns the
        broadcaster of that name afterwards (null when a change listener removed it). */
    SVGCommandBroadcaster* addCommandBroadcaster (const juce::String& name, const juce::String& url);
    void removeCommandBroadcaster (const juce::String& name);

    //==================================================================================================
    // Shared objects, and what controls and scripts read from the tree

    /** Stores the object unless the name is taken (then nothing changes). */
    void addSharedObject (const juce::String& name, std::shared_ptr<void> object);
    void removeSharedObject (const juce::String& name);
    void clearSharedObjects();
    /** The object stored under the name, or an empty pointer. */
    std::shared_ptr<void> findSharedObject (const juce::String& name) const;

    /** The path of the control that last entered MIDI value editing. */
    void setMidiEditURL (const juce::String& url) { midiEditURL = url; }
    const juce::String& getMidiEditURL() const noexcept { return midiEditURL; }
    /** The octave convention of note names in MIDI editing; always true. */
    bool getOctaveFlag() const noexcept { return octaveFlag; }
    /** The second argument of every binding script's property(). */
    void setScriptContext (const juce::String& context) { scriptContext = context; }
    const juce::String& getScriptContext() const noexcept { return scriptContext; }
    const std::shared_ptr<void>& getOwnerData() const noexcept { return ownerData; }

    //==================================================================================================
    // Info panel, popups and click-away (served from the mouse events of the attached components)

    /** Info texts are "Title,Body", the body with "!$name!$" placeholders for properties of the control;
        keys are stored upper-cased. */
    void setInfoEntry (const juce::String& key, const juce::String& text);
    /** As setInfoEntry for preset info texts; the text of "Short" also serves "Short Tight" while that has
        none of its own. */
    void setPresetInfoEntry (const juce::String& key, const juce::String& text);
    void removeInfoEntries (const juce::StringArray& keys);
    /** The stored text of a key (any case), empty when there is none. */
    juce::String getInfoEntry (const juce::String& key) const;
    juce::String getPresetInfoEntry (const juce::String& key) const;

    /** Writes the info text of the control registered under the path, or the default sentence, into the
        info panel's "value"; nothing without an info panel. */
    void setInfoText (const juce::String& path);
    /** The sentence the info panel shows for a control without info text. */
    static juce::String getDefaultInfoText();

    void hideMidiPopup();
    void hideOdestPopup();
    bool isMidiPopupVisible() const;

    void setArticulationInfoFunction (ArticulationInfoFunction f) { articulationInfoFunction = std::move (f); }
    void setValueQueryFunction (ValueQueryFunction f) { valueQueryFunction = std::move (f); }
    void setSlotQueryFunction (SlotQueryFunction f) { slotQueryFunction = std::move (f); }
    /** The stored query's answer; (0, 0) or null while none is set. */
    std::pair<int, int> queryValue (int a, int b) const;
    void* querySlot (int a, int b, const juce::var& argument) const;

    /** The control in the slot, or null when none claimed it or it has been destroyed. */
    SVGControl* getSlotControl (Slot slot) const;
    /** The live controls of the click-away list, in registration order. */
    juce::Array<SVGControl*> getClickAwayControls() const;

    /** Switches every juce::Button at or below the component off, without notification. */
    static void switchOffButtons (juce::Component& component);

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;

private:
    /** A control held weakly: a destroyed control reads as null and is never touched. */
    struct ControlRef
    {
        juce::Component::SafePointer<juce::Component> component;
        SVGControl* control = nullptr;

        SVGControl* get() const noexcept { return component != nullptr ? control : nullptr; }
    };

    void registerRadioMembers (SVGControl& control);
    void claimSlots (SVGControl& control, juce::Component& component);
    ControlRef& slot (Slot s) noexcept { return slots[static_cast<size_t> (s)]; }
    const ControlRef& slot (Slot s) const noexcept { return slots[static_cast<size_t> (s)]; }
    /** Moves the popup in the slot, writes its "targets", then shows it ("visible" true). */
    void showPopup (Slot popupSlot, juce::Point<int> position, const juce::var& targets);
    /** Opens the popup the right-click asks for; the popup opened, or null. */
    SVGControl* openRightClickPopup (const juce::MouseEvent& e);
    void forwardClickAway (const juce::String& clickedPath, const SVGControl* openedByThisClick);

    const SVGManager* manager = nullptr;
    juce::ValueTree rootTree;
    std::map<juce::String, RadioGroupPtr> radioGroups;
    juce::StringArray mradioList;
    juce::OwnedArray<SVGCommandBroadcaster> commandBroadcasters;
    std::map<juce::String, std::shared_ptr<void>> sharedObjects;

    juce::Array<ControlRef> clickAwayList;
    std::array<ControlRef, 6> slots;
    std::map<juce::String, juce::String> infoTexts;
    std::map<juce::String, juce::String> presetInfoTexts;
    ArticulationInfoFunction articulationInfoFunction = [] (const juce::String&) { return juce::String(); };
    ValueQueryFunction valueQueryFunction;
    SlotQueryFunction slotQueryFunction;

    juce::String midiEditURL;
    const bool octaveFlag = true;
    juce::String scriptContext;
    std::shared_ptr<void> ownerData;

    // JUCE keeps a plain pointer to each mouse listener: these are the components to leave on destruction.
    juce::Array<juce::Component::SafePointer<juce::Component>> attachedComponents;

    JUCE_DECLARE_WEAK_REFERENCEABLE (SVGControlTree)
    JUCE_DECLARE_NON_COPYABLE (SVGControlTree)
};
} // namespace Tandrel
