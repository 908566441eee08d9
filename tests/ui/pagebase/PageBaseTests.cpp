/*
 * Tests the base class of the application's pages against a real application context: reading an
 * index from a path, looking up texts, guarding posted callbacks, replacing a view, the version
 * label and an unknown view id. The fixture registers classes and documents before a test makes
 * its page, because the page builds its view from them in its constructor.
 */
#include <EmptyHome.h>
#include <MessagePump.h>
#include <SvgTestClasses.h>

#include <context/ApplicationClasses.h>
#include <context/KestrowContext.h>
#include <pagebase/KWViewControllerBase.h>

#include <SvgViews/core/PropertyIds.h>
#include <SvgViews/text/SVGLabel.h>

#include <LogCapture.h>

#include <gtest/gtest.h>

namespace
{
/** The application context with the application's classes and every document of the tests' index. */
struct PageTest : ::testing::Test
{
    PageTest()
    {
        registerApplicationClasses (*context.svgManager);
        kwtest::addIndexDocuments (*context.svgManager);
    }

    static void pump() { ASSERT_TRUE (kwtest::runPostedMessages()); }

    // Has to stay ahead of the context: members are built in this order and destroyed in reverse,
    // so the home is there for the context's whole life.
    kwtest::EmptyHome home; // the context makes the settings and image-cache folders
    juce::ApplicationCommandManager commands;
    KestrowContext context { commands, nullptr };
};

class TestPage : public KWViewControllerBase
{
public:
    // Loading in the constructor means that a failing view id throws before a page exists.
    TestPage (KestrowContext& c, const juce::String& viewId) : KWViewControllerBase (c) { loadView (viewId); }
};

TEST (PageBase, TheIndexIsTheNumberAfterTheLastSlash)
{
    // Without a slash the result is -1, with nothing after the last slash it is 0. Reading stops
    // at the first character that is no digit, so "/list/7x" gives 7, but a leading minus counts.
    const std::pair<const char*, int> cases[] = {
        { "", -1 }, { "abc", -1 }, { "/list/12", 12 }, { "/list/", 0 }, { "/list/7x", 7 }, { "/list/-3", -3 },
        { "/HomeView/list/4", 4 },
    };
    for (const auto& [path, index] : cases)
        EXPECT_EQ (KWViewControllerBase::getIndexFromPath (path), index) << path;
}

TEST_F (PageTest, TextsComeFromTheContextsTable)
{
    // Placeholders are filled by position, and one without an argument stays as written. An entry
    // with empty text is treated like a missing one: the key itself comes back.
    context.strings.addEntry ("TEST_GREETING", "Hello {{0}}, you have {{1}}");
    context.strings.addEntry ("TEST_EMPTY", "");
    TestPage page (context, "TestLoginView");
    EXPECT_EQ (page.getText ("TEST_NO_SUCH_KEY"), "TEST_NO_SUCH_KEY");
    EXPECT_EQ (page.getText ("TEST_GREETING", { "Anna" }), "Hello Anna, you have {{1}}");
    EXPECT_EQ (page.getText ("TEST_GREETING", { "Anna", "mail" }), "Hello Anna, you have mail");
    EXPECT_EQ (page.getText ("TEST_EMPTY", { "x" }), "TEST_EMPTY");
}

TEST_F (PageTest, ACallbackPostedBeforeThePageIsDestroyedDoesNothing)
{
    int touched = 0;
    auto page = std::make_unique<TestPage> (context, "TestLoginView");
    auto* raw = page.get();
    const auto post = [&] {
        // The flag is held weakly, so the callback does not prolong its life. The raw pointer may
        // be used only after the lock succeeds and the flag is true.
        juce::MessageManager::callAsync ([alive = raw->getAliveFlag(), raw, &touched] {
            if (auto flag = alive.lock(); flag != nullptr && *flag)
            {
                raw->repopulate();
                ++touched;
            }
        });
    };
    // The first round runs with a living page and proves that the callback does its work;
    // otherwise the unchanged count of the second round would mean nothing.
    post();
    pump();
    EXPECT_EQ (touched, 1);
    post();
    page.reset();
    pump();
    EXPECT_EQ (touched, 1);
}

TEST_F (PageTest, ASecondViewReplacesTheFirstAndKeepsOneListener)
{
    TestPage page (context, "TestLoginView");
    juce::Component::SafePointer<juce::Component> first (page.getView());
    int changes = 0;
    page.handlePropertyChange ("/TestLoginView/errorText", false, Tandrel::Ids::value,
                               [&changes] (const juce::String&, const juce::var&, juce::ValueTree&) { ++changes; });

    // The handler was registered before this second load and must survive it. The safe pointer
    // turning null shows that the old view was deleted.
    page.loadView ("TestLoginView");
    EXPECT_EQ (first.getComponent(), nullptr);
    ASSERT_NE (page.getView(), nullptr);
    auto state = page.getControlTree().findState ("/TestLoginView/errorText");
    ASSERT_TRUE (state.isValid());
    state.setProperty (Tandrel::Ids::value, "Wrong password", nullptr);
    // A listener left over from the first load would make this 2.
    EXPECT_EQ (changes, 1);
}

TEST_F (PageTest, TheVersionLabelShowsAndReadsOutTheVersion)
{
    TestPage page (context, "TestLoginView");
    page.setupVersionLabel();
    auto* label = dynamic_cast<Tandrel::SVGLabel*> (page.getView()->findChildWithID ("versionLabel"));
    ASSERT_NE (label, nullptr);
    EXPECT_EQ (context.versionText, "Version : 3.4.18");
    EXPECT_EQ (label->propertyTree[Tandrel::Ids::value].toString(), "Version : 3.4.18");
    EXPECT_EQ (label->getText(), "Version : 3.4.18");
    // The spoken title replaces each dot between the numbers with "point", while the drawn text
    // keeps the dots.
    EXPECT_EQ (label->getTitle(), "Version : 3 point 4 point 18");
}

TEST_F (PageTest, AViewIdThatBuildsNothingIsLoggedAndThrown)
{
    kwtest::LogCapture log;
    EXPECT_THROW (TestPage (context, "NoSuchView"), std::logic_error);
    EXPECT_TRUE (log.mentions ("NoSuchView"));
}
} // namespace
