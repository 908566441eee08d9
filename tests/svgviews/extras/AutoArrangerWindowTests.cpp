#include <MessagePump.h>
#include <PixelProbe.h>
#include <SvgViewFixture.h>
#include <SyntheticMouse.h>
#include <WindowScreenshot.h>

#include <SvgViews/button/SVGButton.h>
#include <SvgViews/core/PropertyIds.h>
#include <SvgViews/core/SVGBaseComponent.h>
#include <SvgViews/extras/AutoArrangerLayout.h>

#include <gtest/gtest.h>

using Tandrel::AutoArrangerLayout;
using Curve = Tandrel::NoteRangeCurveComponent;

namespace
{
/** The auto-arranger of TestArrangerView in a real window: pointer and keys arrive through the window's peer
    as the X server's events do. */
struct ArrangerWindowTest : kwtest::SvgViewFixture
{
    ArrangerWindowTest()
    {
        window.setUsingNativeTitleBar (false);
        window.setTopLeftPosition (20, 20);
    }

    ~ArrangerWindowTest() override
    {
        window.clearContentComponent();
        while (! components.empty())
            components.pop_back();
    }

    void show (juce::Component& content) { ASSERT_TRUE (kwtest::showInWindow (window, base, content)); }

    /** Press, moves and release of the left button through the peer, at points of the component. */
    static void drag (juce::Component& component, juce::Point<int> from, std::initializer_list<juce::Point<int>> moves)
    {
        kwtest::sendPeerMouse (component, from, {});
        kwtest::sendPeerMouse (component, from, juce::ModifierKeys::leftButtonModifier);
        auto last = from;
        for (auto to : moves)
            kwtest::sendPeerMouse (component, last = to, juce::ModifierKeys::leftButtonModifier);
        kwtest::sendPeerMouse (component, last, {});
    }

    void type (const juce::String& text) { ASSERT_TRUE (kwtest::typeThroughPeer (window, text)); }

    Tandrel::SVGBaseComponent base;
    juce::DocumentWindow window { "Kestrow arranger test", juce::Colours::black, 0 };
};

TEST_F (ArrangerWindowTest, handles_buttons_and_labels_answer_the_pointer_and_keys)
{
    auto& view = build ("TestArrangerView");
    show (view);
    tree->attach (view);
    auto* arranger = dynamic_cast<AutoArrangerLayout*> (componentAt ("/TestArrangerView/arranger"));
    ASSERT_NE (arranger, nullptr);
    ASSERT_EQ (arranger->getNumCurves(), 3);
    EXPECT_EQ (arranger->getBounds(), juce::Rectangle<int> (10, 10, 880, 280));

    // The curve area is 536 wide for 90 notes: 60 pixels are 10 notes.
    auto& first = arranger->getCurve (0);
    auto& end = first.getNode (Curve::fadeOutEnd);
    // Points of the curve, which stays put while the handle moves under the pointer.
    const auto centre = first.getNodeCentre (Curve::fadeOutEnd).roundToInt();
    drag (first, centre, { centre + juce::Point<int> (-20, 1), centre + juce::Point<int> (-60, 0) });
    ASSERT_TRUE (kwtest::runMessageLoopUntil ([&] { return end.getNote() == 98.0f; })) << end.getNote();
    EXPECT_EQ (static_cast<float> (stateAt ("/TestArrangerView/arranger/NoteRanges/0/fadeOutEndNode")[Tandrel::Ids::value]),
               98.0f);

    // The second instrument's button (the middle one) selects it.
    auto& button = arranger->getButton (1);
    drag (button, { 20, 10 }, {});
    ASSERT_TRUE (kwtest::runMessageLoopUntil ([&] { return arranger->getActiveIndex() == 1; }));
    EXPECT_TRUE (button.getToggleState());
    EXPECT_FALSE (arranger->getButton (0).getToggleState());
    auto& second = arranger->getCurve (1);
    EXPECT_TRUE (second.getNode (Curve::fadeOutEnd).isShowing());
    EXPECT_FALSE (end.isShowing());

    // A double click on a label opens its editor; a typed note name is taken with Return.
    auto& label = second.getLabel (Curve::fadeOutEnd);
    for (int i = 0; i < 2; ++i)
        drag (label, { 18, 14 }, {});
    ASSERT_TRUE (kwtest::runMessageLoopUntil ([&] { return label.getLabel().isBeingEdited(); }));
    ASSERT_TRUE (kwtest::runMessageLoopUntil ([&] { return label.getLabel().getCurrentTextEditor()->hasKeyboardFocus (false); }));
    type ("xA#6");
    EXPECT_EQ (label.getLabel().getCurrentTextEditor()->getText(), "A#6") << "only note-name characters";
    window.getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (kwtest::runMessageLoopUntil ([&] { return ! label.getLabel().isBeingEdited(); }));
    EXPECT_EQ (second.getNode (Curve::fadeOutEnd).getNote(), 106.0f);

    // The multi-voice switch: off (split, a block) by a click, then on again.
    auto* toggle = arranger->getSwitch();
    ASSERT_NE (toggle, nullptr);
    EXPECT_EQ (arranger->getPolyphonicStatusLabel()->getText(), "OFF");
    drag (*toggle, { 27, 9 }, {});
    ASSERT_TRUE (kwtest::runMessageLoopUntil ([&] { return arranger->getPolyphonicStatusLabel()->getText() == "ON"; }));
    EXPECT_FALSE (second.isSplitMode());

    // The picture: the selected curve's flat top in the active colour, its handles white, the dashed level-0
    // line in the line colour.
    const auto offset = second.getScreenPosition() - window.getScreenPosition();
    const auto plateau = ((second.getNodeCentre (Curve::fadeInEnd) + second.getNodeCentre (Curve::fadeOutStart)) / 2.0f).roundToInt() + offset;
    const auto handle = second.getNodeCentre (Curve::fadeInStart).roundToInt() + offset;
    const auto dashes = juce::Rectangle<int> (100, juce::roundToInt (second.getNodeCentre (Curve::fadeInStart).y) - 1, 200, 3) + offset;
    auto probes = [&] (const juce::Image& image) {
        return kwtest::countPixelsNear (image, juce::Rectangle<int> (plateau.x - 1, plateau.y - 2, 3, 5), juce::Colour (0xffc91f36), 60) > 0
               && kwtest::pixelNear (image, handle.x, handle.y, juce::Colours::white, 30)
               && kwtest::countPixelsNear (image, dashes, juce::Colour (0xffaea486), 60) > 100;
    };
    const auto png = juce::File (KW_TEST_OUTPUT_DIR).getChildFile ("AutoArranger.png");
    juce::String error;
    const auto picture = kwtest::captureWindow (window, png, probes, error);
    ASSERT_TRUE (picture.isValid()) << error.toStdString();
    EXPECT_TRUE (probes (picture)) << "see " << png.getFullPathName();
}
} // namespace
