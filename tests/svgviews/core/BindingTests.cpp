/*
 * Checks how SVG controls exchange values: through "listen" bindings, through "fwd" forwarding and
 * through commands. The grammar tests hand a value straight to the static functions of
 * PropertyListener, while the others add controls, attach them to a control tree and then change
 * one control's propertyTree to see what arrives in another. Controls are added before the attach,
 * since attaching registers them under their paths and makes their bindings. A command recorder
 * has to exist even earlier, because registration itself can send a command.
 */
#include <SvgCommandRecorder.h>
#include <SvgValueMatchers.h>
#include <SvgViewFixture.h>

#include <SvgViews/core/PropertyIds.h>
#include <SvgViews/core/PropertyListener.h>

#include <gtest/gtest.h>

namespace Ids = Tandrel::Ids;
using Tandrel::ListenGroup;
using Tandrel::SVGControl;
using Tandrel::SVGControlTree;
using kwtest::varArray;
using BindingTest = kwtest::SvgViewFixture;

namespace
{
// Empty fields stay visible as extra spaces, so the expected texts depend on exact spacing: a
// group without a script ends in " ]" and one with four empty fields reads "[   ]". No groups at
// all give an empty string.
juce::String describe (const std::vector<ListenGroup>& groups)
{
    juce::StringArray parts;
    for (const auto& g : groups)
        parts.add ("[" + g.target + " " + g.source + " " + g.destination + " " + g.script + "]");
    return parts.joinIntoString (" ");
}

/** The "listen" value of an id, as the grammar reads it. */
juce::var listenOf (const juce::String& id)
{
    // The tree starts empty, so whatever is read back under "listen" can only have come from the
    // id.
    juce::ValueTree properties (Ids::svgProperties);
    Tandrel::SVGManager::parseId (id, properties, nullptr);
    return properties[Ids::listen];
}

// Every case is read for a control at "/View/me", so "../source" resolves to "/View/source" and
// "child" to "/View/me/child".
TEST (ListenGrammar, ReadsGroupsOfThreeOrFour)
{
    struct Case
    {
        const char* name;
        juce::var listen;
        juce::String expected; // describe() of the groups
    };
    // The fourth element decides how far the reader advances. In "../a value copy x.JS ! b c" it
    // ends in .JS, so the first group takes four elements and "!" opens the next; in "../a value
    // copy ../b x y" it does not, so "../b" is already the second target. A leading "!" gives one
    // blank group, and the complete group "../b x y" behind it is not read.
    const Case cases[] = {
        { "one group", varArray ({ "../source", "value", "copy" }), "[/View/source value copy ]" },
        { "a first \"!\" has no target to repeat", varArray ({ "!", "value", "copy", "../b", "x", "y" }), "[   ]" },
        { "a later \"!\" repeats the target", varArray ({ "../a", "value", "copy", "!", "enable", "on" }),
          "[/View/a value copy ] [/View/a enable on ]" },
        { "a destination \"!\" is the source's name", varArray ({ "../a", "value", "!" }), "[/View/a value value ]" },
        { "a fourth element ending in .JS is a script", varArray ({ "../a", "value", "copy", "x.JS", "!", "b", "c" }),
          "[/View/a value copy x.JS] [/View/a b c ]" },
        { "any other fourth element starts a group", varArray ({ "../a", "value", "copy", "../b", "x", "y" }),
          "[/View/a value copy ] [/View/b x y ]" },
        { "a bare name is a child, an absolute path stays", varArray ({ "child", "v", "w", "/Other/x", "v", "w" }),
          "[/View/me/child v w ] [/Other/x v w ]" },
        { "an empty target is the control itself", varArray ({ "", "value", "copy" }), "[/View/me value copy ]" },
        { "fewer than three elements", varArray ({ "../a", "value" }), "" },
        { "a single value", juce::var ("../a"), "" },
        { "the page switcher's binding, its trailing ':' adding nothing",
          listenOf ("progressSelector::listen:.._x2F_dynamicArea:cellCount:externalCellCount:"),
          "[/View/dynamicArea cellCount externalCellCount ]" },
        { "the same with an explicit empty fourth element",
          varArray ({ "../dynamicArea", "cellCount", "externalCellCount", "" }),
          "[/View/dynamicArea cellCount externalCellCount ]" },
        { "the dial's script binding", listenOf ("LoadingDial::listen:button1:buttonState:isOver:UISVGLibExpressionDialOverFunction.js"),
          "[/View/me/button1 buttonState isOver UISVGLibExpressionDialOverFunction.js]" },
    };
    // EXPECT keeps the loop going after a mismatch, and the streamed name tells which row failed.
    for (const auto& c : cases)
        EXPECT_EQ (describe (SVGControl::PropertyListener::readListenGroups ("/View/me", c.listen)), c.expected) << c.name;
}

// The accepted samples show that digits and signs such as "-", "_", "@", ":", "#", "$" and "%" may
// appear, even in first place. Spaces, dots, slashes, a lone "!" and letters outside ASCII are
// refused, as is the empty name.
TEST (ListenGrammar, NamesMustBeBindingIdentifiers)
{
    for (const auto* good : { "value", "cell-Count_2", "a@b", "x:y", "#1", "$%" })
        EXPECT_TRUE (SVGControl::PropertyListener::isBindingIdentifier (good)) << good;
    // The accented sample is written as its two UTF-8 bytes, so it must go through fromUTF8; the
    // plain juce::String constructor expects ASCII text.
    for (const auto* bad : { "", "two words", "a.b", "x/y", "caf\xc3\xa9", "!" })
        EXPECT_FALSE (SVGControl::PropertyListener::isBindingIdentifier (juce::String::fromUTF8 (bad))) << bad;
}

// A refused group does not spoil the rest of the list. The first group of "badName" fails on the
// space in "two words", yet the "!" after it still repeats "../a" and yields a binding. In
// "firstBang" the "!" has nothing to repeat, so no binding is made.
TEST_F (BindingTest, OnlyGroupsWithATargetAndIdentifiersBecomeBindings)
{
    auto& view = addControl (nullptr, "View");
    addControl (&view, "a");
    auto& firstBang = addControl (&view, "firstBang", { { Ids::listen, varArray ({ "!", "value", "copy" }) } });
    auto& badName = addControl (&view, "badName",
                                { { Ids::listen, varArray ({ "../a", "two words", "copy", "!", "value", "copy" }) } });
    tree->attach (view);

    EXPECT_EQ (firstBang.getPropertyListeners().size(), 0);
    // Asserted rather than expected, because the next line indexes element 0.
    ASSERT_EQ (badName.getPropertyListeners().size(), 1);
    EXPECT_EQ (badName.getPropertyListeners()[0]->getSource(), Ids::value);
}

// The checks build on each other: the copy made at attach time, then one copy per change with the
// type carried over (5, then "text"), then two changes that must leave "text" in place.
TEST_F (BindingTest, ABindingAppliesWhenMadeAndOnEveryChangeOfItsSource)
{
    tree->attach (build ("TestWiringView"));
    auto& source = testControlAt ("/TestWiringView/source");
    auto& mirror = testControlAt ("/TestWiringView/mirror");
    EXPECT_TRUE (kwtest::sameVar (mirror.propertyTree[Ids::value], false)) << "applied once when made";

    source.propertyTree.setProperty (Ids::value, 5, nullptr);
    EXPECT_TRUE (kwtest::sameVar (mirror.propertyTree[Ids::value], 5));
    source.propertyTree.setProperty (Ids::value, "text", nullptr);
    EXPECT_TRUE (kwtest::sameVar (mirror.propertyTree[Ids::value], "text"));
    // Another property of the source, or the same property of another control, is not copied.
    source.propertyTree.setProperty (Ids::enable, false, nullptr);
    testControlAt ("/TestWiringView/flag").propertyTree.setProperty (Ids::value, 9, nullptr);
    // Had either unrelated write been copied, the mirror would now read false or 9.
    EXPECT_TRUE (kwtest::sameVar (mirror.propertyTree[Ids::value], "text"));
}

TEST_F (BindingTest, AScriptMapsTheValueThroughItsPropertyFunction)
{
    tree->attach (build ("TestWiringView"));
    auto& source = testControlAt ("/TestWiringView/source");
    auto& flag = testControlAt ("/TestWiringView/flag");
    // Guards the checks below: a plain copy of 1 would read as true as well, so the first pair
    // would pass without any script having run.
    ASSERT_TRUE (flag.getPropertyListeners()[0]->hasScript());

    // The engine hands the script's true and false back as 1 and 0: readers compare truth.
    source.propertyTree.setProperty (Ids::value, 1, nullptr);
    // The value is read through both juce's own bool conversion and varToBool, which have to agree
    // on a number standing for a truth value.
    EXPECT_TRUE (static_cast<bool> (flag.propertyTree["isOne"]));
    EXPECT_TRUE (Tandrel::SVGManager::varToBool (flag.propertyTree["isOne"]));
    source.propertyTree.setProperty (Ids::value, 2, nullptr);
    EXPECT_FALSE (static_cast<bool> (flag.propertyTree["isOne"]));
    EXPECT_FALSE (Tandrel::SVGManager::varToBool (flag.propertyTree["isOne"]));
}

// Whatever is wrong with the script, the binding itself survives and 42 arrives unchanged.
TEST_F (BindingTest, AScriptThatCannotServeLeavesAPlainCopy)
{
    struct Case
    {
        const char* name;
        const char* script;
        // The expected hasScript(). Only the script that loads but defines no property() keeps its
        // engine; the other three rows end up without one.
        bool engineKept;
    };
    const Case cases[] = {
        { "missing", "TestNoSuchScript.js", false },
        { "empty", "TestEmptyScript.js", false },
        { "syntax error", "TestBrokenScript.js", false },
        { "no property()", "TestNoProperty.js", true },
    };
    auto& view = addControl (nullptr, "View");
    auto& source = addControl (&view, "source");
    // The case name doubles as the control's ID and is looked up by path below, so names must be
    // unique and free of slashes; with two equal names the lookup would find the first control
    // twice.
    for (const auto& c : cases)
        addControl (&view, c.name, { { Ids::listen, varArray ({ "../source", "value", "copy", c.script }) } });
    tree->attach (view);

    // One write drives all four bindings, since they share this source.
    source.propertyTree.setProperty (Ids::value, 42, nullptr);
    for (const auto& c : cases)
    {
        auto& bound = testControlAt (juce::String ("/View/") + c.name);
        ASSERT_EQ (bound.getPropertyListeners().size(), 1) << c.name;
        EXPECT_EQ (bound.getPropertyListeners()[0]->hasScript(), c.engineKept) << c.name;
        EXPECT_TRUE (kwtest::sameVar (bound.propertyTree["copy"], 42)) << c.name;
    }
}

TEST_F (BindingTest, AScriptGetsTheTreesContextText)
{
    auto& view = addControl (nullptr, "View");
    auto& source = addControl (&view, "source");
    auto& bound = addControl (&view, "bound", { { Ids::listen, varArray ({ "../source", "value", "copy", "TestWithContext.js" }) } });
    // Set before the attach so that the context is in place when the binding is made. The script
    // joins it to the value, so 3 arrives as "page:3".
    tree->setScriptContext ("page");
    tree->attach (view);

    source.propertyTree.setProperty (Ids::value, 3, nullptr);
    EXPECT_EQ (bound.propertyTree["copy"].toString(), "page:3");
}

// A binding names its target by path and is made even when no control is registered there yet.
TEST_F (BindingTest, ABindingMadeBeforeItsTargetPicksUpTheFirstChange)
{
    auto& view = addControl (nullptr, "View");
    auto& early = addControl (&view, "early", { { Ids::listen, varArray ({ "../late", "value", "copy" }) } });
    tree->attach (view);
    ASSERT_EQ (early.getPropertyListeners().size(), 1);
    // With no source to read, making the binding writes nothing; the property is absent, not
    // merely void.
    EXPECT_FALSE (early.propertyTree.hasProperty ("copy"));

    auto& late = addControl (&view, "late");
    // Registers the newcomer under "/View/late", the path the waiting binding names. The value is
    // set only afterwards, so the copy comes from a change and not from the registration.
    tree->registerComponentTree (late);
    late.propertyTree.setProperty (Ids::value, "now", nullptr);
    EXPECT_TRUE (kwtest::sameVar (early.propertyTree["copy"], "now"));
}

// The loop ends because a ValueTree reports no change when a property is set to an equal value.
// Setting 3 on "a" writes 3 to "b", whose binding writes 3 back to "a", where it is already stored
// and nothing more is sent.
TEST_F (BindingTest, TwoControlsBoundToEachOtherSettle)
{
    auto& view = addControl (nullptr, "View");
    auto& a = addControl (&view, "a", { { Ids::listen, varArray ({ "../b", "level", "!" }) } });
    auto& b = addControl (&view, "b", { { Ids::listen, varArray ({ "../a", "level", "!" }) } });
    tree->attach (view);
    // Attaching has already notified both controls, for instance of "tree", so the records are
    // emptied to count only what the next write causes.
    a.notified.clear();
    b.notified.clear();

    a.propertyTree.setProperty ("level", 3, nullptr);
    EXPECT_TRUE (kwtest::sameVar (b.propertyTree["level"], 3));
    EXPECT_TRUE (kwtest::sameVar (a.propertyTree["level"], 3));
    EXPECT_EQ (a.notified.size(), 1);
    EXPECT_EQ (b.notified.size(), 1);

    // A value of another type travels once more and then settles too.
    b.propertyTree.setProperty ("level", 4.5, nullptr);
    EXPECT_TRUE (kwtest::sameVar (a.propertyTree["level"], 4.5));
    EXPECT_TRUE (kwtest::sameVar (b.propertyTree["level"], 4.5));
}

// Writing "listen" drops the old bindings before the new value counts, so the control follows one
// source at a time here.
TEST_F (BindingTest, ChangingListenRebuildsTheBindings)
{
    auto& view = addControl (nullptr, "View");
    auto& first = addControl (&view, "first");
    auto& second = addControl (&view, "second");
    auto& bound = addControl (&view, "bound", { { Ids::listen, varArray ({ "../first", "value", "copy" }) } });
    tree->attach (view);

    // Written while nothing listens to "second", so the text can reach "bound" only through the
    // copy made when the new binding is created.
    second.propertyTree.setProperty (Ids::value, "from second", nullptr);
    bound.propertyTree.setProperty (Ids::listen, varArray ({ "../second", "value", "copy" }), nullptr);
    ASSERT_EQ (bound.getPropertyListeners().size(), 1);
    EXPECT_TRUE (kwtest::sameVar (bound.propertyTree["copy"], "from second")) << "applied when made";

    // The former source changes last: a leftover binding would overwrite the copy with "from
    // first".
    first.propertyTree.setProperty (Ids::value, "from first", nullptr);
    EXPECT_TRUE (kwtest::sameVar (bound.propertyTree["copy"], "from second"));
}

// Covers bindings whose destination is "listen" itself, so that applying one replaces the list it
// belongs to.
TEST_F (BindingTest, ABindingThatWritesListenLeavesTheBindingsOfTheNewValue)
{
    const auto toOther = varArray ({ "../other", "value", "copy" });
    auto& view = addControl (nullptr, "View");
    // "later" starts out equal to the "listen" of "whenChanged". Applying that binding at creation
    // therefore changes nothing and it stays until "later" gets another value, whereas "made"
    // differs from the "listen" of "whenMade" from the start.
    auto& source = addControl (&view, "source", { { "made", toOther }, { "later", varArray ({ "../source", "later", "listen" }) } });
    addControl (&view, "other", { { Ids::value, "x" } });
    // When it is made, the binding writes the "listen" of the other control.
    auto& whenMade = addControl (&view, "whenMade", { { Ids::listen, varArray ({ "../source", "made", "listen" }) } });
    // This one writes an equal "listen" when made, and a new one when its source changes: it is deleted
    // while it writes.
    auto& whenChanged = addControl (&view, "whenChanged", { { Ids::listen, varArray ({ "../source", "later", "listen" }) } });
    tree->attach (view);

    // Exactly one binding must remain: the one that wrote the new list is gone, and the one from
    // that list has already copied "x".
    ASSERT_EQ (whenMade.getPropertyListeners().size(), 1);
    EXPECT_EQ (whenMade.getPropertyListeners()[0]->getTargetURL(), "/View/other");
    EXPECT_TRUE (kwtest::sameVar (whenMade.propertyTree["copy"], "x"));

    ASSERT_EQ (whenChanged.getPropertyListeners().size(), 1);
    EXPECT_EQ (whenChanged.getPropertyListeners()[0]->getTargetURL(), "/View/source");
    // The binding to "/View/source" copies this value into its own control's "listen", which
    // rebuilds the bindings during the write; the new one then fetches "x" from "/View/other".
    source.propertyTree.setProperty ("later", toOther, nullptr);
    ASSERT_EQ (whenChanged.getPropertyListeners().size(), 1);
    EXPECT_EQ (whenChanged.getPropertyListeners()[0]->getTargetURL(), "/View/other");
    EXPECT_TRUE (kwtest::sameVar (whenChanged.propertyTree["copy"], "x"));
}

//======================================================================================================
// Forwarding

TEST_F (BindingTest, ForwardingWritesOnlyAWellFormedFwd)
{
    struct Case
    {
        const char* name;
        juce::var fwd;
        juce::String expectedOnTree;   // the root tree's "closed" afterwards
        juce::String expectedOnTarget; // the target control's "closed" afterwards
    };
    // A well-formed "fwd" has exactly three elements: target, property and value. The target
    // "tree" means the root tree, and other targets are paths, relative to the sender or absolute.
    // The value "!current" stands for the sender's own value, hence "mine".
    const Case cases[] = {
        { "two elements", varArray ({ "tree", "closed" }), "", "" },
        { "four elements", varArray ({ "tree", "closed", "yes", "more" }), "", "" },
        { "not an array", juce::var ("tree"), "", "" },
        { "to the root tree", varArray ({ "tree", "closed", "yes" }), "yes", "" },
        { "to a sibling", varArray ({ "../target", "closed", "yes" }), "", "yes" },
        { "to an absolute path", varArray ({ "/View/target", "closed", "abs" }), "", "abs" },
        { "the sender's own value", varArray ({ "../target", "closed", "!current" }), "", "mine" },
        { "to nobody registered", varArray ({ "../nobody", "closed", "yes" }), "", "" },
    };
    for (const auto& c : cases)
    {
        // Each case gets its own controls and its own tree, so a "closed" written by one row
        // cannot satisfy or disturb the next.
        auto& view = addControl (nullptr, "View");
        auto& target = addControl (&view, "target");
        auto& sender = addControl (&view, "sender", { { Ids::fwd, c.fwd }, { Ids::value, "mine" } });
        SVGControlTree::Ptr caseTree = new Tandrel::SVGControlTree (manager);
        caseTree->attach (view);

        struct RootListener : juce::ValueTree::Listener
        {
            juce::StringArray heard;
            void valueTreePropertyChanged (juce::ValueTree& t, const juce::Identifier& p) override
            {
                // A ValueTree listener also hears changes in the children. Without the type check,
                // "closed" on the target control would count as heard on the root.
                if (t.hasType (Ids::svgControlTree))
                    heard.add (p.toString());
            }
        } page;
        caseTree->getRootTree().addListener (&page);

        sender.forwardValue();
        // An unset property reads as an empty string, so "" in the table stands for nothing
        // written.
        EXPECT_EQ (caseTree->getRootTree()["closed"].toString(), c.expectedOnTree) << c.name;
        EXPECT_EQ (page.heard.contains ("closed"), c.expectedOnTree.isNotEmpty()) << c.name;
        EXPECT_EQ (target.propertyTree["closed"].toString(), c.expectedOnTarget) << c.name;
        // The listener is local to this pass of the loop and must be detached before it goes out
        // of scope.
        caseTree->getRootTree().removeListener (&page);
        // Children go before their parent. Registered controls hold their tree, so destroying them
        // also lets this case's tree go.
        destroy (sender);
        destroy (target);
        destroy (view);
    }
}

// The same "fwd" value reaches the root tree in the table above; here the control was never
// attached, so it has no tree to write to.
TEST_F (BindingTest, AnUnregisteredControlForwardsNothing)
{
    auto& loose = addControl (nullptr, "loose", { { Ids::fwd, varArray ({ "tree", "closed", "yes" }) } });
    loose.forwardValue();
    EXPECT_FALSE (tree->getRootTree().hasProperty ("closed"));
}

//======================================================================================================
// Commands

/** The page's side of the commands these cases send. */
struct CommandRecorder : kwtest::SvgCommandRecorder
{
    // Listens for two command names. Construct it before attaching the view, or the settings
    // command sent during registration is missed.
    explicit CommandRecorder (Tandrel::SVGControlTree& t)
        : kwtest::SvgCommandRecorder (t, { "install", Tandrel::getValueFromSettingsCommand })
    {
    }
};

TEST_F (BindingTest, ControlsWithOneCommandShareABroadcasterThatCarriesTheLastSend)
{
    CommandRecorder page (*tree);
    tree->attach (build ("TestWiringView"));
    // Empties the record of sends but not the announcement counter, which is why that counter
    // reads 2 further down.
    page.heard.clear(); // the settings announcement
    auto* install = controlAt ("/TestWiringView/installButton");
    auto* repair = controlAt ("/TestWiringView/repairButton");

    // The URL heard need not be the sender's path: the send of "repairButton" arrives as
    // "/TestWiringView/source". The shared broadcaster takes over URL and value with each send, so
    // after the third it names "installButton" again.
    install->sendCommand (1);
    repair->sendCommand ("two");
    install->sendCommand (3);

    // Heard synchronously, without a message loop; made once, announced once.
    EXPECT_EQ (page.heard, juce::StringArray ({ "install /TestWiringView/installButton 1",
                                                "install /TestWiringView/source two",
                                                "install /TestWiringView/installButton 3" }));
    auto* broadcaster = tree->findCommandBroadcaster ("install");
    ASSERT_NE (broadcaster, nullptr);
    EXPECT_EQ (broadcaster->getURL(), "/TestWiringView/installButton");
    EXPECT_EQ (page.announcements, 2) << "the settings announcement and the first install";

    // A control without "cmd" sends nothing.
    controlAt ("/TestWiringView/source")->sendCommand (4);
    EXPECT_EQ (page.heard.size(), 3);
}

// The key travels as the command's value, here "showHiddenLibraries" from the toggle. The single
// entry also shows that no other control of this view asks for a setting.
TEST_F (BindingTest, AControlWithSettingsAnnouncesItsKeyWhenRegistered)
{
    CommandRecorder page (*tree);
    tree->attach (build ("TestWiringView"));
    EXPECT_EQ (page.heard, juce::StringArray ({ "getValueFromSettings /TestWiringView/toggle showHiddenLibraries" }));

    // Registering again writes an equal "tree": no second announcement.
    tree->registerComponentTree (*componentAt ("/TestWiringView"));
    EXPECT_EQ (page.heard.size(), 1);
}

TEST_F (BindingTest, AddingACommandReplacesTheOneOfThatName)
{
    // The replaced broadcaster is deleted, so the new one may get its address: the address proves nothing.
    ASSERT_EQ (tree->addCommandBroadcaster ("go", "/a")->getURL(), "/a");
    auto* second = tree->addCommandBroadcaster ("go", "/b");
    EXPECT_EQ (tree->findCommandBroadcaster ("go"), second);
    EXPECT_EQ (second->getURL(), "/b");
    // The replacement starts without a value.
    EXPECT_TRUE (second->getValue().isVoid());
    tree->removeCommandBroadcaster ("go");
    EXPECT_EQ (tree->findCommandBroadcaster ("go"), nullptr);
    // The name is already gone, so this call checks that removing an absent command is tolerated.
    tree->removeCommandBroadcaster ("go");
}
} // namespace
