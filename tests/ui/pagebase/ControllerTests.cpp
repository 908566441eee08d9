/*
 * Tests how a page controller routes property changes to handlers registered by path, and how it
 * shows and hides components with fades. The fixture holds a manager and a controller whose view
 * "A" is already loaded; handlers made by record append to one shared string list, which the tests
 * compare. Dispatch tests build a small state tree and hand it straight to the controller's
 * listener method, so no real control is needed. Fade tests put plain components on the view and
 * pump the message loop until the animations and their completions are done.
 */
#include <MessagePump.h>

#include <pagebase/Controller.h>

#include <SvgViews/core/PropertyIds.h>
#include <SvgViews/core/SVGManager.h>

#include <LogCapture.h>

#include <gtest/gtest.h>

namespace
{
/** A controller whose view is a plain 400 by 300 component. */
class TestController : public Controller
{
public:
    using Controller::Controller;

    // The controller takes ownership of the view. Its size matters to the centring test, whose
    // expected position is worked out from 400 by 300.
    void loadView (const juce::String& viewId) override
    {
        auto view = std::make_unique<juce::Component>();
        view->setComponentID (viewId);
        view->setBounds (0, 0, 400, 300);
        setView (std::move (view));
    }
};

struct ControllerTest : ::testing::Test
{
    // Loaded up front because the show and hide tests expect the view to become the parent of the
    // shown component.
    ControllerTest() { controller.loadView ("A"); }

    /** A control's state at the path, as the control tree keeps it. */
    static juce::ValueTree state (const juce::String& path)
    {
        juce::ValueTree tree (Tandrel::Ids::svgProperties);
        tree.setProperty (Tandrel::Ids::absoluteURL, path, nullptr);
        return tree;
    }

    /** Changes the property of the state and dispatches it as the control tree's listener call does. */
    void change (juce::ValueTree tree, const juce::Identifier& property, const juce::var& value)
    {
        // Nobody listens to a tree made by state, so this write alone notifies no one; the direct
        // call below delivers the change.
        tree.setProperty (property, value, nullptr);
        controller.valueTreePropertyChanged (tree, property);
    }

    Controller::Handler record (const juce::String& name)
    {
        // A true value prints as "1", so a click on "/A/b" seen by the handler "click" is recorded
        // as "click /A/b 1".
        return [this, name] (const juce::String& id, const juce::var& value, juce::ValueTree&) {
            calls.add (name + " " + id + " " + value.toString());
        };
    }

    /** Pumps until every animation has ended and its completion has run. */
    void finishAnimations()
    {
        // An ended animation may still have its completion waiting, hence both conditions. A
        // failure here returns from this helper only, and the rest of the calling test still runs.
        ASSERT_TRUE (kwtest::runMessageLoopUntil (
            [&] { return ! controller.isAnimating() && controller.getNumPendingCompletions() == 0; }));
    }

