/*
 * Checks the radio groups that a control tree forms out of controls naming the same group path. A
 * test builds a view, attaches it to the tree, then acts from one of three sides: it switches a
 * member's value, writes "value" or "selectedURL" to the group's own tree, or lets members join
 * and leave. Afterwards it reads which members are on, normally exactly one. Groups are looked up
 * by absolute path, so the view has to be attached first.
 */
#include <SvgValueMatchers.h>
#include <SvgViewFixture.h>

#include <SvgViews/core/PropertyIds.h>
#include <SvgViews/core/RadioGroupController.h>

#include <gtest/gtest.h>

namespace Ids = Tandrel::Ids;
using kwtest::TestControl;
using RadioGroupTest = kwtest::SvgViewFixture;

namespace
{
/** The paths of the members that are on. */
juce::StringArray membersOn (const Tandrel::SVGControlTree::RadioGroupController& group)
{
    juce::StringArray on;
    // The paths come in the group's member order, which the comparisons therefore check too. A
    // member without a value counts as off, since a void var converts to false.
    for (const auto& member : group.getMembers())
        if (static_cast<bool> (member[Ids::value]))
            on.add (member[Ids::absoluteURL].toString());
    return on;
}

// The pointers do not own the controls. They must not be used once the fixture has destroyed what
// they point to.
struct Tabs
{
    TestControl* view;
    std::vector<TestControl*> tabs;
};

/** A view with tabs tab0, tab1, ... in the group "/View/tabs" (each "../tabs"), with the given "radioIndex"
    values (none where -1). */
Tabs makeTabs (kwtest::SvgViewFixture& fixture, std::initializer_list<int> radioIndexes)
{
    Tabs made { &fixture.addControl (nullptr, "View"), {} };
    int i = 0;
    for (auto index : radioIndexes)
    {
        // The group path is relative to the control, so from "/View/tab0" the text "../tabs" leads
        // to "/View/tabs".
        kwtest::SvgViewFixture::Properties properties { { Ids::radio, "../tabs" } };
        // Left out rather than written as -1, because a member without the property is counted by
        // its position.
        if (index >= 0)
            properties.emplace_back (Ids::radioIndex, index);
        made.tabs.push_back (&fixture.addControl (made.view, "tab" + juce::String (i++), properties));
    }
    return made;
}

TEST_F (RadioGroupTest, TwoControlsOfOneContainerFormItsGroupWithTheFirstOn)
{
    tree->attach (build ("TestWiringView"));
    auto group = tree->findRadioGroup ("/TestWiringView/picker/installSource");
    ASSERT_NE (group, nullptr);

    EXPECT_EQ (group->getMembers().size(), 2);
    EXPECT_EQ (membersOn (*group), juce::StringArray ({ "/TestWiringView/picker/local" }));
    // The group has a node of its own under the root and is found by path through findState, so a
    // page can write to it as it would to a control.
    EXPECT_EQ (group->getGroupTree().getParent(), tree->getRootTree());
    EXPECT_TRUE (kwtest::sameVar (group->getGroupTree()[Ids::absoluteURL], "/TestWiringView/picker/installSource"));
    EXPECT_EQ (group->getGroupTree()[Ids::selectedURL].toString(), "/TestWiringView/picker/local");
    EXPECT_EQ (tree->findState ("/TestWiringView/picker/installSource"), group->getGroupTree());
}

TEST_F (RadioGroupTest, SwitchingAnotherMemberOnSwitchesTheFirstOffAndSelectsIt)
{
    tree->attach (build ("TestWiringView"));
    auto group = tree->findRadioGroup ("/TestWiringView/picker/installSource");
    ASSERT_NE (group, nullptr);

    // The write goes to the member alone. The group has to notice it, switch the other member off
    // and bring its "selectedURL" up to date.
    testControlAt ("/TestWiringView/picker/remote").propertyTree.setProperty (Ids::value, true, nullptr);
    EXPECT_EQ (membersOn (*group), juce::StringArray ({ "/TestWiringView/picker/remote" }));
    EXPECT_EQ (group->getGroupTree()[Ids::selectedURL].toString(), "/TestWiringView/picker/remote");

    // The selected member cannot be switched off: it comes straight back on.
    testControlAt ("/TestWiringView/picker/remote").propertyTree.setProperty (Ids::value, false, nullptr);
    EXPECT_EQ (membersOn (*group), juce::StringArray ({ "/TestWiringView/picker/remote" }));
}

TEST_F (RadioGroupTest, APageSelectsByPathOrByIndex)
{
    struct Case
    {
        const char* name;
        std::initializer_list<int> radioIndexes;
        juce::var value;
        const char* expectedOn;
    };
    // In the first row 2 picks tab1, whose "radioIndex" is 2, although tab2 stands at position 2.
    // In the second no member has an index, so 2 is the position. In the third nothing matches 7
    // and tab0 stays on.
    const Case cases[] = {
        { "index of the member whose radioIndex is 2", { 1, 2, 0 }, 2, "/View/tab1" },
        { "position without radioIndex", { -1, -1, -1 }, 2, "/View/tab2" },
        { "an index beyond the members does nothing", { -1, -1, -1 }, 7, "/View/tab0" },
    };
    for (const auto& c : cases)
    {
        auto made = makeTabs (*this, c.radioIndexes);
        tree->attach (*made.view);
        auto group = tree->getOrCreateRadioGroup ("/View/tabs");
        // The first tab starts on whatever the indexes say: in the first row that is tab0 with
        // index 1, not tab2 with index 0.
        ASSERT_EQ (membersOn (*group), juce::StringArray ({ "/View/tab0" })) << c.name;

        group->getGroupTree().setProperty (Ids::value, c.value, nullptr);
        EXPECT_EQ (membersOn (*group), juce::StringArray ({ c.expectedOn })) << c.name;

        group->getGroupTree().setProperty (Ids::selectedURL, "/View/tab2", nullptr);
        EXPECT_EQ (membersOn (*group), juce::StringArray ({ "/View/tab2" })) << c.name;
        // A path that belongs to no member leaves the current one on.
        group->getGroupTree().setProperty (Ids::selectedURL, "/View/nobody", nullptr);
        EXPECT_EQ (membersOn (*group), juce::StringArray ({ "/View/tab2" })) << c.name;

        // The next row builds its controls under the same paths, so these must be gone by then;
        // the tabs go before the view that contains them.
        for (auto* tab : made.tabs)
            destroy (*tab);
        destroy (*made.view);
    }
}

TEST_F (RadioGroupTest, MembersAreFoundByPathAndIndex)
{
    auto made = makeTabs (*this, { -1, 5, -1 });
    tree->attach (*made.view);
    auto group = tree->findRadioGroup ("/View/tabs");
    ASSERT_NE (group, nullptr);

    EXPECT_EQ (group->getMemberIndex ("/View/tab0"), 0);
    // tab1 answers with its "radioIndex" of 5, yet it still takes up position 1, so tab2 after it
    // is 2. A path outside the group gives -1.
    EXPECT_EQ (group->getMemberIndex ("/View/tab1"), 5);
    EXPECT_EQ (group->getMemberIndex ("/View/tab2"), 2);
    EXPECT_EQ (group->getMemberIndex ("/View/nobody"), -1);
    // The result tells whether the path named a member. The two failed calls, one with an empty
    // path, must leave tab2 selected.
    EXPECT_TRUE (group->selectMember ("/View/tab2"));
    EXPECT_FALSE (group->selectMember ("/View/nobody"));
    EXPECT_FALSE (group->selectMember ({}));
    EXPECT_EQ (membersOn (*group), juce::StringArray ({ "/View/tab2" }));
}

TEST_F (RadioGroupTest, AMemberThatJoinsLaterIsSelectedWhenTheGroupNamesIt)
{
    auto made = makeTabs (*this, { -1 });
    tree->attach (*made.view);
    auto group = tree->findRadioGroup ("/View/tabs");
    // No member has this path yet. The group has to remember it, so that the control can take over
    // from tab0 on joining.
    group->getGroupTree().setProperty (Ids::selectedURL, "/View/late", nullptr);

    auto& late = addControl (made.view, "late", { { Ids::radio, "../tabs" } });
    // The view is already attached, so a control added afterwards has to be registered separately
    // before it can join.
    tree->registerComponentTree (late);
    EXPECT_EQ (membersOn (*group), juce::StringArray ({ "/View/late" }));
}

TEST_F (RadioGroupTest, TheGroupGoesWithItsLastMember)
{
    auto made = makeTabs (*this, { -1, -1 });
    tree->attach (*made.view);
    ASSERT_NE (tree->findRadioGroup ("/View/tabs"), nullptr);

    destroy (*made.tabs[0]);
    auto group = tree->findRadioGroup ("/View/tabs");
    ASSERT_NE (group, nullptr);
    EXPECT_EQ (membersOn (*group), juce::StringArray ({ "/View/tab1" })) << "the one left is on";
    // Lets go of the group before its last member leaves, so that this test does not hold on to
    // it.
    group = nullptr;

    destroy (*made.tabs[1]);
    EXPECT_EQ (tree->findRadioGroup ("/View/tabs"), nullptr);
    // The group's node must leave the root as well, not just the lookup by path.
    for (const auto& child : tree->getRootTree())
        EXPECT_FALSE (child.hasType (Ids::svgRadioGroupTree));
}

TEST_F (RadioGroupTest, WhenTheLastSwitchedMemberLeavesAnotherIsSwitchedOn)
{
    auto made = makeTabs (*this, { -1, -1, -1 });
    tree->attach (*made.view);
    // This switches tab0 off. When tab1 then leaves, no member is on until the group picks one,
    // and it takes the first that remains.
    made.tabs[1]->propertyTree.setProperty (Ids::value, true, nullptr);

    destroy (*made.tabs[1]);
    auto group = tree->findRadioGroup ("/View/tabs");
    ASSERT_NE (group, nullptr);
    EXPECT_EQ (membersOn (*group), juce::StringArray ({ "/View/tab0" }));
}

TEST_F (RadioGroupTest, AnMRadioGroupKeepsTheSelectionItsPageNames)
{
    auto& view = addControl (nullptr, "View");
    // Naming the group through "mradio" instead of "radio" is what puts "/View/pages" on the
    // tree's MRadio list and makes the group behave differently when a member leaves.
    addControl (&view, "pageSwitcher", { { Ids::mradio, "../pages" } });
    for (const auto* name : { "page0", "page1", "page2" })
        addControl (&view, name, { { Ids::radio, "../pages" } });
    tree->attach (view);
    ASSERT_TRUE (tree->getMRadioList().contains ("/View/pages"));
    auto group = tree->findRadioGroup ("/View/pages");
    ASSERT_NE (group, nullptr);
    ASSERT_TRUE (group->isMRadio());
    // Without a "selectedURL" it picks a member like any group.
    EXPECT_EQ (membersOn (*group), juce::StringArray ({ "/View/page0" }));

    group->getGroupTree().setProperty (Ids::selectedURL, "/View/page2", nullptr);
    // As in a plain group, the selected member cannot be switched off and comes back on.
    testControlAt ("/View/page2").propertyTree.setProperty (Ids::value, false, nullptr);
    EXPECT_EQ (membersOn (*group), juce::StringArray ({ "/View/page2" }));

    // A member that leaves makes it pick nothing new.
    destroy (*componentAt ("/View/page2"));
    // A plain group would have switched page0 on at this point; here the choice is left to the
    // page, so no member is on.
    EXPECT_TRUE (membersOn (*group).isEmpty());
}
} // namespace
