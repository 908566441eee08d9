/*
 * Keeps the members of one radio group exclusive: when a member's value turns true, the others
 * that resolve to the group are switched off and its path is recorded as selectedURL in the
 * group's own tree. It also works the other way, as writing selectedURL or value to that tree
 * switches a member on. Both arrive as property changes on the root tree, so the controller
 * excludes itself from the writes that would otherwise come back as new changes. lastChangedMember
 * remembers which member to switch on again when none is left on.
 */
#include <SvgViews/core/PropertyIds.h>
#include <SvgViews/core/RadioGroupController.h>
#include <SvgViews/core/SVGControl.h>

namespace Tandrel
{
SVGControlTree::RadioGroupController::RadioGroupController (SVGControlTree& tree, const juce::String& url,
                                                            bool isMRadio)
    : groupTree (Ids::svgRadioGroupTree), controlTree (&tree), groupURL (url), rootTree (tree.getRootTree()),
      mradio (isMRadio)
{
    // Set before the tree is appended, so listeners of the root see the new child with its URL
    // already in place.
    groupTree.setProperty (Ids::absoluteURL, groupURL, nullptr);
    tree.getRootTree().addListener (this);
    rootTree.appendChild (groupTree, nullptr);
}

SVGControlTree::RadioGroupController::~RadioGroupController()
{
    // The control tree may be gone by now, so it is tested before use; the group's tree is taken
    // out through this object's own rootTree.
    if (auto* tree = controlTree.get())
        tree->getRootTree().removeListener (this);
    rootTree.removeChild (groupTree, nullptr);
}

std::pair<juce::String, juce::String>
    SVGControlTree::RadioGroupController::resolveRadioURL (const juce::ValueTree& member)
{
    // A member without a radio property gives two empty strings, so its URL does not match a named
    // group and the loops below pass over it.
    const auto radio = member[Ids::radio];
    if (radio.isVoid())
        return {};
    const auto path = member[Ids::absoluteURL].toString();
    return { path, SVGControl::resolveURL (path, radio.toString()) };
}

void SVGControlTree::RadioGroupController::addMember (const juce::ValueTree& member)
{
    JUCE_ASSERT_MESSAGE_THREAD
    members.addIfNotAlreadyThere (member);

    const auto path = member[Ids::absoluteURL].toString();
    // The selection may have been set before its member existed, so each newcomer is compared with
    // it. The path is tried first, then the position: with a group value of 2, the third member to
    // join is switched on.
    if (groupTree.hasProperty (Ids::selectedURL) && path == groupTree[Ids::selectedURL].toString())
        selectMember (path);
    else if (! groupTree[Ids::value].isVoid() && static_cast<int> (groupTree[Ids::value]) == members.indexOf (member))
        selectMember (path);
}

void SVGControlTree::RadioGroupController::removeMember (const juce::ValueTree& member)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (! members.contains (member))
        return;
    // Leaving the control tree's map may release this group; it stays alive until this call ends.
    const Ptr keepAlive (this);

    // Taken out before ensureSelection runs, so the member that leaves cannot be chosen again.
    members.removeFirstMatchingValue (member);
    // A member that has left must not be switched back on: the group would end with none of its own on.
    if (lastChangedMember == member)
        lastChangedMember = {};

    if (members.isEmpty())
    {
        if (auto* tree = controlTree.get())
            tree->removeRadioGroup (groupURL);
    }
    else if (! mradio)
    {
        ensureSelection();
    }
}

bool SVGControlTree::RadioGroupController::selectMember (const juce::String& path)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (path.isEmpty())
        return false;
    for (auto member : members)
        if (member[Ids::absoluteURL].toString() == path)
        {
            // The write runs handlers that may change the membership, so the method returns at
            // once and does not go on through the list.
            member.setProperty (Ids::value, true, nullptr);
            return true;
        }
    return false;
}

