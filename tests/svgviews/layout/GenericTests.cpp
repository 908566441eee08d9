/*
 * Checks a container that cuts its drawing into a background, child controls and a front layer,
 * and that answers properties with forwarding, click-away, highlighting and fitting to its
 * content. Tests either go through view(), which registers a document, builds it and hands back
 * the container, or construct one directly from an element. The fitting tests depend on order: the
 * children are in place first, then the padding is written, then fitting is switched on, and the
 * resulting bounds are compared exactly.
 */
#include <SvgViewFixture.h>
#include <SyntheticMouse.h>

#include <SvgViews/core/PropertyIds.h>
#include <SvgViews/layout/SVGGeneric.h>
#include <SvgViews/text/SVGLabel.h>

#include <gtest/gtest.h>

namespace Ids = Tandrel::Ids;
using Tandrel::SVGGeneric;

namespace
{
// The rectangle in the "text" group decides the label's bounds: 10, 10, 50, 20 here gives a child
// with exactly those bounds. With the default fill the label adds no pixels.
juce::String labelAt (const juce::String& name, int x, int y, int w, int h, const juce::String& fill = "none")
{
    return "<g id=\"" + name + "::genre:Label\"><g id=\"text\"><rect x=\"" + juce::String (x) + "\" y=\"" + juce::String (y)
         + "\" width=\"" + juce::String (w) + "\" height=\"" + juce::String (h) + "\" fill=\"" + fill + "\"/></g></g>";
}

// The list is flat and alternates side and value, as in "bottom", 25, "right", 4. Nothing here
// checks that the count is even, which lets a test pass a broken list.
juce::Array<juce::var> pairs (std::initializer_list<juce::var> values)
{
    return juce::Array<juce::var> (values);
}

juce::String document (const juce::String& id, const juce::String& body)
{
    return "<svg id=\"" + id + "\" xmlns=\"http://www.w3.org/2000/svg\" width=\"300\" height=\"200\" viewBox=\"0 0 300 200\">"
         + body + "</svg>";
}

struct GenericTest : kwtest::SvgViewFixture
{
    // view() casts to SVGGeneric, so the class has to be registered before a document is built.
    GenericTest() { manager.registerClass<SVGGeneric>(); }

    // The id may carry properties after the name. Only the part before the first "::" is used for
    // building, so "TestFit::class:Generic" is registered whole and built as "TestFit".
    SVGGeneric& view (const juce::String& id, const juce::String& body)
    {
        if (manager.addDocument (document (id, body)) != 1)
            throw std::runtime_error ("not registered: " + id.toStdString());
        auto* generic = dynamic_cast<SVGGeneric*> (&build (id.upToFirstOccurrenceOf ("::", false, false)));
        if (generic == nullptr)
            throw std::runtime_error ("not a generic container");
        return *generic;
    }

