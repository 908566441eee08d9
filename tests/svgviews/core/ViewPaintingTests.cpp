/*
 * Paints a fixture view in two ways, as an off-screen snapshot and inside a real window, and
 * applies the same pixel checks to both pictures. ViewProbes holds the checks and shifts them by
 * the view's position in the picture, which is zero for the snapshot. The fixture prepares the
 * manager and creates a new view for each test.
 */
#include <PixelProbe.h>
#include <SvgTestClasses.h>
#include <WindowScreenshot.h>

#include <gtest/gtest.h>

using Tandrel::SVGManager;

namespace
{
/** What the fixture view TestWindowView must show, in the view's coordinates: a gradient from red-brown at
    the left to blue at the right, the white title "Kestrow" in an embedded face, and the child control's
    white artwork recoloured to green. */
struct ViewProbes
{
    // Zero when the picture holds the view alone; in a window picture it skips the title bar and
    // border.
    juce::Point<int> origin; // where the view lies in the picture

    juce::Colour at (const juce::Image& image, int x, int y) const { return image.getPixelAt (origin.x + x, origin.y + y); }

    ::testing::AssertionResult check (const juce::Image& image) const
    {
        // Probes are given in view coordinates and moved by origin here.
        const auto probe = [&] (int x, int y, juce::Colour expected, int tolerance) {
            return kwtest::pixelNear (image, origin.x + x, origin.y + y, expected, tolerance);
        };
        if (auto r = probe (4, 190, juce::Colour (0xffc03020), 12); ! r)
            return r << " (gradient, left)";
        if (auto r = probe (316, 100, juce::Colour (0xff2040c0), 12); ! r)
            return r << " (gradient, right)";
        // Halfway the channels are averages: red (0xc0 + 0x20) / 2 = 0x70, green (0x30 + 0x40) / 2
        // = 0x38, blue again 0x70.
        if (auto r = probe (160, 100, juce::Colour (0xff703870), 16); ! r)
            return r << " (gradient, middle)";
        // The child covers (200, 120) to (300, 180), so this is its centre and the next probe lies
        // 5 pixels inside its top left corner.
        if (auto r = probe (250, 150, juce::Colour (0xff20c040), 4); ! r)
            return r << " (recoloured layer)";
        if (auto r = probe (205, 125, juce::Colour (0xff20c040), 4); ! r)
            return r << " (recoloured layer, corner)";
        // Counts pixels instead of comparing shapes, since glyph edges differ between font
        // renderers.
        const auto textPixels = kwtest::countPixelsNear (image, juce::Rectangle<int> (16, 16, 170, 50) + origin,
                                                         juce::Colours::white, 40);
        if (textPixels < 150)
            return ::testing::AssertionFailure() << "the title shows only " << textPixels << " white pixels";
        // This band starts at 70, below the title area that ends at 66, so text drawn too low or
        // too large is noticed.
        if (kwtest::countPixelsNear (image, juce::Rectangle<int> (16, 70, 170, 40) + origin, juce::Colours::white, 40) != 0)
            return ::testing::AssertionFailure() << "white pixels below the title";
        return ::testing::AssertionSuccess();
    }
};

struct ViewPaintingTest : ::testing::Test
{
    // The order matters: classes first, then the documents that use them, then the view made from
    // both.
    ViewPaintingTest()
    {
        kwtest::registerTestClasses (manager);
        kwtest::addIndexDocuments (manager);
        view.reset (manager.create ("TestWindowView"));
    }

    // Declared before the view, so the view is destroyed while its manager still exists.
    SVGManager manager { {} };
    std::unique_ptr<juce::Component> view;
};

TEST_F (ViewPaintingTest, TheViewPaintsItsLayersIntoAnImage)
{
    ASSERT_NE (view, nullptr);
    ASSERT_EQ (view->getBounds(), juce::Rectangle<int> (0, 0, 320, 200));
    auto* swatch = view->findChildWithID ("swatch");
    ASSERT_NE (swatch, nullptr);
    EXPECT_EQ (swatch->getBounds(), juce::Rectangle<int> (200, 120, 100, 60));

    // At scale 1.0 one view unit is one pixel, which lets the probes use view coordinates
    // directly.
    const auto image = view->createComponentSnapshot (view->getLocalBounds(), true, 1.0f);
    EXPECT_TRUE ((ViewProbes { {} }.check (image)));
}

TEST_F (ViewPaintingTest, ARealWindowShowsTheViewAsTheUserSeesIt)
{
    ASSERT_NE (view, nullptr);
    juce::DocumentWindow window ("Kestrow view test", juce::Colours::black, 0);
    window.setUsingNativeTitleBar (false);
    // The fixture keeps ownership of the view; true makes the window fit itself to the view's
    // size.
    window.setContentNonOwned (view.get(), true);
    window.setTopLeftPosition (40, 40);
    window.setVisible (true);

    // Both positions are screen positions, so their difference is the view's place within the
    // window picture. It is read after the window has been placed and shown.
    const ViewProbes probes { view->getScreenPosition() - window.getScreenPosition() };
    const auto png = juce::File (KW_TEST_OUTPUT_DIR).getChildFile ("TestWindowView.png");
    juce::String error;
    const auto picture = kwtest::captureWindow (window, png, [&] (const juce::Image& image) { return probes.check (image); },
                                                error);
    ASSERT_TRUE (picture.isValid()) << error.toStdString();
    EXPECT_EQ (picture.getWidth(), window.getWidth());
    EXPECT_EQ (picture.getHeight(), window.getHeight());
    EXPECT_TRUE (probes.check (picture)) << "see " << png.getFullPathName();
    window.clearContentComponent();
}
} // namespace
