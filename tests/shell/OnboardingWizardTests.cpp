/*
 * Drives an OnboardingController by pressing its buttons and checks the page index, the caption
 * and state of NEXT, the opacity of BACK and how often the finish handler ran. The fixture builds
 * location pages over a temporary folder, hands them to the controller and then finds the wizard's
 * controls by element id. Index, caption and dots are read straight after a press, while fades,
 * scrolling and the chooser's answer are awaited on the message loop. The wizard is null until
 * make() has run, so a test calls that first.
 */
#include "PageTestSupport.h"

#include <FakeChooserLauncher.h>
#include <TempDir.h>

#include <pages/onboarding/OB_LocationSelector.h>
#include <pages/onboarding/OnboardingController.h>

#include <SvgViews/button/ButtonIds.h>
#include <SvgViews/flex/SVGFlexBox.h>
#include <SvgViews/flex/SVGPageSwitcher.h>

#include <gtest/gtest.h>

using namespace kwtest;

namespace
{
/** A wizard over location pages whose initial folders are usable ("good") or missing ("missing"). */
struct WizardTest : ::testing::Test
{
    // Members are destroyed from the last one up, so the wizard and the pages go before the
    // context they were built with.
    PageContext pc;
    FakeLauncher launcher;
    TempDir temp { "kwwizard" };
    juce::String good = juce::String (temp.path().string()) + "/Libraries";
    juce::String missing = juce::String (temp.path().string()) + "/Missing";
    std::vector<std::shared_ptr<OB_LocationSelector>> pages;
    std::unique_ptr<OnboardingController> wizard;
    int finishes = 0;

    // Creates the good folder and leaves the other absent, so a page over the missing one starts
    // incomplete.
    WizardTest() { juce::File (good).createDirectory(); }

    // Builds and sets up one page per folder, then the wizard over them. Pages are appended to
    // `pages`, so a second call in one test needs it cleared first; otherwise the wizard's index
    // would pick out the older pages.
    void make (const std::vector<juce::String>& initial, bool withFinishHandler = true)
    {
        std::vector<std::shared_ptr<OnboardingPage>> list;
        for (const auto& folder : initial)
        {
            auto page = std::make_shared<OB_LocationSelector> (pc.context, "Folder", "Pick one", "A folder", folder);
            page->setup();
            // The same page goes into both lists: `pages` keeps the concrete type, which gives
            // access to the chooser, and `list` has the base type the wizard takes.
            pages.push_back (page);
            list.push_back (page);
        }
        wizard = std::make_unique<OnboardingController> (pc.context, list);
        if (withFinishHandler)
            wizard->setFinishHandler ([this] { ++finishes; });
    }

    juce::Component* view() { return wizard->getView(); }
    Tandrel::SVGButton& next() { return control<Tandrel::SVGButton> (view(), "nextButton"); }
    Tandrel::SVGButton& back() { return control<Tandrel::SVGButton> (view(), "previousButton"); }
    Tandrel::SVGFlexBox& area() { return control<Tandrel::SVGFlexBox> (view(), "dynamicArea"); }
    Tandrel::SVGPageSwitcher& dots() { return control<Tandrel::SVGPageSwitcher> (view(), "progressSelector"); }

    /** The chooser of the page on show, answered with the folder. */
    void chooseOnCurrentPage (const juce::String& folder)
    {
        auto& page = *pages.at (wizard->getCurrentIndex());
        // The answer is queued before the press, so it is ready when the chooser opens. If the
        // wait below times out, the assertion leaves this helper but not the calling test, which
        // goes on to its own checks.
        launcher.script.push_back (juce::File (folder));
        press (*page.getLocationSelector());
        ASSERT_TRUE (runMessageLoopUntil ([&] { return page.getCurrentLocation() == folder; }));
    }

    /** Pumps until BACK's fade has reached its end. */
    bool backFadesTo (float alpha)
    {
        // An idle wizard alone could also be resting at the wrong alpha, so both conditions must
        // hold. The exact float comparison suits the end values 0 and 1 that the tests ask for.
        return runMessageLoopUntil ([&] { return ! wizard->isAnimating() && back().getAlpha() == alpha; });
    }
};
} // namespace

