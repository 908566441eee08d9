/*
 * Gives each control an address made from its component path and gathers the controls' property
 * trees under one root tree, where they are found by that path. attach() climbs to the top-most
 * ancestor and hands it to registerComponentTree(), whose passes depend on their order. The first
 * fills the addresses and the mradio list, the second needs both to form radio groups, and
 * selections and bindings follow once the members are in place. Property writes run handlers
 * synchronously, so the walks and the group pass work on their own lists instead of live
 * containers.
 */
#include <SvgViews/core/PropertyIds.h>
#include <SvgViews/core/PropertyListener.h>
#include <SvgViews/core/RadioGroupController.h>
#include <SvgViews/core/SVGControl.h>
#include <SvgViews/core/SVGControlTree.h>
#include <SvgViews/core/SVGManager.h>

#include <vector>

namespace Tandrel
{
namespace
{
/** The component and its descendants, the component first, then each child in order, depth first. Held
    safely: a pass may run handlers that delete components further down the list. */
void collectComponents (juce::Component& component, std::vector<juce::Component::SafePointer<juce::Component>>& out)
{
    out.emplace_back (&component);
    for (auto* child : component.getChildren())
        collectComponents (*child, out);
}

std::vector<juce::Component::SafePointer<juce::Component>> componentsBelow (juce::Component& component)
{
    std::vector<juce::Component::SafePointer<juce::Component>> all;
    collectComponents (component, all);
    return all;
}
} // namespace

SVGControlTree::SVGControlTree (const SVGManager& m, std::shared_ptr<void> data)
    : manager (&m), rootTree (Ids::svgControlTree), ownerData (std::move (data))
{
    // The manager is already set, so null passes the equality test in reset() and leaves the
    // manager as it is.
    reset (nullptr);
}

SVGControlTree::~SVGControlTree()
{
    // Components destroyed earlier read as null here and are skipped.
    for (auto& component : attachedComponents)
        if (component != nullptr)
            component->removeMouseListener (this);
    // The groups leave the root tree while they can still reach this tree.
    radioGroups.clear();
}

void SVGControlTree::reset (const SVGManager* newManager)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (newManager == manager)
        return;

    // The groups go first: emptying the root tree with them in place would have every group pick a new
    // member to switch on for each one that leaves.
    radioGroups.clear();
    // This only cuts the parent links. The controls still hold their property trees, but
    // findState() cannot find them until they are registered again.
    rootTree.removeAllChildren (nullptr);
    clickAwayList.clear();
    slot (Slot::infoPanel) = {};
    if (newManager != nullptr)
        manager = newManager;
}

//======================================================================================================
// Registration

void SVGControlTree::attach (juce::Component& component)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto* top = &component;
    while (top->getParentComponent() != nullptr)
        top = top->getParentComponent();

    // JUCE ignores a listener it already has, so attaching the same view twice does not double its
    // mouse events.
    top->addMouseListener (this, true);
    // Entries of destroyed components are dropped here, so the list does not grow as views come
    // and go.
    attachedComponents.removeIf ([] (const auto& c) { return c == nullptr; });
    if (! attachedComponents.contains (top))
        attachedComponents.add (top);

    registerComponentTree (*top);
}

void SVGControlTree::registerComponentTree (juce::Component& component)
{
    JUCE_ASSERT_MESSAGE_THREAD
    // Each pass walks the hierarchy as it is when the pass starts.
    for (auto& c : componentsBelow (component))
        if (auto* control = dynamic_cast<SVGControl*> (c.getComponent()))
            registerControl (*control, *c);

    for (auto& c : componentsBelow (component))
        if (auto* control = dynamic_cast<SVGControl*> (c.getComponent()))
            registerRadioMembers (*control);

    // Counted copies of every group in the map, not just those below this component. Switching a
    // member on runs handlers that may add or erase map entries, which could invalidate a map
    // iterator and free the group in use.
    std::vector<RadioGroupPtr> groups;
    for (auto& [url, group] : radioGroups)
        groups.push_back (group);
    for (auto& group : groups)
        if (! group->getMembers().isEmpty())
            group->ensureSelection();

    // Bindings come last, when all controls in the walk have their addresses and the groups have
    // their selection.
    for (auto& c : componentsBelow (component))
        if (auto* control = dynamic_cast<SVGControl*> (c.getComponent()))
            control->setupListeners();
}

