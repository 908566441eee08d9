/*
 * Checks two composite controls: a row of instrument parts with a highlight, and a logo of a
 * circle with curved blades that turn with a value. Both are created from genres and driven by
 * writing properties, after which the tests read child components, painted pixels or the path that
 * the logo computes. The logo test rebuilds the expected curves on its own from the same geometry
 * and compares directions and distances, since an antialiased image would be too coarse for that.
 * It also writes a picture to the test output folder.
 */
#include <PixelProbe.h>
#include <SvgViewFixture.h>
#include <SyntheticMouse.h>

#include <SvgViews/button/SVGDynamicIcon.h>
#include <SvgViews/core/PropertyIds.h>
#include <SvgViews/extras/ArticulationRow.h>
#include <SvgViews/extras/OcellanLogoAnim.h>

#include <gtest/gtest.h>

#include <cmath>

namespace Ids = Tandrel::Ids;
using Tandrel::ArticulationRow;
using Tandrel::OcellanLogoAnim;
using Tandrel::SVGControl;

namespace
{
struct ExtrasTest : kwtest::SvgViewFixture
{
    // Lets a test give the complete id, so that properties such as lineColour can follow the
    // genre. A component of another class raises an exception instead of giving back a null
    // reference.
    OcellanLogoAnim& logo (const juce::String& id)
    {
        juce::XmlElement element ("g");
        element.setAttribute ("id", id);
        auto* component = manager.createFromElement (element);
        components.emplace_back (component);
        auto* logoAnim = dynamic_cast<OcellanLogoAnim*> (component);
        if (logoAnim == nullptr)
            throw std::runtime_error ("no logo");
        // At 108 by 108 the circle is 100 wide with a margin of 4, which gives the centre (54, 54)
        // and the radius 50 used in the path checks.
        logoAnim->setSize (108, 108);
        return *logoAnim;
    }
};

// The row's "value" and its highlight go together in both directions of control: writing the
// property hides or shows the highlight, and a mouse press on the row sets the property to true.
TEST_F (ExtrasTest, an_articulation_row_keeps_its_parts_and_follows_value_with_its_highlight)
{
    auto* row = dynamic_cast<ArticulationRow*> (&build ("TestArticulationRow"));
    ASSERT_NE (row, nullptr);
    EXPECT_EQ (row->getBounds(), juce::Rectangle<int> (0, 0, 200, 30));
    ASSERT_EQ (row->getOthers().size(), 1u);
    EXPECT_EQ (row->getOthers()[0]->getParentComponent(), row) << "the further control is a child";
    EXPECT_EQ (row->getOthers()[0]->getBounds(), juce::Rectangle<int> (175, 5, 20, 20));
    ASSERT_NE (row->getHighlight(), nullptr);
    EXPECT_TRUE (row->getHighlight()->isVisible()) << "visible until \"value\" is first written";

    SVGControl::setProperty (*row, Ids::value, false);
    EXPECT_FALSE (row->getHighlight()->isVisible());
    row->mouseDown (kwtest::makeMouseEvent (*row, { 50.0f, 10.0f }));
    EXPECT_TRUE (static_cast<bool> (row->propertyTree[Ids::value]));
    EXPECT_TRUE (row->getHighlight()->isVisible());

    auto* instrument = dynamic_cast<juce::Label*> (row->getInstrument());
    ASSERT_NE (instrument, nullptr);
    const auto before = instrument->getText();
    // Text properties accept strings only. The label's text is remembered first, because the
    // number must leave it as it was and not blank it.
    SVGControl::setProperty (*row, "instrumentText", 42);
    EXPECT_EQ (instrument->getText(), before) << "a number is no text";
    SVGControl::setProperty (*row, "instrumentText", "Brass");
    EXPECT_EQ (instrument->getText(), "Brass");
    SVGControl::setProperty (*row, "genreIcon", "1");
    EXPECT_EQ (dynamic_cast<Tandrel::SVGClass*> (row->getGenreIcon())->propertyTree[Ids::icon].toString(), "1");

    // The artwork leaves out the child controls' layers and the highlight: the row is grey under the labels.
    SVGControl::setProperty (*row, Ids::value, false);
    // A snapshot paints visible children too, so the highlight is switched off beforehand;
    // otherwise it could cover the probe near the left edge.
    const auto image = row->createComponentSnapshot (row->getLocalBounds());
    EXPECT_TRUE (kwtest::pixelNear (image, 2, 15, juce::Colour (0xff404040)));
}

TEST_F (ExtrasTest, the_logo_draws_a_circle_and_blades_cut_at_their_neighbours)
{
    auto* logoAnim = &logo ("logo::genre:OcellanLogoAnim::lineColour:argb_x23_ffffffff");
    auto image = logoAnim->createComponentSnapshot (logoAnim->getLocalBounds());
    // The circle (4, 4, 100, 100): its left, top and right edges, and nothing outside it.
    EXPECT_TRUE (kwtest::pixelNear (image, 4, 54, juce::Colours::white, 90));
    EXPECT_TRUE (kwtest::pixelNear (image, 54, 4, juce::Colours::white, 90));
    EXPECT_TRUE (kwtest::pixelNear (image, 104, 54, juce::Colours::white, 90));
    EXPECT_EQ (kwtest::countPixelsNear (image, { 0, 0, 2, 2 }, juce::Colours::white, 90), 0);

    // The first segment of the first blade, before the cut: turned -9 degrees at 0 and 29 at 1 about its top.
    for (const auto& [value, degrees] : { std::pair { 0.0, -9.0f }, std::pair { 1.0, 29.0f } })
    {
        SCOPED_TRACE (value);
        SVGControl::setProperty (*logoAnim, Ids::value, value);
        EXPECT_FLOAT_EQ (logoAnim->getAngle(), static_cast<float> (value) * 38.0f);
        const auto blade = logoAnim->makeBladePath (54.0f, 54.0f, 50.0f);
        // The first step of the iterator yields the start of the path, the second the end of its
        // first segment. The start must stay at (54, 4) for both values, as it is the pivot of the
        // turn.
        juce::Path::Iterator i (blade);
        ASSERT_TRUE (i.next());
        const juce::Point<float> start (i.x1, i.y1);
        ASSERT_TRUE (i.next());
        const juce::Point<float> next (i.x1, i.y1);
        EXPECT_NEAR (start.x, 54.0f, 1e-3f);
        EXPECT_NEAR (start.y, 4.0f, 1e-3f);
        // The first segment of the unturned curve, flattened as the logo flattens it, turned by the angle.
        juce::Path unturned;
        unturned.startNewSubPath (54.0f, 4.0f);
        unturned.quadraticTo (54.0f - 0.57f * 50.0f, 54.0f - 12.5f, 54.0f, 104.0f);
        // The tolerance must equal the logo's own. Another one would split the curve elsewhere and
        // give the first segment a different direction.
        juce::PathFlatteningIterator flat (unturned, {}, 0.6f);
        ASSERT_TRUE (flat.next());
        const auto expected = std::atan2 (flat.y2 - flat.y1, flat.x2 - flat.x1) + juce::degreesToRadians (degrees);
        const auto actual = std::atan2 (next.y - start.y, next.x - start.x);
        // Two directions that are nearly equal can differ by almost a full turn when atan2 jumps
        // from pi to -pi. The remainder brings the difference back to near zero.
        EXPECT_NEAR (std::remainder (actual - expected, juce::MathConstants<float>::twoPi), 0.0f, 0.02f);

        // The cut blade ends on its neighbour: its last point lies on the neighbour's path.
        juce::Path neighbour;
        neighbour.startNewSubPath (54.0f, 4.0f);
        neighbour.quadraticTo (54.0f - 0.57f * 50.0f, 54.0f - 12.5f, 54.0f, 104.0f);
        // The order matters: the curve first turns about its own top at (54, 4), and then moves
        // round the circle's centre. Swapped, the top would no longer be at the pivot.
        neighbour.applyTransform (juce::AffineTransform::rotation (juce::degreesToRadians (static_cast<float> (value) * 38.0f - 9.0f), 54.0f, 4.0f)
                                      .followedBy (juce::AffineTransform::rotation (-0.8975979685783386f, 54.0f, 54.0f)));
        const auto end = blade.getCurrentPosition();
        juce::Point<float> nearest;
        neighbour.getNearestPoint (end, nearest);
        EXPECT_LT (end.getDistanceFrom (nearest), 0.7f);
        // The two ends of the whole curve are 100 apart, from (54, 4) to (54, 104), so the uncut
        // curve is longer than 100. A shorter blade must have been cut.
        EXPECT_LT (blade.getLength(), 100.0f) << "shorter than the whole curve";
    }

    // For a person to look at: the logo half open.
    SVGControl::setProperty (*logoAnim, Ids::value, 0.5);
    const auto png = juce::File (KW_TEST_OUTPUT_DIR).getChildFile ("OcellanLogo.png");
    png.getParentDirectory().createDirectory();
    // A JUCE file stream appends to a file that exists, so an old picture has to go before the
    // stream is opened.
    png.deleteFile();
    juce::FileOutputStream out (png);
    juce::Image picture (juce::Image::ARGB, 108, 108, true);
    {
        // The inner scope ends the drawing context before the image is encoded. The black ground
        // keeps the white lines visible in a viewer.
        juce::Graphics g (picture);
        g.fillAll (juce::Colours::black);
        g.drawImageAt (logoAnim->createComponentSnapshot (logoAnim->getLocalBounds()), 0, 0);
    }
    juce::PNGImageFormat().writeImageToStream (picture, out);

    auto& invisible = logo ("plain::genre:OcellanLogoAnim");
    // With zero tolerance and the full area, all 108 * 108 = 11664 pixels must be fully
    // transparent; one faint pixel is enough to fail.
    image = invisible.createComponentSnapshot (invisible.getLocalBounds());
    EXPECT_EQ (kwtest::countPixelsNear (image, image.getBounds(), juce::Colour(), 0), 108 * 108)
        << "without a lineColour nothing shows";
}
} // namespace