    // Declared before the controller that is built from it, so that reverse destruction lets it
    // outlive the controller.
    Tandrel::SVGManager manager { {} };
    TestController controller { manager };
    juce::StringArray calls;
};

TEST_F (ControllerTest, DispatchesByPathAndPatternForTheRegisteredPropertyOnly)
{
    /** A click handler for "clicked", else a handler of the property; registered in this order. */
    struct Registration
    {
        const char* key;
        bool isPattern;
        const char* property;
        const char* name;
    };
    struct Case
    {
        const char* name;
        std::vector<Registration> registrations;
        const char* path;
        const char* property;
        juce::var value;
        juce::StringArray expected;
    };
    // Both entries share one key but name different properties. The second replaces the first
    // completely, which shows that a key holds a single handler and not one for each property.
    const std::vector<Registration> replaced { { "/A/b", false, "clicked", "click" }, { "/A/b", false, "value", "value" } };
    // Key order is text order, not order of registration: '.' sorts before 'l', so "/A/.*" comes
    // before "/A/list/.*" and the latter wins although it is registered first. In the whole-path
    // case "/A/list/[[:digit:]]+" covers only "/A/list/3" and leaves "/button" over, so the
    // literal runs.
    const Case cases[] = {
        { "a later handler of one key replaces the earlier", replaced, "/A/b", "value", 1, { "value /A/b 1" } },
        { "...and the earlier no longer runs", replaced, "/A/b", "clicked", true, {} },
        { "a matching pattern wins over the literal",
          { { "/A/list/3/button", false, "clicked", "literal" }, { "/A/list/[[:digit:]]+/button", true, "clicked", "pattern" } },
          "/A/list/3/button", "clicked", true, { "pattern /A/list/3/button 1" } },
        { "a pattern for another property blocks the literal",
          { { "/A/list/3/button", false, "clicked", "literal" }, { "/A/list/[[:digit:]]+/button", true, "value", "pattern" } },
          "/A/list/3/button", "clicked", true, {} },
        { "a pattern must match the whole path",
          { { "/A/list/3/button", false, "clicked", "literal" }, { "/A/list/[[:digit:]]+", true, "clicked", "pattern" } },
          "/A/list/3/button", "clicked", true, { "literal /A/list/3/button 1" } },
        { "the last matching pattern in key order wins",
          { { "/A/list/.*", true, "clicked", "second" }, { "/A/.*", true, "clicked", "first" } },
          "/A/list/3/button", "clicked", true, { "second /A/list/3/button 1" } },
        { "a click handler runs on true only", { { "/A/b", false, "clicked", "click" } }, "/A/b", "clicked", false, {} },
        { "a path without an entry runs nothing", { { "/A/b", false, "clicked", "click" } }, "/A/c", "clicked", true, {} },
    };
    for (const auto& c : cases)
    {
        // A new controller for each case keeps the handlers of earlier rows out of the lookup;
        // only the manager is shared.
        TestController fresh (manager);
        fresh.loadView ("A");
        calls.clear();
        for (const auto& r : c.registrations)
        {
            // handleButtonClick takes no property name, so "clicked" in a row only selects this
            // call.
            if (juce::String (r.property) == "clicked")
                EXPECT_TRUE (fresh.handleButtonClick (r.key, r.isPattern, record (r.name))) << c.name;
            else
                EXPECT_TRUE (fresh.handlePropertyChange (r.key, r.isPattern, r.property, record (r.name))) << c.name;
        }
        // Done by hand because change would dispatch to the fixture's controller and not to the
        // fresh one.
        auto tree = state (c.path);
        tree.setProperty (c.property, c.value, nullptr);
        fresh.valueTreePropertyChanged (tree, c.property);
        EXPECT_EQ (calls, c.expected) << c.name;
    }
}

TEST_F (ControllerTest, RemovingRegisteringAndRadioHandlers)
{
    EXPECT_FALSE (controller.removeHandler ("/A/unknown"));
    // An empty handler is turned down with false and must leave no entry behind, which the next
    // line checks.
    EXPECT_FALSE (controller.handleButtonClick ("/A/b", false, Controller::Handler()));
    EXPECT_TRUE (controller.getPropertyHandlers().empty());

    int clicks = 0;
    // This callback takes no arguments, unlike those made by record; both forms can be registered.
    EXPECT_TRUE (controller.handleButtonClick ("/A/b", false, [&clicks] { ++clicks; }));
    change (state ("/A/b"), "clicked", true);
    EXPECT_EQ (clicks, 1);
    EXPECT_TRUE (controller.removeHandler ("/A/b"));
    // The same click as before the removal; the count staying at 1 shows that the entry is really
    // gone.
    change (state ("/A/b"), "clicked", true);
    EXPECT_EQ (clicks, 1);

    // Radio handlers run on the group's "selectedURL", under both names.
    juce::StringArray selected;
    controller.handleRadioSelection ("/A/tabs", [&] (const juce::String& url) { selected.add ("radio " + url); });
    controller.handleTextChange ("/A/modes", [&] (const juce::String& url) { selected.add ("text " + url); });
    change (state ("/A/tabs"), Tandrel::Ids::selectedURL, "/A/tab2");
    change (state ("/A/modes"), Tandrel::Ids::selectedURL, "/A/mode1");
    // A change of another property on the group's path must add nothing to the list.
    change (state ("/A/tabs"), "value", 3);
    EXPECT_EQ (selected, (juce::StringArray { "radio /A/tab2", "text /A/mode1" }));
}

TEST_F (ControllerTest, AnInvalidPatternIsRefusedAndDispatchGoesOn)
{
    kwtest::LogCapture log;
    // The bracket is never closed, so this is no valid regular expression. It is refused at
    // registration, and later dispatches never meet it.
    EXPECT_FALSE (controller.handleButtonClick ("/A/list/[", true, record ("broken")));
    EXPECT_TRUE (log.mentions ("/A/list/["));
    EXPECT_TRUE (controller.getPropertyHandlers().empty());

    controller.handleButtonClick ("/A/b", false, record ("click"));
    change (state ("/A/b"), "clicked", true);
    EXPECT_EQ (calls, (juce::StringArray { "click /A/b 1" }));
}

TEST_F (ControllerTest, ShowsCentredWithAFadeAndRunsTheCompletionOnce)
{
    // Nothing has been shown yet, so a null component leaves hide without a last one to fall back
    // on.
    EXPECT_FALSE (controller.showComponent (nullptr, true));
    EXPECT_FALSE (controller.hideComponent (nullptr, true));

    juce::Component dialogue;
    dialogue.setSize (100, 50);
    int completions = 0;
    ASSERT_TRUE (controller.showComponent (&dialogue, true, [&completions] { ++completions; }));
    EXPECT_EQ (dialogue.getParentComponent(), controller.getView());
    // Centred in the view: (400 - 100) / 2 = 150 and (300 - 50) / 2 = 125.
    EXPECT_EQ (dialogue.getBounds(), juce::Rectangle<int> (150, 125, 100, 50));
    // No message has been pumped since the call, so the fade cannot have finished.
    EXPECT_EQ (completions, 0);
    finishAnimations();
    EXPECT_EQ (completions, 1);
    EXPECT_FLOAT_EQ (dialogue.getAlpha(), 1.0f);
    EXPECT_TRUE (dialogue.isVisible());

    // Hiding without a component hides the one shown last; it is removed, not deleted.
    ASSERT_TRUE (controller.hideComponent (nullptr, true));
    finishAnimations();
    EXPECT_EQ (dialogue.getParentComponent(), nullptr);
    // The first hide also cleared the memory of the last shown component, so a second one finds
    // nothing to hide.
    EXPECT_FALSE (controller.hideComponent (nullptr, true));
    EXPECT_EQ (completions, 1);

    // Without animation the completion runs at once.
    controller.showComponent (&dialogue, false, [&completions] { ++completions; });
    EXPECT_EQ (completions, 2);
    EXPECT_FLOAT_EQ (dialogue.getAlpha(), 1.0f);
    controller.hideComponent (&dialogue, false);
    EXPECT_EQ (dialogue.getParentComponent(), nullptr);
}

TEST_F (ControllerTest, ShowingAgainDuringAFadeOutKeepsTheComponent)
{
    juce::Component dialogue;
    dialogue.setSize (100, 50);
    controller.showComponent (&dialogue, false);
    // No messages run between these calls, so the fade-out is still under way when the component
    // is shown again. Its removal at the end of the fade must then be dropped.
    controller.hideComponent (&dialogue, true);
    controller.showComponent (&dialogue, true);
    finishAnimations();
    EXPECT_EQ (dialogue.getParentComponent(), controller.getView());
    EXPECT_FLOAT_EQ (dialogue.getAlpha(), 1.0f);
    controller.hideComponent (&dialogue, false);
}

TEST_F (ControllerTest, AComponentDeletedDuringItsFadeOutIsNotTouched)
{
    auto dialogue = std::make_unique<juce::Component>();
    dialogue->setSize (100, 50);
    controller.showComponent (dialogue.get(), false);
    controller.hideComponent (dialogue.get(), true);
    // A JUCE component leaves its parent when it is deleted, so the view is empty from here on
    // while the fade-out is still pending.
    dialogue.reset();
    // AddressSanitizer reports any touch of the deleted component by the removal.
    finishAnimations();
    EXPECT_EQ (controller.getView()->getNumChildComponents(), 0);
}

TEST_F (ControllerTest, ThePageIsDestroyedWithRunningAnimationsWithoutRunningTheirCompletions)
{
    juce::Component dialogue;
    dialogue.setSize (100, 50);
    int completions = 0;
    {
        TestController page (manager);
        page.loadView ("B");
        page.showComponent (&dialogue, true, [&completions] { ++completions; });
        // The dialogue outlives the page, so it is taken off the view before the page goes at the
        // end of this scope, with the fade-in still running.
        page.getView()->removeChildComponent (&dialogue);
    }
    // Gives a callback left over from the page its chance to run; the count must stay at 0.
    ASSERT_TRUE (kwtest::runPostedMessages());
    EXPECT_EQ (completions, 0);
}
} // namespace