TEST_F (WizardTest, NextBackAndFinishFollowThePagesAndTheirCompleteness)
{
    enum Action
    {
        start,
        pressNext,
        pressBack,
        chooseGood
    };
    // An action and the state expected once it is done. `finishes` is a running total within the
    // case: two presses of FINISH on a single page expect 1 and then 2.
    struct Step
    {
        Action action;
        size_t index;
        const char* label;
        bool enabled;
        float backAlpha;
        int finishes;
    };
    struct Case
    {
        const char* name;
        std::vector<const char*> pages;
        std::vector<Step> steps;
    };
    // In the three-page case NEXT leads to index 1 and is disabled there until a folder is chosen.
    // The next press reaches index 2 and the one after finishes, giving 1. Going back keeps that
    // count, and index 1 is still complete. BACK's alpha is 0 at index 0 and 1 at the others.
    const Case cases[] = {
        { "one page", { "good" }, { { start, 0, "FINISH", true, 0.0f, 0 }, { pressNext, 0, "FINISH", true, 0.0f, 1 }, { pressNext, 0, "FINISH", true, 0.0f, 2 } } },
        { "three pages, the second incomplete",
          { "good", "missing", "good" },
          { { start, 0, "NEXT", true, 0.0f, 0 },
            { pressNext, 1, "NEXT", false, 1.0f, 0 },
            { chooseGood, 1, "NEXT", true, 1.0f, 0 },
            { pressNext, 2, "FINISH", true, 1.0f, 0 },
            { pressNext, 2, "FINISH", true, 1.0f, 1 },
            { pressBack, 1, "NEXT", true, 1.0f, 1 },
            { pressBack, 0, "NEXT", true, 0.0f, 1 },
            { pressBack, 0, "NEXT", true, 0.0f, 1 } } },
        { "BACK on the first page", { "good", "good" }, { { start, 0, "NEXT", true, 0.0f, 0 }, { pressBack, 0, "NEXT", true, 0.0f, 0 } } },
        { "the last page incomplete",
          { "good", "missing" },
          { { pressNext, 1, "FINISH", false, 1.0f, 0 }, { pressNext, 1, "FINISH", false, 1.0f, 0 }, { chooseGood, 1, "FINISH", true, 1.0f, 0 },
            { pressNext, 1, "FINISH", true, 1.0f, 1 } } },
        { "an earlier page incomplete on the last",
          { "missing", "good" },
          { { start, 0, "NEXT", false, 0.0f, 0 }, { chooseGood, 0, "NEXT", true, 0.0f, 0 }, { pressNext, 1, "FINISH", true, 1.0f, 0 } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // One fixture serves all the cases, so the pages and the count of the previous case must
        // not leak into this one.
        pages.clear();
        finishes = 0;
        std::vector<juce::String> initial;
        for (const auto* p : c.pages)
            initial.push_back (juce::String (p) == "good" ? good : missing);
        make (initial);
        int n = 0;
        for (const auto& step : c.steps)
        {
            SCOPED_TRACE ("step " + std::to_string (n++));
            if (step.action == pressNext)
                press (next());
            else if (step.action == pressBack)
                press (back());
            else if (step.action == chooseGood)
                chooseOnCurrentPage (good);
            // These three are read before any message runs, so the wizard has to update them
            // during the press itself. The fade check then pumps messages, and the finish count is
            // read after it.
            EXPECT_EQ (wizard->getCurrentIndex(), step.index);
            EXPECT_EQ (next().getButtonText(), step.label);
            EXPECT_EQ (next().isEnabled(), step.enabled);
            EXPECT_TRUE (backFadesTo (step.backAlpha)) << back().getAlpha();
            EXPECT_EQ (finishes, step.finishes);
            EXPECT_EQ (wizard->getCurrentView(), area().getCell (static_cast<int> (step.index)));
        }
        wizard.reset();
    }
}

TEST_F (WizardTest, WithoutPagesNextIsDisabledAndNothingElseHappens)
{
    make ({});
    EXPECT_FALSE (next().isEnabled());
    EXPECT_EQ (back().getAlpha(), 0.0f);
    EXPECT_EQ (area().getNumCells(), 0);
    // press() calls the mouse handlers directly, without JUCE's hit testing, so even the disabled
    // and the transparent button receive the events and must do nothing with them.
    press (next());
    press (back());
    EXPECT_EQ (wizard->getCurrentIndex(), 0u);
    EXPECT_EQ (finishes, 0);
    EXPECT_EQ (wizard->getCurrentView(), nullptr);
}

TEST_F (WizardTest, BackFadesInOnTheSecondPageAndOutOnTheFirstAndTheTitleIsTheTables)
{
    make ({ good, good });
    EXPECT_EQ (control<Tandrel::SVGLabel> (view(), "titleLabel").getText(), "Welcome to the Vestrane Audio App, let's get set up!");
    EXPECT_EQ (back().getButtonText(), "BACK");
    EXPECT_TRUE (back().isVisible()) << "present, only transparent";
    EXPECT_EQ (back().getAlpha(), 0.0f);

    press (next());
    // Has to be read before the message loop runs, since pumping could let the fade end.
    EXPECT_TRUE (wizard->isAnimating()) << "the fade takes its time";
    ASSERT_TRUE (backFadesTo (1.0f));
    press (back());
    EXPECT_EQ (wizard->getCurrentIndex(), 0u);
    ASSERT_TRUE (backFadesTo (0.0f));
}

TEST_F (WizardTest, ThePageViewsAreCellsOfTheAreaAndTheirControlsStayOutOfTheWizardsTree)
{
    make ({ good, missing, good });
    std::vector<juce::Component*> views;
    ASSERT_EQ (area().getNumCells(), 3);
    for (int i = 0; i < 3; ++i)
    {
        auto* selector = pages[static_cast<size_t> (i)]->getLocationSelector();
        ASSERT_NE (selector, nullptr);
        EXPECT_EQ (selector->getParentComponent(), area().getCell (i)) << "page " << i << "'s view is cell " << i;
        EXPECT_TRUE (pages[static_cast<size_t> (i)]->getControlTree().findState ("/LocationSelector/locationSelector").isValid());
    }
    // Each page has a control tree of its own, where the loop above found the chooser. The
    // wizard's tree must not list it as well.
    for (const auto& child : wizard->getControlTree().getRootTree())
        EXPECT_FALSE (child[Tandrel::Ids::absoluteURL].toString().contains ("LocationSelector"))
            << child[Tandrel::Ids::absoluteURL].toString();

    // The controls still answer to their own page: a choice on page 2 completes it and reaches the wizard.
    press (next());
    chooseOnCurrentPage (good);
    EXPECT_TRUE (next().isEnabled());
}

TEST_F (WizardTest, TheAreaScrollsTheShownPageToItsOriginAndTheDotsFollowTheIndex)
{
    make ({ good, good, good });
    auto& d = dots();
    ASSERT_EQ (d.getNumCells(), 3) << "one dot per page";
    // Gives the index of the one selected dot, -1 for none and -2 for several. With dots 0 and 1
    // both on, `selected` becomes 0 and then -2, and a third dot leaves it at -2.
    const auto selectedDot = [&]
    {
        int selected = -1;
        for (int i = 0; i < d.getNumCells(); ++i)
            if (auto* dot = dynamic_cast<juce::Button*> (d.getCell (i)); dot != nullptr && dot->getToggleState())
                selected = selected == -1 ? i : -2;
        return selected;
    };
    const auto shownAtOrigin = [&] (int index)
    {
        // A page is in place when the viewport's left edge equals its cell's x; scrolling may take
        // several messages, hence the wait.
        return runMessageLoopUntil ([&] { return area().getViewport().getViewPositionX() == area().getCell (index)->getX(); });
    };
    EXPECT_EQ (selectedDot(), 0);
    press (next());
    EXPECT_EQ (selectedDot(), 1);
    EXPECT_TRUE (shownAtOrigin (1));
    press (next());
    EXPECT_EQ (selectedDot(), 2);
    EXPECT_TRUE (shownAtOrigin (2));
    press (back());
    EXPECT_EQ (selectedDot(), 1);
    EXPECT_TRUE (shownAtOrigin (1));
    EXPECT_EQ (area().getCell (1)->getX(), area().getCell (0)->getRight()) << "side by side, without spacing";
}
