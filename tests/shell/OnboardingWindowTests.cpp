#include "PageTestSupport.h"

#include <FakeChooserLauncher.h>
#include <PixelProbe.h>
#include <SyntheticMouse.h>
#include <TempDir.h>
#include <WindowScreenshot.h>

#include <pages/onboarding/OB_LocationSelector.h>
#include <pages/onboarding/OnboardingController.h>

#include <SvgViews/flex/SVGFlexBox.h>
#include <SvgViews/flex/SVGPageSwitcher.h>

#include <gtest/gtest.h>

using namespace kwtest;

namespace
{
const juce::Colour white (0xffffffff), red (0xffff0000);
// The button artwork's colours (KWSVGLibPrimaryButton.svg); a disabled button shows its disabled layer at the
// framework's disabled alpha (0.4) over the wizard's background.
const juce::Colour enabledNext (0xff2f8fd8), disabledNext = juce::Colour (0xff262626).interpolatedWith (juce::Colour (0xff3a4a52), 0.4f);

/** The wizard of two location pages in a real window, the second page's folder missing at first. */
struct WizardWindowTest : ::testing::Test
{
    PageContext pc;
    FakeLauncher launcher;
    TempDir temp { "kwwizardwindow" };
    juce::String root = juce::String (temp.path().string());
    juce::String first = root + "/Libraries", second = root + "/Plug-ins", missing = root + "/Missing/VST";
    std::shared_ptr<OB_LocationSelector> page1, page2;
    std::unique_ptr<OnboardingController> wizard;
    std::unique_ptr<HostWindow> window;
    int finishes = 0;

    void SetUp() override
    {
        juce::File (first).createDirectory();
        juce::File (second).createDirectory();
        page1 = std::make_shared<OB_LocationSelector> (pc.context, "Content folder", "Where your libraries go", "Libraries", first);
        page2 = std::make_shared<OB_LocationSelector> (pc.context, "VST2 folder", "Where your plug-ins go", "Plug-ins", missing);
        for (auto& page : { page1, page2 })
        {
            page->setup();
            page->setInitialPath (juce::File (missing));
        }
        wizard = std::make_unique<OnboardingController> (pc.context, std::vector<std::shared_ptr<OnboardingPage>> { page1, page2 });
        wizard->setFinishHandler ([this] { ++finishes; });
        window = std::make_unique<HostWindow> (pc.context);
        ASSERT_TRUE (window->show (wizard->getView()));
    }

    void TearDown() override
    {
        window.reset();
        wizard.reset();
    }

    juce::Component& view() { return *wizard->getView(); }
    Tandrel::SVGButton& next() { return control<Tandrel::SVGButton> (&view(), "nextButton"); }
    Tandrel::SVGFlexBox& area() { return control<Tandrel::SVGFlexBox> (&view(), "dynamicArea"); }

    /** A click of the left button at the component's centre, handed to the window's peer as the X server's
        events arrive there; JUCE finds the component under the point. */
    void clickAtCentre (juce::Component& c)
    {
        auto& root = view();
        const auto centre = root.getLocalPoint (&c, c.getLocalBounds().getCentre());
        sendPeerMouse (root, centre, {});
        sendPeerMouse (root, centre, juce::ModifierKeys::leftButtonModifier);
        sendPeerMouse (root, centre, {});
        ASSERT_TRUE (runPostedMessages());
    }

    /** Where a component shows in a picture of the window. */
    juce::Rectangle<int> inWindow (juce::Component& c)
    {
        return c.getScreenBounds() - window->window.getScreenPosition();
    }

    juce::Image screenshot (const char* name, const std::function<bool (const juce::Image&)>& accept)
    {
        const auto folder = juce::File (KW_TEST_OUTPUT_DIR);
        folder.createDirectory();
        juce::String error;
        auto image = captureWindow (window->window, folder.getChildFile (name), accept, error);
        EXPECT_TRUE (image.isValid()) << error;
        return image;
    }
};
} // namespace