    // The image starts out transparent and has the component's size, so pixels are read in the
    // component's own coordinates and whatever nothing draws on stays transparent.
    static juce::Image paint (juce::Component& component)
    {
        juce::Image image (juce::Image::ARGB, component.getWidth(), component.getHeight(), true);
        juce::Graphics g (image);
        component.paintEntireComponent (g, false);
        return image;
    }
};

TEST_F (GenericTest, CutsItsDrawingIntoBackgroundChildrenAndFront)
{
    auto& container = view ("TestLayered::class:Generic::ignore:b::front:cover",
                            R"(<rect id="back" x="0" y="0" width="300" height="200" fill="#101010"/>)"
                                + labelAt ("a", 10, 10, 50, 20) + labelAt ("b", 100, 10, 50, 20, "#ff0000")
                                + R"(<g id="cover"><rect x="0" y="150" width="300" height="10" fill="#00ff00"/></g>)");
    EXPECT_EQ (container.getBounds(), juce::Rectangle<int> (0, 0, 300, 200));

    // Three layers are expected, from back to front: the background, the label a and the cover.
    // The ignored b makes none.
    const auto& layers = container.getLayers();
    ASSERT_EQ (layers.size(), 3);
    auto* a = dynamic_cast<Tandrel::SVGLabel*> (layers[1]);
    ASSERT_NE (a, nullptr);
    EXPECT_EQ (a->getComponentID(), "a");
    EXPECT_EQ (a->getBounds(), juce::Rectangle<int> (10, 10, 50, 20));
    EXPECT_EQ (container.findChildWithID ("b"), nullptr);
    // Child order is drawing order in JUCE, with higher indices in front, so equal indices prove
    // that the layers are stacked as listed.
    for (int i = 0; i < layers.size(); ++i)
        EXPECT_EQ (container.getIndexOfChildComponent (layers[i]), i);

    // b is drawn nowhere; the cover is drawn in front only.
    const auto whole = paint (container);
    // The point (120, 20) lies inside b's red rectangle, which spans x 100 to 150 and y 10 to 30,
    // so the grey of the background shows that b was left out.
    EXPECT_EQ (whole.getPixelAt (120, 20), juce::Colour (0xff101010));
    EXPECT_EQ (whole.getPixelAt (120, 155), juce::Colour (0xff00ff00));
    const auto background = paint (*layers[0]);

    // The full paint can't tell whether the cover was drawn twice, so the background layer is
    // painted alone.
    EXPECT_NE (background.getPixelAt (120, 155), juce::Colour (0xff00ff00));
}

// The id is read even when the root can't be cut into layers: visible hides the container, and
// 0.25 arrives as a number rather than text.
TEST_F (GenericTest, ARootThatIsNeitherSvgNorGroupHasNoLayersButItsProperties)
{
    const auto rect = std::make_shared<juce::XmlElement> ("rect");
    rect->setAttribute ("id", "TestRect::class:Generic::visible:false::alphaDisabled:0.25");
    SVGGeneric container (manager, rect, nullptr);
    EXPECT_TRUE (container.getLayers().isEmpty());
    EXPECT_EQ (container.getNumChildComponents(), 0);
    EXPECT_FALSE (container.isVisible());
    EXPECT_EQ (container.propertyTree["alphaDisabled"], juce::var (0.25));

    // Without any artwork nothing is read.
    SVGGeneric empty (manager, nullptr, nullptr);
    // Passes when the property is absent and also when it is present but false; only a true value
    // fails.
    EXPECT_FALSE (empty.propertyTree.hasProperty ("resizeToFitContent") && static_cast<bool> (empty.propertyTree["resizeToFitContent"]));
    EXPECT_TRUE (empty.getLayers().isEmpty());
}

TEST_F (GenericTest, ForwardsEveryPropertyButBoundsToItsChildControls)
{
    auto& container = view ("TestForwarding::class:Generic::forward:true", labelAt ("a", 0, 0, 50, 20) + labelAt ("c", 0, 30, 50, 20));
    container.propertyTree.setProperty ("label", "Hello", nullptr);
    container.propertyTree.setProperty ("bounds", "0 0 10 10", nullptr);
    for (const auto* id : { "a", "c" })
    {
        auto* child = dynamic_cast<Tandrel::SVGClass*> (container.findChildWithID (id));
        ASSERT_NE (child, nullptr);
        EXPECT_EQ (child->propertyTree["label"], juce::var ("Hello")) << id;
        EXPECT_FALSE (child->propertyTree.hasProperty ("bounds")) << id;
    }
}

// The popup's rectangle is the area in which a click does nothing. A click beside it runs the
// "fwd" text, which here sets "closed" on the tree's root.
TEST_F (GenericTest, AClickOutsideThePopupAreaRunsItsForward)
{
    auto& container = view ("TestClickAway::class:Generic::fwdClickAway:full::fwd:tree:closed:true",
                            R"(<g id="mainPopup"><rect x="50" y="20" width="100" height="60" fill="#202020"/></g>)");
    tree->attach (container);
    EXPECT_EQ (container.getPopupArea(), juce::Rectangle<int> (50, 20, 100, 60));
    auto& root = tree->getRootTree();

    container.mouseUp (kwtest::makeMouseEvent (container, { 60.0f, 30.0f }));
    EXPECT_FALSE (root.hasProperty ("closed"));
    // The area starts at x = 50 and is 100 wide, so its last column is 149 and x = 150 is already
    // outside.
    container.mouseUp (kwtest::makeMouseEvent (container, { 150.0f, 30.0f }));
    EXPECT_EQ (root["closed"], juce::var (true));

    // The property is cleared first, so that its absence after the next click proves that a hidden
    // container ignores clicks even outside the popup.
    root.removeProperty ("closed", nullptr);
    container.propertyTree.setProperty (Ids::visible, false, nullptr);
    container.mouseUp (kwtest::makeMouseEvent (container, { 10.0f, 10.0f }));
    EXPECT_FALSE (root.hasProperty ("closed"));
}

// The highlight is kept apart from the layers and starts hidden; entering and leaving with the
// mouse only toggles its visibility.
TEST_F (GenericTest, TheHighlightShowsWhileTheMouseIsOver)
{
    auto& container = view ("TestHighlight::class:Generic::highlight:true",
                            R"(<g id="highlight"><rect x="0" y="0" width="300" height="200" fill="#ffffff"/></g>)");
    auto* highlight = container.getHighlightLayer();
    ASSERT_NE (highlight, nullptr);
    EXPECT_FALSE (highlight->isVisible());
    EXPECT_EQ (container.getLayers().size(), 1); // the background, without the highlight
    container.mouseEnter (kwtest::makeMouseEvent (container));
    EXPECT_TRUE (highlight->isVisible());
    container.mouseExit (kwtest::makeMouseEvent (container));
    EXPECT_FALSE (highlight->isVisible());
}

struct FitTest : GenericTest
{
    // Children reach right to 100 and down to 130; there is no background geometry.
    SVGGeneric& fitting()
    {
        auto& container = view ("TestFit::class:Generic", labelAt ("a", 10, 10, 50, 20) + labelAt ("c", 20, 100, 80, 30));
        container.setTopLeftPosition (5, 7);
        return container;
    }

    // Padding goes in before the switch, so the first fit already uses it. Once fitting is on,
    // writing the padding again refits too.
    static void fit (SVGGeneric& container, const juce::var& padding)
    {
        container.propertyTree.setProperty ("resizePadding", padding, nullptr);
        container.propertyTree.setProperty ("resizeToFitContent", true, nullptr);
    }
};

// Sides are matched without regard to case. A list with an odd count gives no padding at all, and
// an unsupported side ends the reading but keeps the pairs before it.
TEST_F (FitTest, PaddingIsParsedAsPairsOfSideAndValue)
{
    struct Case
    {
        const char* name;
        juce::Array<juce::var> padding;
        juce::Rectangle<int> bounds;
    };
    // Unpadded, the size is 100 × 130: c ends at 20 + 80 = 100 and 100 + 30 = 130. A bottom of 25
    // makes the height 155. "left" in front stops the reading before that 25, while "left" after
    // it comes too late to matter. The double 2.5 adds nothing, and "x" stands for the container's
    // own x of 5, so the width becomes 105.
    const Case cases[] = {
        { "bottom 25", pairs ({ "bottom", 25 }), { 5, 7, 100, 155 } },
        { "right and bottom", pairs ({ "right", 4, "BOTTOM", 1 }), { 5, 7, 104, 131 } },
        { "three elements", pairs ({ "bottom", 25, "right" }), { 5, 7, 100, 130 } },
        { "left first", pairs ({ "left", 5, "bottom", 25 }), { 5, 7, 100, 130 } },
        { "left after bottom", pairs ({ "bottom", 25, "left", 5 }), { 5, 7, 100, 155 } },
        { "a double", pairs ({ "bottom", 2.5 }), { 5, 7, 100, 130 } },
        { "the owner's x", pairs ({ "right", "x" }), { 5, 7, 105, 130 } },
    };
    for (const auto& c : cases)
    {
        auto& container = fitting();
        fit (container, c.padding);
        EXPECT_EQ (container.getBounds(), c.bounds) << c.name;
        // The next round builds a view with the same id, so this one is removed first.
        destroy (container);
    }
}

// The content is 100 wide, so the integer 120 widens the container, while the double 120.0 is
// ignored and the width returns to 100. That also shows that fitting can shrink it.
TEST_F (FitTest, TheMinimumWidthCountsOnlyAsAnInteger)
{
    auto& container = fitting();
    container.propertyTree.setProperty ("resizeMinimumWidth", 120, nullptr);
    fit (container, pairs ({ "bottom", 25 }));
    EXPECT_EQ (container.getBounds(), juce::Rectangle<int> (5, 7, 120, 155));

    container.propertyTree.setProperty ("resizeMinimumWidth", 120.0, nullptr);
    container.propertyTree.setProperty ("resizePadding", pairs ({ "bottom", 0 }), nullptr);
    EXPECT_EQ (container.getBounds(), juce::Rectangle<int> (5, 7, 100, 130));
}

TEST_F (FitTest, FollowsItsChildrenUntilFittingIsSwitchedOff)
{
    auto& container = fitting();
    fit (container, pairs ({ "bottom", 0 }));
    // The background layer is listened to as well as a and c, which makes three.
    EXPECT_EQ (container.getListenedChildCount(), 3);

    auto* c = container.findChildWithID ("c");
    ASSERT_NE (c, nullptr);
    // c now ends at 110 + 30 = 140, and the container follows without any property being written.
    c->setTopLeftPosition (20, 110);
    EXPECT_EQ (container.getBounds(), juce::Rectangle<int> (5, 7, 100, 140));

    container.propertyTree.setProperty ("resizeToFitContent", false, nullptr);
    EXPECT_EQ (container.getListenedChildCount(), 0);
    // With no listeners left the move goes unnoticed; a fit would have given a height of 180.
    c->setTopLeftPosition (20, 150);
    EXPECT_EQ (container.getBounds(), juce::Rectangle<int> (5, 7, 100, 140));
}

// With no children there is no extent to fit, so even the padding of 25 is not added to the height
// of 60.
TEST_F (FitTest, AnOwnerWithoutChildrenKeepsItsSize)
{
    const auto rect = std::make_shared<juce::XmlElement> ("rect");
    rect->setAttribute ("id", "TestEmpty::class:Generic");
    SVGGeneric container (manager, rect, nullptr);
    container.setBounds (3, 4, 50, 60);
    fit (container, pairs ({ "bottom", 25 }));
    EXPECT_EQ (container.getBounds(), juce::Rectangle<int> (3, 4, 50, 60));
}

// A padding that names the owner's height can't be settled while the bounds are empty, so it is
// marked for another reading. A later integer padding has to clear that mark and take effect.
TEST_F (FitTest, AnIntegerPaddingParsesAfterOneThatMetEmptyBounds)
{
    auto& container = fitting();
    container.setBounds (0, 0, 0, 0);
    container.propertyTree.setProperty ("resizePadding", pairs ({ "bottom", "height" }), nullptr);
    EXPECT_TRUE (container.needsPaddingReread());

    fit (container, pairs ({ "bottom", 25 }));
    EXPECT_FALSE (container.needsPaddingReread());
    EXPECT_EQ (container.getPaddingBottom(), 25);
    // The position stays at 0, 0 from the empty bounds, and the height is 130 + 25 = 155.
    EXPECT_EQ (container.getBounds(), juce::Rectangle<int> (0, 0, 100, 155));
}
} // namespace
