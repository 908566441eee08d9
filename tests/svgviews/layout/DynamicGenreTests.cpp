/*
 * Checks an area that shows one control at a time, chosen by the text written to its "source"
 * property. The tests register two coloured squares, put the area into a host view attached to the
 * tree, then write properties and read back at once the current control, the cached ones and the
 * state under the area's path. A replaced control stays as a hidden child and returns as the same
 * object, while an empty source deletes what is on show. area() has to run first, because it
 * attaches the host whose paths are looked up.
 */
#include <SvgViewFixture.h>

#include <SvgViews/core/PropertyIds.h>
#include <SvgViews/layout/SVGDynamicGenre.h>

#include <gtest/gtest.h>

namespace Ids = Tandrel::Ids;
using Tandrel::SVGDynamicGenre;

namespace
{
const juce::Identifier source ("source");
const juce::Identifier scaling ("scaling");
const juce::Identifier colour ("colour");
const juce::Identifier bounds ("bounds");

// Both texts go into the markup unescaped, so they have to be free of quotes and angle brackets.
// The name is also what a source refers to.
juce::String square (const juce::String& name, const juce::String& fill)
{
    return "<svg id=\"" + name + "::class:Generic\" xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"100\" "
           "viewBox=\"0 0 100 100\"><rect x=\"0\" y=\"0\" width=\"100\" height=\"100\" fill=\"" + fill + "\"/></svg>";
}

/** Two 100 × 100 genres A and B, and a registered view with a 300 × 100 dynamic genre "area". */
struct DynamicGenreTest : kwtest::SvgViewFixture
{
    // Each document has to count as one registered genre. A throw makes the test fail before its
    // body runs; the ASSERT macros can't be used in a constructor.
    DynamicGenreTest()
    {
        if (manager.addDocument (square ("TestSquareA", "#ff0000")) != 1 || manager.addDocument (square ("TestSquareB", "#0000ff")) != 1)
            throw std::runtime_error ("squares not registered");
    }

    // The properties are appended to the area's id, so "::forward:true" gives
    // "area::genre:DynamicGenre::forward:true". The area starts without a control.
    SVGDynamicGenre& area (const juce::String& properties = {})
    {
        // The unfilled rectangle gives the area its 300 × 100 size without drawing anything, and
        // the placements expected below are worked out from that size.
        const auto document = R"(<svg id="TestAreaHost::class:Generic" xmlns="http://www.w3.org/2000/svg" width="400" height="200" viewBox="0 0 400 200">)"
                              R"(<g id="area::genre:DynamicGenre)" + properties + R"("><rect x="0" y="0" width="300" height="100" fill="none"/></g></svg>)";
        if (manager.addDocument (document) != 1)
            throw std::runtime_error ("host not registered");
        auto& view = build ("TestAreaHost");
        tree->attach (view);
        auto* found = dynamic_cast<SVGDynamicGenre*> (view.findChildWithID ("area"));
        // One check covers both a missing child and a child of another class, as the cast gives
        // null for either.
        if (found == nullptr)
            throw std::runtime_error ("no dynamic genre in the host");
        return *found;
    }

    static void show (SVGDynamicGenre& a, const juce::String& text) { a.propertyTree.setProperty (source, text, nullptr); }
};

// Goes from A to B and back to A. Pointer comparisons show that the second A is the first object
// again, not an equal copy.
TEST_F (DynamicGenreTest, ShownControlsAreKeptAndReused)
{
    auto& a = area();
    EXPECT_EQ (a.getCurrentControl(), nullptr);

    show (a, "TestSquareA");
    auto* first = a.getCurrentControl();
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first->getComponentID(), "TestSquareA");
    EXPECT_TRUE (first->isVisible());
    // Registered under the area's path.
    EXPECT_TRUE (stateAt ("/TestAreaHost/area/TestSquareA").isValid());

    show (a, "TestSquareB");
    auto* second = a.getCurrentControl();
    ASSERT_NE (second, nullptr);
    EXPECT_NE (second, first);
    EXPECT_FALSE (first->isVisible());
    EXPECT_EQ (first->getParentComponent(), &a);
    EXPECT_TRUE (stateAt ("/TestAreaHost/area/TestSquareB").isValid());

    show (a, "TestSquareA");
    EXPECT_EQ (a.getCurrentControl(), first);
    EXPECT_TRUE (first->isVisible());
    EXPECT_FALSE (second->isVisible());
    EXPECT_EQ (second->getParentComponent(), &a);
    // A is listed although it is on show again: returning from the cache doesn't take a control
    // out of it.
    EXPECT_EQ (a.getCachedKeys(), juce::StringArray ({ "TestSquareA", "TestSquareB" }));
    EXPECT_EQ (a.getCachedControl ("TestSquareB"), second);

    // A source that names no genre leaves the area empty and keeps what was shown.
    show (a, "TestNoSuchGenre");
    EXPECT_EQ (a.getCurrentControl(), nullptr);
    EXPECT_EQ (a.getCachedControl ("TestSquareA"), first);
}