void SVGControlTree::RadioGroupController::ensureSelection()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (mradio && ! groupTree[Ids::selectedURL].isVoid())
    {
        selectMember (groupTree[Ids::selectedURL].toString());
        return;
    }

    // A lone member is switched on without checking which group its radio property resolves to.
    if (members.size() == 1)
    {
        members.getReference (0).setProperty (Ids::value, true, nullptr);
        return;
    }

    juce::ValueTree firstOfGroup;
    for (const auto& member : members)
    {
        if (resolveRadioURL (member).second != groupURL)
            continue;
        if (static_cast<bool> (member[Ids::value]))
            return;
        if (! firstOfGroup.isValid() && ! lastChangedMember.isValid())
            firstOfGroup = member;
    }

    // Switching off the selected member ends here: if A was the only one on, it is now
    // lastChangedMember and is switched on again, so a group does not lose its selection that way.
    // The first member serves only when no change has been seen yet.
    auto toSwitchOn = lastChangedMember.isValid() ? lastChangedMember : firstOfGroup;
    if (toSwitchOn.isValid())
        toSwitchOn.setProperty (Ids::value, true, nullptr);
}

// An explicit radioIndex wins over the position: the third member answers 7 if its radioIndex is
// 7, and 2 if it has none. An unknown path gives -1.
int SVGControlTree::RadioGroupController::getMemberIndex (const juce::String& path) const
{
    for (int i = 0; i < members.size(); ++i)
    {
        const auto& member = members.getReference (i);
        if (member[Ids::absoluteURL].toString() == path)
            return member.hasProperty (Ids::radioIndex) ? static_cast<int> (member[Ids::radioIndex]) : i;
    }
    return -1;
}

void SVGControlTree::RadioGroupController::valueTreePropertyChanged (juce::ValueTree& tree,
                                                                     const juce::Identifier& property)
{
    if (tree == groupTree)
    {
        if (property == Ids::selectedURL)
            selectMember (groupTree[Ids::selectedURL].toString());
        else if (property == Ids::value)
            selectIndex (static_cast<int> (groupTree[Ids::value]));
    }
    else if (property == Ids::value && members.contains (tree))
    {
        memberValueChanged (tree);
    }
}

void SVGControlTree::RadioGroupController::selectIndex (int n)
{
    // With a first member of radioIndex 10 and a second without one, 10 finds the first by its
    // index and 1 finds the second by position. A number that fits neither changes nothing.
    juce::String path;
    for (const auto& member : members)
        if (member.hasProperty (Ids::radioIndex) && static_cast<int> (member[Ids::radioIndex]) == n)
        {
            path = member[Ids::absoluteURL].toString();
            break;
        }
    if (path.isEmpty() && juce::isPositiveAndBelow (n, members.size()))
        path = members.getReference (n)[Ids::absoluteURL].toString();

    if (path.isNotEmpty() && path != groupTree[Ids::selectedURL].toString())
        selectMember (path);
}

void SVGControlTree::RadioGroupController::memberValueChanged (juce::ValueTree& changed)
{
    const Ptr keepAlive (this);
    if (! static_cast<bool> (changed[Ids::value]))
    {
        lastChangedMember = changed;
        if (! members.isEmpty())
            ensureSelection();
        return;
    }

    // A copy: switching members off runs their handlers, which may change the membership.
    const auto current = members;
    // If B is switched on while A is on, A is set to false and selectedURL becomes B's path.
    // Without the exclusion, A's change would come back as a member being switched off, and
    // ensureSelection would run in the middle of the loop.
    for (auto member : current)
    {
        const auto [path, url] = resolveRadioURL (member);
        if (url != groupURL)
            continue;
        lastChangedMember = changed;
        if (member == changed)
            groupTree.setPropertyExcludingListener (this, Ids::selectedURL, path, nullptr);
        else if (members.size() >= 2)
            member.setPropertyExcludingListener (this, Ids::value, false, nullptr);
    }
}

void SVGControlTree::RadioGroupController::valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree& child, int)
{
    // The root reports the removal of other children too, such as the trees of radio groups; only
    // control properties can be members.
    if (child.hasType (Ids::svgProperties))
        removeMember (child);
}
} // namespace Tandrel
