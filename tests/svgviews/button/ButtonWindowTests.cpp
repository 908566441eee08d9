#include <MessagePump.h>
#include <PixelProbe.h>
#include <SvgViewFixture.h>
#include <SyntheticMouse.h>
#include <WindowScreenshot.h>

#include <SvgViews/button/ButtonIds.h>
#include <SvgViews/button/SVGButton.h>
#include <SvgViews/text/LabelIds.h>
#include <SvgViews/text/SVGLabel.h>

#include <gtest/gtest.h>

namespace BIds = Tandrel::ButtonIds;
using Tandrel::SVGButton;

namespace
{
/** The fixture view TestButtonView in a real window on the X server; pointer and keys arrive through the
    window's peer as the X server's events do. */
struct ButtonWindowTest : kwtest::SvgViewFixture
{
    ButtonWindowTest()
    {
        SVGButton::setStandaloneCheck ([] { return true; });
        window.setUsingNativeTitleBar (false);
        window.setTopLeftPosition (40, 40);
    }

    ~ButtonWindowTest() override
    {
        SVGButton::setStandaloneCheck ({});
        window.clearContentComponent();
        while (! components.empty())
            components.pop_back();
    }

    SVGButton& button (const juce::String& name)
    {
        auto* b = dynamic_cast<SVGButton*> (componentAt ("/TestButtonView/" + name));
        if (b == nullptr)
            throw std::runtime_error ("no button " + name.toStdString());
        return *b;
    }

    juce::DocumentWindow window { "Kestrow button test", juce::Colours::black, 0 };
};

TEST_F (ButtonWindowTest, PressReleasedOutsideReturnAndTheLookOfTheView)
{
    auto& view = build ("TestButtonView");
    window.setContentNonOwned (&view, true);
    window.setVisible (true);
    ASSERT_TRUE (kwtest::runMessageLoopUntil ([&] { return window.isShowing() && window.getPeer() != nullptr; }));
    tree->attach (view);
    auto& tab = button ("tab");
    const auto centre = tab.getLocalBounds().getCentre();

    // Pressed on the tab, released far outside it: a click.
    kwtest::sendPeerMouse (tab, centre, {});
    kwtest::sendPeerMouse (tab, centre, juce::ModifierKeys::leftButtonModifier);
    kwtest::sendPeerMouse (tab, centre + juce::Point<int> (300, 200), juce::ModifierKeys::leftButtonModifier);
    kwtest::sendPeerMouse (tab, centre + juce::Point<int> (300, 200), {});
    ASSERT_TRUE (kwtest::runMessageLoopUntil ([&] { return tab.getToggleState() && ! tab.isDown(); }));
    EXPECT_FALSE (static_cast<bool> (tab.propertyTree[BIds::clicked]));

    // Return on the focused button clicks it (through a posted message).
    tab.grabKeyboardFocus();
    ASSERT_TRUE (kwtest::runMessageLoopUntil ([&] { return tab.hasKeyboardFocus (false); }));
    window.getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));
    // The click flashes the down state for a moment; the hover below must come after it.
    ASSERT_TRUE (kwtest::runMessageLoopUntil ([&] { return ! tab.getToggleState() && ! tab.isDown(); }));

    // Hovered: the over artwork and a white label; the tinted button orange with its caption, the disabled
    // one faded.
    kwtest::sendPeerMouse (tab, centre, {});
    ASSERT_TRUE (tab.isOver());
    const auto offset = view.getScreenPosition() - window.getScreenPosition();
    const auto at = [&] (const juce::String& name, int x, int y) { return button (name).getPosition() + offset + juce::Point<int> (x, y); };
    const auto labelArea = tab.getLabel()->getBoundsInParent() + tab.getPosition() + offset;
    auto& tinted = button ("tinted");
    const auto tintedLabelArea = tinted.getLabel()->getBoundsInParent() + tinted.getPosition() + offset;
    auto probes = [&] (const juce::Image& image)
    {
        const auto hover = at ("tab", 50, 4);
        const auto tint = at ("tinted", 50, 4);
        const auto faded = at ("off", 50, 4);
        return kwtest::pixelNear (image, hover.x, hover.y, juce::Colour (0xff208020))
               && kwtest::pixelNear (image, tint.x, tint.y, juce::Colour (0xffff8000))
               && kwtest::pixelNear (image, faded.x, faded.y, juce::Colour (30, 35, 75))
               && kwtest::countPixelsNear (image, labelArea, juce::Colours::white, 40) > 10
               // The recoloured button keeps its grey caption on top of the new colour.
               && kwtest::countPixelsNear (image, tintedLabelArea, juce::Colour (0xffaaaaaa), 40) > 10;
    };
    const auto png = juce::File (KW_TEST_OUTPUT_DIR).getChildFile ("TestButtonView.png");
    juce::String error;
    const auto picture = kwtest::captureWindow (window, png, probes, error);
    ASSERT_TRUE (picture.isValid()) << error.toStdString();
    EXPECT_TRUE (probes (picture)) << "see " << png.getFullPathName();
    window.clearContentComponent();
}
} // namespace