// Both "<empty>" and an empty text count as an empty source. This differs from an unknown genre
// name, which blanks the area but deletes nothing.
TEST_F (DynamicGenreTest, EmptySourceDeletesTheShownControl)
{
    auto& a = area();
    show (a, "TestSquareA");
    // A SafePointer turns null when its component is deleted, so the deletion can be checked
    // without touching a dangling pointer.
    juce::Component::SafePointer<juce::Component> neverCached (a.getCurrentControl());
    show (a, "<empty>");
    EXPECT_EQ (neverCached.getComponent(), nullptr);
    EXPECT_EQ (a.getCurrentControl(), nullptr);
    // The state under the area's path has to go together with the control.
    EXPECT_FALSE (stateAt ("/TestAreaHost/area/TestSquareA").isValid());
    show (a, "TestSquareA");
    ASSERT_NE (a.getCurrentControl(), nullptr);

    // A was cached, shown again and deleted by an empty source: it is made again rather than leaving the
    // area blank for good.
    show (a, "TestSquareB");
    // B pushed A into the cache and this brings it back, so the deletion below hits a control that
    // the cache also knows.
    show (a, "TestSquareA");
    juce::Component::SafePointer<juce::Component> cached (a.getCurrentControl());
    show (a, "");
    EXPECT_EQ (cached.getComponent(), nullptr);
    show (a, "TestSquareA");
    ASSERT_NE (a.getCurrentControl(), nullptr);
    EXPECT_TRUE (a.getCurrentControl()->isVisible());
    EXPECT_TRUE (stateAt ("/TestAreaHost/area/TestSquareA").isValid());
}

// With "page::genre:TestSquareA" the component id, the state path and the cache key are all
// "page". The lookup uses the whole source text, which doesn't match that key.
TEST_F (DynamicGenreTest, AControlNamedInItsSourceIsStoredUnderItsName)
{
    auto& a = area();
    show (a, "page::genre:TestSquareA");
    auto* named = a.getCurrentControl();
    ASSERT_NE (named, nullptr);
    EXPECT_EQ (named->getComponentID(), "page");
    EXPECT_TRUE (stateAt ("/TestAreaHost/area/page").isValid());
    show (a, "TestSquareB");
    EXPECT_EQ (a.getCachedControl ("page"), named);
    // Not found again by the whole source text: a new control.
    show (a, "page::genre:TestSquareA");
    EXPECT_NE (a.getCurrentControl(), nullptr);
    EXPECT_NE (a.getCurrentControl(), named);
}

// The child's own bounds stay 100 × 100 at the origin; scaling and offset show only in
// getBoundsInParent().
TEST_F (DynamicGenreTest, TheControlIsFittedByItsTransformOnly)
{
    struct Case
    {
        const char* scaling;
        juce::Rectangle<int> shown;
    };
    // For a 100 × 100 child in a 300 × 100 area, centring gives x = (300 - 100) / 2 = 100. Filling
    // scales by the larger ratio, 300 / 100 = 3, so the child is 300 high and y = (100 - 300) / 2
    // = -100. The order matters: the last case relies on "fill" coming just before it.
    const Case cases[] = {
        { "stretched", { 0, 0, 300, 100 } },
        { "centre", { 100, 0, 100, 100 } },
        { "raw", { 0, 0, 100, 100 } },
        { "fill", { 0, -100, 300, 300 } },
        { "sideways", { 0, -100, 300, 300 } }, // an unknown word keeps the previous placement
    };
    auto& a = area();
    show (a, "TestSquareA");
    auto* child = a.getCurrentControl();
    ASSERT_NE (child, nullptr);
    // Centred at first.
    EXPECT_EQ (child->getBoundsInParent(), juce::Rectangle<int> (100, 0, 100, 100));
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.scaling);
        a.propertyTree.setProperty (scaling, c.scaling, nullptr);
        EXPECT_EQ (child->getBoundsInParent(), c.shown);
        EXPECT_EQ (child->getBounds(), juce::Rectangle<int> (0, 0, 100, 100));
    }

    // A resize refits; a control shown later is fitted when it appears.
    a.propertyTree.setProperty (scaling, "stretched", nullptr);
    a.setSize (200, 50);
    EXPECT_EQ (child->getBoundsInParent(), juce::Rectangle<int> (0, 0, 200, 50));
    show (a, "TestSquareB");
    EXPECT_EQ (a.getCurrentControl()->getBoundsInParent(), juce::Rectangle<int> (0, 0, 200, 50));
}

// B is on show and A is hidden in the cache when the properties are written, so both kinds of
// child are covered.
TEST_F (DynamicGenreTest, ForwardCopiesEveryChangeButBoundsToTheChildren)
{
    auto& a = area ("::forward:true");
    show (a, "TestSquareA");
    show (a, "TestSquareB");
    a.propertyTree.setProperty (colour, "argb#ff00ff00", nullptr);
    a.propertyTree.setProperty (bounds, juce::Array<juce::var> { 1, 2, 3, 4 }, nullptr);
    for (const auto* key : { "TestSquareA" })
    {
        auto* hidden = dynamic_cast<Tandrel::SVGClass*> (a.getCachedControl (key));
        ASSERT_NE (hidden, nullptr);
        EXPECT_EQ (hidden->propertyTree[colour].toString(), "argb#ff00ff00");
        EXPECT_FALSE (hidden->propertyTree.hasProperty (bounds));
    }
    auto* shown = dynamic_cast<Tandrel::SVGClass*> (a.getCurrentControl());
    EXPECT_EQ (shown->propertyTree[colour].toString(), "argb#ff00ff00");
    EXPECT_FALSE (shown->propertyTree.hasProperty (bounds));

    // Forwarding can be switched off while running: the later colour stays in the area and the
    // child keeps the green it had.
    a.propertyTree.setProperty ("forward", false, nullptr);
    a.propertyTree.setProperty (colour, "argb#ff0000ff", nullptr);
    EXPECT_EQ (shown->propertyTree[colour].toString(), "argb#ff00ff00");
}
} // namespace