void SVGControlTree::registerControl (SVGControl& control, juce::Component& component)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto path = SVGControl::getComponentURL (component);
    if (path.isEmpty())
        return;

    // The mouse handlers read the path back from the component's name, so changing the name later
    // breaks their lookups.
    component.setName (path);
    component.getProperties().set (Ids::testId, path);

    auto& properties = control.propertyTree;
    // The control's own listener is left out of these three writes, so it does not react to its
    // own addressing. Other listeners still hear them.
    properties.setPropertyExcludingListener (&control, Ids::absoluteURL, path, nullptr);
    properties.setPropertyExcludingListener (&control, Ids::URLHash, hashURL (path), nullptr);
    properties.setPropertyExcludingListener (&control, Ids::control,
                                             juce::var (new SVGControl::Holder (&control, &component)), nullptr);

    // Recorded in the first pass, because getOrCreateRadioGroup() consults the list in the second.
    if (! properties[Ids::mradio].isVoid())
        mradioList.add (SVGControl::resolveURL (path, properties[Ids::mradio].toString()));

    auto parent = properties.getParent();
    // A control already under the root keeps its place, and so its rank in first-match lookups.
    if (parent != rootTree)
    {
        // A property tree registered with another control tree moves here.
        if (parent.isValid())
            parent.removeChild (properties, nullptr);
        rootTree.appendChild (properties, nullptr);
    }

    // Written once the state is under the root tree, so root listeners hear it too. On a repeated
    // registration the value is equal and JUCE notifies nobody.
    properties.setProperty (Ids::tree, juce::var (this), nullptr);

    claimSlots (control, component);
}

// For "/" the start value 0x40000000 becomes 0x4000002F after the exclusive or, and the product
// wraps to 0xEF0049FD, returned as -285193731. An empty path returns the start value.
juce::int32 SVGControlTree::hashURL (const juce::String& path)
{
    juce::uint32 h = 0x40000000u;
    for (auto* byte = path.toRawUTF8(); *byte != 0; ++byte)
    {
        // Each byte as a signed 8-bit value widened to 32 bits: a byte from 0x80 up sets the upper bits too.
        const auto widened = static_cast<juce::int32> (static_cast<juce::int8> (*byte));
        // The product is taken in unsigned arithmetic, which wraps modulo 2^32; a signed overflow
        // would be undefined. A byte 0xC3 enters as 0xFFFFFFC3.
        h = (h ^ static_cast<juce::uint32> (widened)) * 16777619u;
    }
    return static_cast<juce::int32> (h);
}

juce::ValueTree SVGControlTree::findState (const juce::String& path) const
{
    // A linear scan with a text comparison per child, so its cost grows with the number of
    // registered controls and groups.
    for (const auto& child : rootTree)
        if (child[Ids::absoluteURL].toString() == path)
            return child;
    return {};
}

//======================================================================================================
// Radio groups

void SVGControlTree::registerRadioMembers (SVGControl& control)
{
    const auto [path, groupURL] = RadioGroupController::resolveRadioURL (control.propertyTree);
    if (groupURL.isNotEmpty())
        getOrCreateRadioGroup (groupURL)->addMember (control.propertyTree);
}

SVGControlTree::RadioGroupPtr SVGControlTree::getOrCreateRadioGroup (const juce::String& groupURL)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto& group = radioGroups[groupURL];
    // The reference refers to the entry that operator[] just made, and it stays valid if other
    // entries are added meanwhile. The mradio flag is passed only at creation, so the URL must be
    // in the list by then.
    if (group == nullptr)
        group = new RadioGroupController (*this, groupURL, mradioList.contains (groupURL));
    return group;
}

SVGControlTree::RadioGroupPtr SVGControlTree::findRadioGroup (const juce::String& groupURL) const
{
    const auto found = radioGroups.find (groupURL);
    return found != radioGroups.end() ? found->second : nullptr;
}

void SVGControlTree::removeRadioGroup (const juce::String& groupURL)
{
    JUCE_ASSERT_MESSAGE_THREAD
    radioGroups.erase (groupURL);
}

//======================================================================================================
// Commands

SVGCommandBroadcaster* SVGControlTree::findCommandBroadcaster (const juce::String& name) const
{
    for (auto* broadcaster : commandBroadcasters)
        if (broadcaster->getName() == name)
            return broadcaster;
    return nullptr;
}

// The array owns the broadcasters and deletes the replaced one, so a pointer kept from an earlier
// call for this name dangles afterwards.
SVGCommandBroadcaster* SVGControlTree::addCommandBroadcaster (const juce::String& name, const juce::String& url)
{
    JUCE_ASSERT_MESSAGE_THREAD
    removeCommandBroadcaster (name);
    commandBroadcasters.add (new SVGCommandBroadcaster (name, url));
    sendSynchronousChangeMessage();
    // A change listener may have replaced or removed it meanwhile.
    return findCommandBroadcaster (name);
}

void SVGControlTree::removeCommandBroadcaster (const juce::String& name)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (auto* broadcaster = findCommandBroadcaster (name))
        commandBroadcasters.removeObject (broadcaster);
}

//======================================================================================================
// Shared objects

void SVGControlTree::addSharedObject (const juce::String& name, std::shared_ptr<void> object)
{
    sharedObjects.emplace (name, std::move (object));
}

void SVGControlTree::removeSharedObject (const juce::String& name)
{
    // Only the map's share is released; the object lives on while another holder keeps its
    // pointer.
    sharedObjects.erase (name);
}

void SVGControlTree::clearSharedObjects()
{
    sharedObjects.clear();
}

std::shared_ptr<void> SVGControlTree::findSharedObject (const juce::String& name) const
{
    const auto found = sharedObjects.find (name);
    return found != sharedObjects.end() ? found->second : nullptr;
}
} // namespace Tandrel
