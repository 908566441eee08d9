#pragma once

#include <SvgViews/core/SVGControlTree.h>

#include <juce_data_structures/juce_data_structures.h>

#include <utility>

namespace Tandrel
{
/** One radio group: the controls whose "radio" resolves to the same group URL. At most one member has
    "value" true, switching one on switches the others off, and the members cannot switch the last one off
    (it comes straight back on).

    The group has its own tree ("svgRadioGroupTree", a child of the control tree's root tree) with
    "absoluteURL" (the group URL), "selectedURL" (the selected member's path, which a page may write to
    select a member) and "value" (an index a page may write: the member with that "radioIndex", else the
    member at that position; it is not updated when the selection changes).

    An "mradio" group (its URL named by some control's "mradio") keeps the selection its "selectedURL" names
    instead of picking one, and does not pick another when a member leaves.

    Owned by the control tree's map; pages may hold references too. The group leaves the map when its last
    member's property tree leaves the root tree. Message thread only.
    @see SVGControlTree::getOrCreateRadioGroup */
class SVGControlTree::RadioGroupController : public juce::ReferenceCountedObject,
                                             public juce::ValueTree::Listener
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<RadioGroupController>;

    RadioGroupController (SVGControlTree& tree, const juce::String& groupURL, bool isMRadio);
    ~RadioGroupController() override;

    /** (path, group URL) of a control's property tree: both empty without "radio"; else the group URL is
        "radio" resolved against the control's "absoluteURL" ("../name" names name beside the control). */
    static std::pair<juce::String, juce::String> resolveRadioURL (const juce::ValueTree& member);

    /** Adds the member's property tree (once), and selects it when the group's "selectedURL" names it or
        the group's "value" is its position. */
    void addMember (const juce::ValueTree& member);
    /** Removes it; the group leaves the control tree with its last member, else (unless mradio) one member
        stays on. */
    void removeMember (const juce::ValueTree& member);
    /** Switches on the first member with that path (every listener told); false for an empty path or when
        no member has it. */
    bool selectMember (const juce::String& path);
    /** Makes sure one member is on (see the class comment). */
    void ensureSelection();
    /** The member's "radioIndex" when it has one, else its position; -1 when no member has the path. */
    int getMemberIndex (const juce::String& path) const;

    /** The group tree; listen to this very object (listeners belong to the handle). */
    juce::ValueTree& getGroupTree() noexcept { return groupTree; }
    const juce::String& getGroupURL() const noexcept { return groupURL; }
    const juce::Array<juce::ValueTree>& getMembers() const noexcept { return members; }
    bool isMRadio() const noexcept { return mradio; }

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int index) override;

private:
    void selectIndex (int n);
    void memberValueChanged (juce::ValueTree& changed);

    juce::ValueTree groupTree;
    juce::WeakReference<SVGControlTree> controlTree;
    juce::String groupURL;
    juce::Array<juce::ValueTree> members;
    juce::ValueTree rootTree; // a handle of the control tree's root: the group tree is taken out of it at the end
    juce::ValueTree lastChangedMember;
    bool mradio = false;

    JUCE_DECLARE_NON_COPYABLE (RadioGroupController)
};
} // namespace Tandrel