TEST_F (WizardWindowTest, TheUserChoosesTheMissingFolderOnTheSecondPageAndFinishes)
{
    auto& dots = control<Tandrel::SVGPageSwitcher> (&view(), "progressSelector");
    ASSERT_EQ (dots.getNumCells(), 2);
    const auto dotCentre = [&] (int i) { return inWindow (*dots.getCell (i)).getCentre(); };
    const auto nextProbe = [&] { const auto b = inWindow (next()); return juce::Point<int> (b.getX() + 8, b.getCentreY()); };

    // Page 1: its folder exists, so NEXT is enabled; the first dot is selected.
    auto image = screenshot ("OnboardingPage1.png", [&] (const juce::Image& i) { return pixelNear (i, nextProbe().x, nextProbe().y, enabledNext, 24); });
    EXPECT_TRUE (pixelNear (image, nextProbe().x, nextProbe().y, enabledNext, 24));
    EXPECT_TRUE (pixelNear (image, dotCentre (0).x, dotCentre (0).y, white, 24));
    EXPECT_FALSE (pixelNear (image, dotCentre (1).x, dotCentre (1).y, white, 24));

    // A click on a dot changes nothing.
    clickAtCentre (*dots.getCell (1));
    EXPECT_EQ (wizard->getCurrentIndex(), 0u);

    clickAtCentre (next());
    ASSERT_TRUE (runMessageLoopUntil ([&] { return area().getViewport().getViewPositionX() == area().getCell (1)->getX(); }))
        << "index " << wizard->getCurrentIndex() << ", view at " << area().getViewport().getViewPositionX() << ", page 2 at "
        << area().getCell (1)->getX();
    ASSERT_EQ (next().getButtonText(), "FINISH");

    // Page 2: its folder is missing: the caption is red and FINISH disabled; a click on it does nothing.
    auto& caption = *page2->getLocationSelector()->getLabel();
    EXPECT_EQ (valueOf (&caption), missing + " [DOES NOT EXIST]");
    const auto captionBox = inWindow (caption);
    image = screenshot ("OnboardingPage2Missing.png", [&] (const juce::Image& i)
                        { return countPixelsNear (i, captionBox, red, 60) > 10 && pixelNear (i, nextProbe().x, nextProbe().y, disabledNext, 24); });
    EXPECT_GT (countPixelsNear (image, captionBox, red, 60), 10) << "red text in " << captionBox.toString();
    EXPECT_EQ (countPixelsNear (image, captionBox, white, 30), 0);
    EXPECT_TRUE (pixelNear (image, nextProbe().x, nextProbe().y, disabledNext, 24));
    EXPECT_TRUE (pixelNear (image, dotCentre (1).x, dotCentre (1).y, white, 24));
    clickAtCentre (next());
    EXPECT_EQ (finishes, 0);

    // The chooser opens at the missing folder's nearest existing ancestor; its answer completes the page.
    launcher.script.push_back (juce::File (second));
    clickAtCentre (*page2->getLocationSelector());
    ASSERT_EQ (launcher.requests.size(), 1u);
    EXPECT_EQ (launcher.requests[0].startFolder, juce::File (root));
    ASSERT_TRUE (runMessageLoopUntil ([&] { return valueOf (&caption) == second; }));
    EXPECT_TRUE (page2->isComplete());
    EXPECT_TRUE (next().isEnabled());
    image = screenshot ("OnboardingPage2Chosen.png", [&] (const juce::Image& i)
                        { return countPixelsNear (i, captionBox, white, 30) > 10 && pixelNear (i, nextProbe().x, nextProbe().y, enabledNext, 24); });
    EXPECT_GT (countPixelsNear (image, captionBox, white, 30), 10);
    EXPECT_EQ (countPixelsNear (image, captionBox, red, 60), 0);
    EXPECT_TRUE (pixelNear (image, nextProbe().x, nextProbe().y, enabledNext, 24));

    clickAtCentre (next());
    ASSERT_TRUE (runMessageLoopUntil ([&] { return finishes == 1; }));
    EXPECT_EQ (wizard->getCurrentIndex(), 1u);
}
