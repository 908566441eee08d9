#include <MessagePump.h>
#include <SvgViewFixture.h>
#include <WindowScreenshot.h>

#include <SvgViews/core/PropertyIds.h>

#include <gtest/gtest.h>

namespace Ids = Tandrel::Ids;
using Tandrel::SVGControlTree;

namespace
{
/** The fixture view TestWiringView in a real window on the X server, as a page shows it. */
struct ControlTreeWindowTest : kwtest::SvgViewFixture
{
    ControlTreeWindowTest()
    {
        window.setUsingNativeTitleBar (false);
        window.setTopLeftPosition (40, 40);
    }

    ~ControlTreeWindowTest() override
    {
        window.clearContentComponent();
        while (! components.empty())
            components.pop_back();
    }

    /** Moves the mouse over the component's centre the way the X server's events arrive: through the
        window's peer. */
    void moveMouseOver (juce::Component& component)
    {
        auto* peer = window.getPeer();
        ASSERT_NE (peer, nullptr);
        const auto inPeer = peer->globalToLocal (component.getScreenBounds().getCentre().toFloat());
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, inPeer, {},
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                juce::Time::currentTimeMillis());
    }

    juce::DocumentWindow window { "Kestrow control tree test", juce::Colours::black, 0 };
};

TEST_F (ControlTreeWindowTest, TheInfoPanelFollowsThePointerOverARealWindow)
{
    auto& view = build ("TestWiringView");
    window.setContentNonOwned (&view, true);
    window.setVisible (true);
    ASSERT_TRUE (kwtest::runMessageLoopUntil ([&] { return window.isShowing() && window.getPeer() != nullptr; }));

    // Attaching one inner control registers the whole window.
    auto* mirror = view.findChildWithID ("mirror");
    ASSERT_NE (mirror, nullptr);
    tree->attach (*mirror);
    EXPECT_TRUE (stateAt ("/TestWiringView").isValid());
    EXPECT_TRUE (stateAt ("/TestWiringView/picker/remote").isValid());
    EXPECT_EQ (view.getName(), "/TestWiringView");
    EXPECT_EQ (view.getProperties()[Ids::testId].toString(), "/TestWiringView");

    tree->setInfoEntry ("tempo", "Tempo,Value !$value!$");
    testControlAt ("/TestWiringView/source").propertyTree.setProperty (Ids::value, 120, nullptr);
    const auto panelText = [&] { return testControlAt ("/TestWiringView/infoPanel").propertyTree[Ids::value].toString(); };

    moveMouseOver (*componentAt ("/TestWiringView/source"));
    EXPECT_EQ (panelText(), "<body><b>TEMPO</b> - Value 120</body>");
    moveMouseOver (*componentAt ("/TestWiringView/closer"));
    EXPECT_EQ (panelText(), "<body>" + SVGControlTree::getDefaultInfoText() + "</body>");
    moveMouseOver (*componentAt ("/TestWiringView/source"));
    EXPECT_EQ (panelText(), "<body><b>TEMPO</b> - Value 120</body>");

    // The panel shows its text: white pixels in its dark area once it is painted.
    const auto panelArea = componentAt ("/TestWiringView/infoPanel")->getBounds()
                         + (view.getScreenPosition() - window.getScreenPosition());
    const auto png = juce::File (KW_TEST_OUTPUT_DIR).getChildFile ("TestWiringViewInfoPanel.png");
    juce::String error;
    const auto showsText = [&] (const juce::Image& image) {
        int light = 0;
        for (int y = panelArea.getY(); y < panelArea.getBottom(); ++y)
            for (int x = panelArea.getX(); x < panelArea.getRight(); ++x)
                if (image.getPixelAt (x, y).getBrightness() > 0.8f)
                    ++light;
        return light > 50;
    };
    const auto picture = kwtest::captureWindow (window, png, showsText, error);
    ASSERT_TRUE (picture.isValid()) << error.toStdString();
    EXPECT_TRUE (showsText (picture)) << "see " << png.getFullPathName();
}

TEST_F (ControlTreeWindowTest, AWindowThatOutlivesItsTreeNeverReachesIt)
{
    auto& view = build ("TestWiringView");
    window.setContentNonOwned (&view, true);
    window.setVisible (true);
    ASSERT_TRUE (kwtest::runMessageLoopUntil ([&] { return window.isShowing() && window.getPeer() != nullptr; }));
    tree->attach (view);
    const juce::WeakReference<SVGControlTree> weak (tree.get());

    // The page deletes its view and releases its tree; the window stays.
    window.clearContentComponent();
    destroy (view);
    tree = nullptr;
    ASSERT_EQ (weak.get(), nullptr);

    // Under AddressSanitizer a call into the freed tree would end the run here.
    moveMouseOver (window);
    juce::Component inside;
    inside.setSize (100, 100);
    window.setContentNonOwned (&inside, true);
    moveMouseOver (inside);
    window.clearContentComponent();
}
} // namespace
