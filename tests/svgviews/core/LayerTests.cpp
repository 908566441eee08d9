/*
 * Checks how SVGManager filters SVG artwork into layers, turns it into drawables, recolours them,
 * and walks component and XML trees. Each test parses a small inline text with xml and passes it
 * to the manager's functions. The result is then judged either as a tree, through childIds and
 * attributes, or as pixels, through paintDrawable. The recolouring tests build their drawable with
 * threePaths and reach the shapes inside it through pathsOf. Tests share no changing state, but
 * the steps inside one test often build on each other, for example when a holder or raw id is
 * reused.
 */
#include <PixelProbe.h>
#include <SvgTestClasses.h>

#include <SvgViews/core/SVGBaseComponent.h>
#include <SvgViews/core/SVGManager.h>

#include <gtest/gtest.h>

using Tandrel::SVGManager;
using Mode = Tandrel::SVGManager::LayerMode;

namespace
{
// A failed parse is reported with the text but does not stop the test, and the null pointer is
// still returned. Callers dereference the result at once, so the markup handed in must be well
// formed.
std::unique_ptr<juce::XmlElement> xml (const char* text)
{
    auto e = juce::parseXML (text);
    EXPECT_NE (e, nullptr) << text;
    return e;
}

/** The ids (or tag names of elements without one) of the children, in order. */
juce::StringArray childIds (const juce::XmlElement& e)
{
    juce::StringArray ids;
    // Direct children only; a test of a deeper level calls childIds again on that child.
    // Whitespace between elements makes no entries, because juce's parser drops blank text by
    // default.
    for (auto* child : e.getChildIterator())
        ids.add (child->hasAttribute ("id") ? child->getStringAttribute ("id") : "<" + child->getTagName() + ">");
    return ids;
}

// The third layer's id carries a suffix, so its raw id differs from its decoded name "down". The
// style element has no id and can't be named as a layer, which lets the tests see that it is kept
// regardless of the names asked for.
const char* const buttonArtwork = R"(<svg id="B::class:Button" width="20" height="10">
    <style>.a { fill: #ff0000; }</style>
    <rect id="normal" width="20" height="10"/>
    <rect id="over" width="20" height="10"/>
    <rect id="down::toggle:true" width="20" height="10"/>
  </svg>)";

TEST (ExtractLayers, IncludeAndExcludeKeepTheStyleElement)
{
    const auto genre = xml (buttonArtwork);
    // With the last argument true, ids are decoded before they are compared: "down::toggle:true"
    // is cut at its colon and matches "down". The result keeps the full id.
    const auto included = SVGManager::extractLayers (*genre, Mode::include, { "over", "down" }, true, true);
    EXPECT_EQ (childIds (*included), juce::StringArray ({ "<style>", "over", "down::toggle:true" }));
    // The root's attributes are carried over, so the filtered document keeps its id and its size.
    EXPECT_EQ (included->getStringAttribute ("id"), "B::class:Button");
    EXPECT_EQ (included->getStringAttribute ("width"), "20");

    // The same names in the other mode give the complement, "normal", while the style element
    // appears in both results.
    const auto excluded = SVGManager::extractLayers (*genre, Mode::exclude, { "over", "down" }, true, true);
    EXPECT_EQ (childIds (*excluded), juce::StringArray ({ "<style>", "normal" }));

    // Without decoding, names are the raw ids.
    const auto raw = SVGManager::extractLayers (*genre, Mode::include, { "over", "down" }, true, false);
    // "down" is compared with the whole of "down::toggle:true" here and misses, so just "over"
    // remains.
    EXPECT_EQ (childIds (*raw), juce::StringArray ({ "<style>", "over" }));
}

TEST (ExtractLayers, AGroupGenreComesBackWholeOrWrappedInADocument)
{
    const auto group = xml (R"(<g id="Icon::class:DynamicIcon" opacity="0.5"><rect id="on"/><rect id="off"/></g>)");
    for (auto mode : { Mode::include, Mode::exclude })
    {
        // With the fourth argument true, a root that is a group is returned unfiltered: "off"
        // survives in include mode and "on" survives in exclude mode.
        const auto whole = SVGManager::extractLayers (*group, mode, { "on" }, true, true);
        // The false makes the comparison strict about the order of attributes as well.
        EXPECT_TRUE (whole->isEquivalentTo (group.get(), false));
    }

    // With the fourth argument false, the group is filtered and put inside a new svg element. That
    // wrapper has no attributes, and the group's own ones, such as its opacity, stay on the inner
    // element.
    const auto wrapped = SVGManager::extractLayers (*group, Mode::include, { "on" }, false, true);
    EXPECT_EQ (wrapped->getTagName(), "svg");
    EXPECT_EQ (wrapped->getNumAttributes(), 0);
    ASSERT_EQ (wrapped->getNumChildElements(), 1);
    const auto* inner = wrapped->getChildElement (0);
    EXPECT_EQ (inner->getStringAttribute ("opacity"), "0.5");
    EXPECT_EQ (childIds (*inner), juce::StringArray ({ "on" }));
}

TEST (ExtractLayers, NestedLayersKeepTheirAncestorsAsShells)
{
    const auto nested = xml (R"(<svg><g id="frame" fill="#123456"><rect id="edge"/><g id="label"><rect id="text"/></g></g></svg>)");
    // The layer sits below "frame", which was not asked for. It is kept with its attributes
    // because shapes inside can inherit from it, such as the fill, but its other child "edge" is
    // dropped. Everything inside the layer itself stays.
    const auto included = SVGManager::extractLayers (*nested, Mode::include, { "label" }, true, true);
    ASSERT_EQ (included->getNumChildElements(), 1);
    const auto* frame = included->getChildElement (0);
    EXPECT_EQ (frame->getStringAttribute ("fill"), "#123456");
    EXPECT_EQ (childIds (*frame), juce::StringArray ({ "label" }));
    EXPECT_EQ (childIds (*frame->getChildElement (0)), juce::StringArray ({ "text" }));

    // "label" is two levels below the root, as svg, "frame", "label", so exclusion still reaches
    // it and leaves "frame" with "edge".
    const auto excluded = SVGManager::extractLayers (*nested, Mode::exclude, { "label" }, true, true);
    EXPECT_EQ (childIds (*excluded->getChildElement (0)), juce::StringArray ({ "edge" }));

    // Exclusion looks two levels down only.
    const auto deeper = xml (R"(<svg><g id="frame"><g id="inner"><g id="label"/></g></g></svg>)");
    // One more group puts "label" on the third level, where exclude mode leaves it in place.
    const auto kept = SVGManager::extractLayers (*deeper, Mode::exclude, { "label" }, true, true);
    EXPECT_NE (kept->getChildByAttribute ("id", "frame")->getChildByAttribute ("id", "inner")->getChildByAttribute ("id", "label"),
               nullptr);

    // Include mode drops a branch without the layer.
    EXPECT_EQ (SVGManager::extractLayers (*nested, Mode::include, { "missing" }, true, true)->getNumChildElements(), 0);
}

TEST (FindLayerElement, ByDecodedNameOrRawId)
{
    // Two kinds of encoded id: "text:artic_1_" is cut at its colon to "text", and "_x32_" holds
    // the hexadecimal character code 0x32, which decodes to "2".
    const auto doc = xml (R"(<svg><g id="outer"><text id="text:artic_1_">A</text><g id="_x32_"/></g></svg>)");
    juce::String raw;
    // The search goes below the first level, since the text lies inside "outer". The last
    // argument, if given, receives the id as written in the document.
    const auto* text = SVGManager::findLayerElement (std::as_const (*doc), "text", true, &raw);
    ASSERT_NE (text, nullptr);
    EXPECT_EQ (raw, "text:artic_1_");
    EXPECT_EQ (SVGManager::findLayerElement (std::as_const (*doc), "2", true, &raw)->getStringAttribute ("id"), "_x32_");
    EXPECT_EQ (raw, "_x32_");
    // The layer name is cut at its colon too.
    EXPECT_NE (SVGManager::findLayerElement (std::as_const (*doc), "text:whatever", true), nullptr);
    // Without decoding the whole id has to match, so "text" misses and the full id in the next
    // check hits.
    EXPECT_EQ (SVGManager::findLayerElement (std::as_const (*doc), "text", false), nullptr);
    EXPECT_NE (SVGManager::findLayerElement (std::as_const (*doc), "text:artic_1_", false), nullptr);
    EXPECT_EQ (SVGManager::findLayerElement (std::as_const (*doc), "", true), nullptr);
    // Cut at its colon, this name leaves nothing to look for. It must not match elements that have
    // no id, such as the root here.
    EXPECT_EQ (SVGManager::findLayerElement (std::as_const (*doc), ":x", true), nullptr);
}

TEST (LayerHolders, LoadLayerAndTakeChildId)
{
    const auto genre = xml (buttonArtwork);
    // The holder starts out filled, so the test can tell a replaced element from one that was left
    // alone.
    std::shared_ptr<juce::XmlElement> holder = std::make_shared<juce::XmlElement> ("previous");
    juce::String raw;
    EXPECT_TRUE (SVGManager::loadLayer (holder, *genre, "down", &raw));
    EXPECT_EQ (raw, "down::toggle:true");
    EXPECT_EQ (childIds (*holder), juce::StringArray ({ "<style>", "down::toggle:true" }));
    // A miss does more than return false: it also clears the holder, so a caller can't go on using
    // the layer loaded before.
    EXPECT_FALSE (SVGManager::loadLayer (holder, *genre, "missing"));
    EXPECT_EQ (holder, nullptr);

    auto item = xml (R"(<g id="listItem"><rect id="other:1"/><rect id="listItem:1::toggle:true"/><rect id="listItem:2"/></g>)");
    // The item takes the full id of the first child whose name matches. "other:1" is passed over,
    // and "listItem:1::toggle:true" comes before "listItem:2".
    SVGManager::takeChildId (*item, "listItem");
    EXPECT_EQ (item->getStringAttribute ("id"), "listItem:1::toggle:true");
    // With no matching child the item keeps the id it already has.
    SVGManager::takeChildId (*item, "absent");
    EXPECT_EQ (item->getStringAttribute ("id"), "listItem:1::toggle:true");
}

// Renders the drawable at its own coordinates into an image that starts out cleared. A pixel that
// nothing was drawn on therefore reads as transparent black, which is what the tests compare
// against for parts that must be absent.
juce::Image paintDrawable (juce::Drawable& drawable, int width, int height)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    drawable.draw (g, 1.0f);
    return image;
}

TEST (CreateDrawable, ViewBoxAndColourReplacements)
{
    const SVGManager plain ({});
    juce::Rectangle<float> viewBox;
    // A root that is not an svg element gives no drawable.
    EXPECT_EQ (plain.createDrawable (*xml ("<g><rect width='4' height='4'/></g>"), &viewBox), nullptr);

    ASSERT_NE (plain.createDrawable (*xml (R"(<svg viewBox="5 6 70 80" width="10" height="10"/>)"), &viewBox), nullptr);
    // The viewBox attribute wins over width and height when both are present.
    EXPECT_EQ (viewBox, juce::Rectangle<float> (5, 6, 70, 80));
    ASSERT_NE (plain.createDrawable (*xml (R"(<svg width="1in" height="30"/>)"), &viewBox), nullptr);
    // Without a viewBox the box starts at the origin and takes its size from width and height,
    // with units converted: 1in becomes 96.
    EXPECT_EQ (viewBox, juce::Rectangle<float> (0, 0, 96, 30));

    const auto square = xml (R"(<svg width="10" height="10"><rect width="10" height="10" fill="#1d1e1f"/></svg>)");
    auto unchanged = plain.createDrawable (*square);
    EXPECT_TRUE (kwtest::pixelNear (paintDrawable (*unchanged, 10, 10), 5, 5, juce::Colour (0xff1d1e1f), 0));
    // This manager replaces certain artwork colours while it creates the drawable; #1d1e1f comes
    // out as #1c2527. The plain manager above leaves the same square unchanged, and a tolerance of
    // 0 keeps the two close colours apart.
    const SVGManager replacing ("UISVGLib");
    auto replaced = replacing.createDrawable (*square);
    EXPECT_TRUE (kwtest::pixelNear (paintDrawable (*replaced, 10, 10), 5, 5, juce::Colour (0xff1c2527), 0));
}

TEST (CreateLayerDrawable, DrawsOnlyTheLayer)
{
    const SVGManager manager ({});
    const auto genre = xml (R"(<svg width="20" height="10">
        <style id="style">.a { fill: #00ff00; }</style>
        <rect id="left" width="10" height="10" fill="#ff0000"/>
        <rect id="right" x="10" width="10" height="10" class="a"/>
      </svg>)");
    auto right = manager.createLayerDrawable (*genre, "right");
    ASSERT_NE (right, nullptr);
    const auto image = paintDrawable (*right, 20, 10);
    EXPECT_TRUE (kwtest::pixelNear (image, 15, 5, juce::Colour (0xff00ff00))); // its style came along
    // x 5 lies in the area of "left". The extracted layer keeps its place in the document, from x
    // 10 to 20, instead of moving to the origin.
    EXPECT_TRUE (kwtest::pixelNear (image, 5, 5, juce::Colours::transparentBlack));

    EXPECT_EQ (manager.createLayerDrawable (*genre, "missing"), nullptr);
    // Style elements are always kept, but they make no layer of another name; one named by its id is one.
    EXPECT_EQ (manager.createLayerDrawable (*xml (R"(<svg><style>.a{}</style></svg>)"), "normal"), nullptr);
    // Here the style's id equals the requested name, which is enough to count as a found layer,
    // although it draws nothing.
    EXPECT_NE (manager.createLayerDrawable (*xml (R"(<svg><style id="normal">.a{}</style></svg>)"), "normal"), nullptr);

    // A group genre is filtered into a document of its own.
    const auto group = xml (R"(<g id="Icon::class:DynamicIcon"><rect id="on" width="4" height="4" fill="#0000ff"/><rect id="off" x="4" width="4" height="4" fill="#ff0000"/></g>)");
    // "on" covers x 0 to 4 and "off" x 4 to 8, so the pixels at x 2 and x 6 tell them apart.
    // createDrawable alone would return null for this root.
    auto on = manager.createLayerDrawable (*group, "on");
    ASSERT_NE (on, nullptr);
    const auto icon = paintDrawable (*on, 8, 4);
    EXPECT_TRUE (kwtest::pixelNear (icon, 2, 2, juce::Colour (0xff0000ff)));
    EXPECT_TRUE (kwtest::pixelNear (icon, 6, 2, juce::Colours::transparentBlack));
}

// Gives the recolouring tests one shape for each case: a half transparent fill, an opaque fill
// with a half transparent stroke inside a group, and no fill at all. pathsOf returns them in this
// order, and the tests rely on the indices 0, 1 and 2.
std::unique_ptr<juce::Drawable> threePaths()
{
    const SVGManager manager ({});
    return manager.createDrawable (*xml (R"(<svg width="30" height="10">
        <rect id="half" width="10" height="10" fill="#ffffff" fill-opacity="0.5"/>
        <g><rect id="stroked" x="10" width="10" height="10" fill="#0000ff" stroke="#00ff00" stroke-opacity="0.5"/></g>
        <rect id="hollow" x="20" width="10" height="10" fill="none"/>
      </svg>)"));
}

juce::Array<juce::DrawablePath*> pathsOf (juce::Component& c)
{
    juce::Array<juce::DrawablePath*> paths;
    for (auto* child : c.getChildren())
    {
        if (auto* p = dynamic_cast<juce::DrawablePath*> (child))
            paths.add (p);
        // The recursion is needed for "stroked", which is not a direct child of the drawable. Each
        // child's paths are added before the next child is looked at, so the list follows the
        // order of the document.
        paths.addArray (pathsOf (*child));
    }
    return paths;
}

TEST (RecolourDrawable, VisibleFillsAndStrokesTakeTheColour)
{
    auto drawable = threePaths();
    // These pointers belong to the drawable and stay valid only while it lives.
    const auto paths = pathsOf (*drawable);
    ASSERT_EQ (paths.size(), 3);

    SVGManager::recolourDrawable (juce::Colours::red, drawable.get());
    // An opaque colour replaces the hue and leaves each alpha as it was, so the white at 0.5
    // becomes red at 0.5. The tolerance of 1 allows for rounding to 8 bits.
    EXPECT_TRUE (kwtest::coloursNear (paths[0]->getFill().colour, juce::Colours::red.withAlpha (0.5f), 1));
    EXPECT_TRUE (kwtest::coloursNear (paths[1]->getFill().colour, juce::Colours::red, 0));
    EXPECT_TRUE (kwtest::coloursNear (paths[1]->getStrokeFill().colour, juce::Colours::red.withAlpha (0.5f), 1));
    // A shape without a fill must stay empty, or recolouring would turn outlines and hit areas
    // into solid blocks.
    EXPECT_TRUE (paths[2]->getFill().isInvisible());

    const auto image = paintDrawable (*drawable, 30, 10);
    EXPECT_TRUE (kwtest::pixelNear (image, 5, 5, juce::Colours::red.withAlpha (0.5f)));
    EXPECT_TRUE (kwtest::pixelNear (image, 25, 5, juce::Colours::transparentBlack));

    // A colour that is not opaque gives its own alpha to everything visible.
    SVGManager::recolourDrawable (juce::Colours::red.withAlpha (0.25f), drawable.get());
    // The alpha is replaced, not multiplied: the fill that was at 0.5 ends at 0.25 and not at
    // 0.125.
    EXPECT_TRUE (kwtest::coloursNear (paths[0]->getFill().colour, juce::Colours::red.withAlpha (0.25f), 1));
    EXPECT_TRUE (kwtest::coloursNear (paths[1]->getFill().colour, juce::Colours::red.withAlpha (0.25f), 1));
    EXPECT_TRUE (paths[2]->getFill().isInvisible());

    // A null drawable is accepted and ignored; the check is simply that the call returns.
    SVGManager::recolourDrawable (juce::Colours::red, nullptr);
}

TEST (ReplaceDrawableColour, OnlyExactSolidColoursAndNeverTransparentBlack)
{
    auto drawable = threePaths();
    const auto paths = pathsOf (*drawable);
    // Asking for transparent black changes nothing. If it were matched, the hollow shape could
    // suddenly be filled with red.
    SVGManager::replaceDrawableColour (juce::Colour (0x00000000), juce::Colours::red, drawable.get());
    EXPECT_TRUE (paths[2]->getFill().isInvisible());
    EXPECT_EQ (paths[1]->getFill().colour, juce::Colour (0xff0000ff));

    // The opaque blue matches exactly and turns yellow, while the half transparent white is left
    // alone.
    SVGManager::replaceDrawableColour (juce::Colour (0xff0000ff), juce::Colours::yellow, drawable.get());
    EXPECT_EQ (paths[1]->getFill().colour, juce::Colours::yellow);
    EXPECT_NE (paths[0]->getFill().colour, juce::Colours::yellow);
    SVGManager::replaceDrawableColour (juce::Colour (0xff0000ff), juce::Colours::yellow, nullptr);
}

TEST (ComponentHelpers, WalksStopAtTheBaseComponent)
{
    const SVGManager manager ({});
    kwtest::TestControl outerControl (manager, nullptr, nullptr);
    Tandrel::SVGBaseComponent base;
    kwtest::TestControl flexBox (manager, nullptr, nullptr);
    kwtest::TestControl label (manager, nullptr, nullptr);
    // The chain is outerControl, base, flexBox, label. addChildComponent takes no ownership, so
    // all four remain plain locals.
    outerControl.addChildComponent (base);
    base.addChildComponent (flexBox);
    flexBox.addChildComponent (label);
    outerControl.setTopLeftPosition (100, 100);
    base.setTopLeftPosition (7, 8);
    flexBox.setTopLeftPosition (10, 20);
    label.setTopLeftPosition (1, 2);

    EXPECT_TRUE (SVGManager::isBaseComponent (&base));
    EXPECT_FALSE (SVGManager::isBaseComponent (&flexBox));
    // The sum is 10 + 1 and 20 + 2. The position of the base itself, (7, 8), and of anything above
    // it is left out.
    EXPECT_EQ (SVGManager::getPositionInBase (&label), juce::Point<int> (11, 22));
    EXPECT_EQ (SVGManager::getPositionInBase (nullptr), juce::Point<int>());
    // There is no base above this control, so the walk runs to the top and its own position
    // counts.
    EXPECT_EQ (SVGManager::getPositionInBase (&outerControl), juce::Point<int> (100, 100));

    EXPECT_FALSE (SVGManager::isDisabledInHierarchy (&label));
    outerControl.propertyTree.setProperty ("enable", false, nullptr);
    EXPECT_FALSE (SVGManager::isDisabledInHierarchy (&label)); // beyond the base
    flexBox.propertyTree.setProperty ("enable", false, nullptr);
    // flexBox lies between the label and the base, so its "enable" property does count, unlike
    // that of outerControl.
    EXPECT_TRUE (SVGManager::isDisabledInHierarchy (&label));
    EXPECT_FALSE (SVGManager::isDisabledInHierarchy (nullptr));
}

TEST (TreeHelpers, TextReplacementAndUnderscoreIds)
{
    auto doc = xml (R"(<svg><g id="_first"><text id="t">Hello Hello</text></g><g id="mid"><g id="_second"/></g></svg>)");
    // Changes the document in place, at any depth shown here and for both occurrences in one text.
    // The ids are untouched, so the same document serves the checks below.
    SVGManager::replaceTextInTree (*doc, "Hello", "Bye");
    EXPECT_EQ (doc->getChildByName ("g")->getChildByName ("text")->getAllSubText(), "Bye Bye");
    EXPECT_EQ (SVGManager::findUnderscoreId (*doc), "_first");
    // Collecting goes on after the first hit and also enters "mid", whose own id has no leading
    // underscore, to reach "_second".
    EXPECT_EQ (SVGManager::collectUnderscoreIds (*doc), juce::StringArray ({ "_first", "_second" }));
    EXPECT_EQ (SVGManager::findUnderscoreId (*xml ("<svg><g id='a'/></svg>")), "");
}
} // namespace
