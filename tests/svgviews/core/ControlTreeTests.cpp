/*
 * Checks how a control tree registers controls and what it keeps for them. Attaching walks the
 * component hierarchy, gives every control that has an ID a path built from the IDs above it, and
 * puts the control's propertyTree directly under the root tree, where lookups by path find it. The
 * tests then cover repeated registration, path hashes, shared objects, resetting to another
 * manager, and lifetime, in which registered controls keep the tree alive.
 */
#include <SvgValueMatchers.h>
#include <SvgViewFixture.h>

#include <SvgViews/core/PropertyIds.h>
#include <SvgViews/core/PropertyListener.h>
#include <SvgViews/core/RadioGroupController.h>

#include <gtest/gtest.h>

namespace Ids = Tandrel::Ids;
using Tandrel::SVGControlTree;
using ControlTreeTest = kwtest::SvgViewFixture;

namespace
{
// The root tree is flat: nested controls are its direct children, so the list shows registration
// order and says nothing about nesting except through the paths.
juce::StringArray rootPaths (const juce::ValueTree& root)
{
    juce::StringArray paths;
    for (const auto& child : root)
        paths.add (child[Ids::absoluteURL].toString());
    return paths;
}

// Only the button is attached, yet "tabMenu" registers too, so attach covers the ancestors of the
// component it is given.
TEST_F (ControlTreeTest, ARegisteredControlHasItsPathAsURLNameAndTestId)
{
    auto& homeView = addComponent (nullptr, "HomeView");
    auto& tabMenu = addControl (&homeView, "tabMenu");
    auto& button = addControl (&tabMenu, "tabMenuButton");

    tree->attach (button);

    const juce::String path ("/HomeView/tabMenu/tabMenuButton");
    EXPECT_TRUE (kwtest::sameVar (button.propertyTree[Ids::absoluteURL], path));
    EXPECT_EQ (button.getName(), path);
    EXPECT_TRUE (kwtest::sameVar (button.getProperties()[Ids::testId], path));
    EXPECT_TRUE (kwtest::sameVar (button.propertyTree[Ids::URLHash], SVGControlTree::hashURL (path)));
    // The property holds a reference-counted object; the cast gives null if it is missing or of
    // another class, which the assertion catches before the holder is used.
    auto* holder = dynamic_cast<Tandrel::SVGControl::Holder*> (button.propertyTree[Ids::control].getObject());
    ASSERT_NE (holder, nullptr);
    EXPECT_EQ (holder->control, &button);
    EXPECT_EQ (holder->component, &button);
    EXPECT_EQ (button.getControlTree(), tree);

    // The plain component gives its ID to the path but is not registered; the controls are, in walk order.
    EXPECT_EQ (rootPaths (tree->getRootTree()), juce::StringArray ("/HomeView/tabMenu", path));
    // Comparing two ValueTrees tests whether they share the same data, so this proves the
    // control's own tree was found and not an equal copy.
    EXPECT_EQ (tree->findState (path), button.propertyTree);

    // Of the four writes only "tree" reaches the control's own handler.
    EXPECT_TRUE (button.notified.contains (Ids::tree));
    for (const auto& quiet : { Ids::absoluteURL, Ids::URLHash, Ids::control })
        EXPECT_FALSE (button.notified.contains (quiet)) << quiet.toString();
}

// A missing ID adds no segment to the path: "inner" sits below the nameless control but becomes
// "/View/inner".
TEST_F (ControlTreeTest, AControlWithoutIdIsSkippedButItsChildrenRegister)
{
    auto& view = addControl (nullptr, "View");
    auto& nameless = addControl (&view, {});
    auto& inner = addControl (&nameless, "inner");
    auto& deeper = addControl (&inner, "deeper");

    tree->attach (view);

    EXPECT_EQ (rootPaths (tree->getRootTree()), juce::StringArray ({ "/View", "/View/inner", "/View/inner/deeper" }));
    EXPECT_FALSE (nameless.propertyTree.hasProperty (Ids::absoluteURL));
    // Being skipped means the control's propertyTree is not put under the root, so lookups by path
    // cannot reach it.
    EXPECT_FALSE (nameless.propertyTree.getParent().isValid());
    EXPECT_EQ (nameless.getControlTree(), nullptr);
    EXPECT_EQ (deeper.getName(), "/View/inner/deeper");
}

// Paths are not forced to be unique. Both twins are in the root tree, but a lookup by path reaches
// only the one registered first.
TEST_F (ControlTreeTest, SiblingsWithOneIdBothRegisterAndALookupFindsTheFirst)
{
    auto& view = addControl (nullptr, "View");
    auto& first = addControl (&view, "twin");
    auto& second = addControl (&view, "twin");

    tree->attach (view);

    EXPECT_EQ (first.getProperties()[Ids::testId], second.getProperties()[Ids::testId]);
    EXPECT_EQ (second.propertyTree.getParent(), tree->getRootTree());
    EXPECT_EQ (tree->findState ("/View/twin"), first.propertyTree);
    EXPECT_EQ (componentAt ("/View/twin"), &first);
}

TEST_F (ControlTreeTest, RegisteringTwiceKeepsOneChildPerControlAndOneBindingPerGroup)
{
    auto& view = addControl (nullptr, "View");
    addControl (&view, "source");
    auto& bound = addControl (&view, "bound",
                              { { Ids::listen, kwtest::varArray ({ "../source", "value", "copy", "!", "enable", "!" }) } });

    tree->attach (view);
    tree->attach (bound);
    tree->registerComponentTree (view);

    EXPECT_EQ (rootPaths (tree->getRootTree()), juce::StringArray ({ "/View", "/View/source", "/View/bound" }));
    // This count is what catches doubled bindings. The notification count below would miss them,
    // because a second write of the same 7 is no change and notifies nobody.
    ASSERT_EQ (bound.getPropertyListeners().size(), 2);
    // The rebuilt bindings still work, once each.
    bound.notified.clear();
    testControlAt ("/View/source").propertyTree.setProperty (Ids::value, 7, nullptr);
    EXPECT_TRUE (kwtest::sameVar (bound.propertyTree["copy"], 7));
    EXPECT_EQ (bound.notified.size(), 1);
}

// Bytes enter the hash as signed values: 0xc3 counts as -61, which is why the accented path also
// affects the upper bits. The numbers are fixed, so treating bytes as unsigned would break the
// last row.
TEST (ControlTreeHash, FollowsThePathsUtf8BytesAsSignedValues)
{
    struct Case
    {
        const char* name;
        juce::String path;
        juce::int32 expected;
    };
    const Case cases[] = {
        { "empty path", "", 0x40000000 },
        { "one slash", "/", -285193731 }, // 0xEF0049FD
        { "a byte from 0x80 up sets the upper bits too", juce::String::fromUTF8 ("/\xc3\xa9"), 1455973449 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (SVGControlTree::hashURL (c.path), c.expected) << c.name;
    // The same 32 bits as the negative number in the table, read as unsigned.
    EXPECT_EQ (static_cast<juce::uint32> (SVGControlTree::hashURL ("/")), 0xEF0049FDu);
}

TEST_F (ControlTreeTest, ASharedObjectUnderAUsedNameKeepsTheFirst)
{
    auto first = std::make_shared<int> (1);
    tree->addSharedObject ("meter", first);
    tree->addSharedObject ("meter", std::make_shared<int> (2));
    // Compares pointers, so it shows that the first object itself was kept and the second was not
    // stored.
    EXPECT_EQ (tree->findSharedObject ("meter"), first);
    EXPECT_EQ (tree->findSharedObject ("other"), nullptr);

    tree->removeSharedObject ("meter");
    EXPECT_EQ (tree->findSharedObject ("meter"), nullptr);
    tree->addSharedObject ("a", first);
    tree->clearSharedObjects();
    EXPECT_EQ (tree->findSharedObject ("a"), nullptr);
}

// The controls are chosen to fill several registries at once: a radio group, the click-away list
// and the info panel slot. A reset has to clear each of them along with the root tree.
TEST_F (ControlTreeTest, ResetToAnotherManagerForgetsTheRegistrations)
{
    auto& view = addControl (nullptr, "View");
    addControl (&view, "a", { { Ids::radio, "../group" }, { Ids::fwdClickAway, "sub" }, { Ids::fwd, kwtest::varArray ({ "tree", "x", 1 }) } });
    addControl (&view, "panel", { { Ids::infoPanel, true } });
    tree->attach (view);
    ASSERT_NE (tree->findRadioGroup ("/View/group"), nullptr);

    // The same manager changes nothing.
    tree->reset (&manager);
    // Three controls were added but the root has four children, so this count covers more than the
    // controls.
    EXPECT_EQ (tree->getRootTree().getNumChildren(), 4);

    Tandrel::SVGManager other ({});
    tree->reset (&other);
    EXPECT_EQ (tree->getRootTree().getNumChildren(), 0);
    EXPECT_EQ (tree->findRadioGroup ("/View/group"), nullptr);
    EXPECT_TRUE (tree->getClickAwayControls().isEmpty());
    EXPECT_EQ (tree->getSlotControl (SVGControlTree::Slot::infoPanel), nullptr);
    EXPECT_EQ (tree->getManager(), &other);

    // No manager given: emptied all the same, the manager kept.
    tree->registerComponentTree (view);
    tree->reset (nullptr);
    EXPECT_EQ (tree->getRootTree().getNumChildren(), 0);
    EXPECT_EQ (tree->getManager(), &other);
    // "other" is a local and ends with this test, while the fixture still holds the tree, so the
    // tree must be pointed back at the fixture's manager first.
    tree->reset (&manager);
}

TEST_F (ControlTreeTest, TheTreeKeepsItsOwnerDataAndTheValuesControlsRead)
{
    auto data = std::make_shared<juce::String> ("owner");
    SVGControlTree::Ptr owned = new SVGControlTree (manager, data);
    // The tree shares the owner's object and does not copy it: the comparison is by pointer.
    EXPECT_EQ (owned->getOwnerData(), data);
    EXPECT_TRUE (owned->getOctaveFlag());
    EXPECT_EQ (owned->getRootTree().getType(), Ids::svgControlTree);

    owned->setMidiEditURL ("/View/label");
    owned->setScriptContext ("context");
    EXPECT_EQ (owned->getMidiEditURL(), "/View/label");
    EXPECT_EQ (owned->getScriptContext(), "context");
}

TEST_F (ControlTreeTest, ARegisteredControlHoldsTheTreeUntilItIsDestroyed)
{
    auto& view = addControl (nullptr, "View");
    auto& child = addControl (&view, "child");
    tree->attach (view);
    // A weak reference does not keep the tree alive and turns null when the tree is deleted, which
    // makes the release observable.
    const juce::WeakReference<SVGControlTree> weak (tree.get());
    // This copy shares the root's data, so the children can still be counted once the fixture has
    // given up its pointer to the tree.
    juce::ValueTree root = tree->getRootTree();

    tree = nullptr;
    ASSERT_NE (weak.get(), nullptr) << "the controls hold the tree";
    // Destroying a control both takes its state out of the root and gives up its hold on the tree.
    // With "view" left, one child remains and the tree lives on; after "view" goes, nothing holds
    // it.
    destroy (child);
    EXPECT_EQ (root.getNumChildren(), 1) << "the destroyed control left the root tree";
    destroy (view);
    EXPECT_EQ (weak.get(), nullptr) << "the last control released the tree";
}
} // namespace
