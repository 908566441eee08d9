/*
 * Small SVG documents, scripts and pieces of rich text markup are run through the lint, and the
 * tests compare the findings with what they expect. Builder functions make the documents as
 * strings; lint() loads them into a new manager and returns the findings, which the tables of
 * cases match by number, message and path. A faulty case must give exactly one finding, so its
 * document has to be sound in all other respects. Two tests with good documents guard the other
 * side, that sound input gives none. The last test skips the builders and runs the whole program
 * over the resources linked into the test binary.
 */
#include <SvgTestClasses.h>

#include <products/ProductCell.h>

#include <SvgLint/DocumentLint.h>
#include <SvgLint/LintProgram.h>
#include <SvgLint/MarkupLint.h>
#include <SvgViews/core/SVGManager.h>

#include <gtest/gtest.h>

using Tandrel::SVGManager;
using namespace Tandrel::Lint;

namespace
{
/** The classes the view tests register (and the application's product tile, whose document is in the index),
    and the key their test control reads. */
void registerTestClasses (SVGManager& manager, LintRules& rules)
{
    // Used in two ways: lint() calls this function directly, and the test of the linked index
    // passes the function itself to lintLinkedIndex, so its signature has to fit both.
    kwtest::registerTestClasses (manager);
    manager.registerClass<Tandrel::ProductCell>();
    // Without this entry the lint could not know that TestControl reads "colour", and the genre
    // TestSwatchy in the clean document, which sets colour in its id, would be reported for a key
    // that no class reads.
    rules.addKeys ("TestControl", { "colour" });
}

// One input of the lint, an SVG document or a script: both are a resource name with a text, so
// lint() takes the two kinds as separate lists of this type.
struct Document
{
    // The name that findings carry, such as "TestWired_svg". It follows the style of the linked
    // resources, with an underscore in place of the dot, and need not exist in the index.
    juce::String resource;
    juce::String text;
};

// Runs the lint over the given texts alone and returns its findings by value. Scripts are
// optional; with no documents and one script, the findings are those of the script.
std::vector<Finding> lint (const std::vector<Document>& documents, const std::vector<Document>& scripts = {})
{
    // Manager and rules are made anew for each call, so a genre defined by one case, such as
    // TestB, can be defined again by the next without counting as a second definition.
    SVGManager manager ({});
    LintRules rules;
    // Classes and keys have to be in place before the documents are linted, because the rules on
    // class keywords and on keys nobody reads compare the ids with what is registered here.
    registerTestClasses (manager, rules);
    // The keyword Button gets a factory that makes the plain test control, so the button cases
    // depend on the layers and properties written in the document and not on a real button class.
    // The lint's button rules still apply, since they go by the keyword: a genre of class:Button
    // without a "normal" layer is reported.
    manager.registerClass ("Button", [] (const SVGManager& m, const std::shared_ptr<juce::XmlElement>& genre,
                                         const juce::XmlElement* instance) -> Tandrel::SVGClass* {
        // The factory hands over a newly allocated object and keeps no pointer to it.
        return new kwtest::TestControl (m, genre, instance);
    });
    // Declared after the manager and the rules that it is given, so it is destroyed before them.
    DocumentLint documentLint (manager, rules);
    // All documents are added before run(), because a genre may be used in one document and
    // defined in a later one: in the clean document test, TestB_svg shows the genre TestCB, which
    // comes from the document added after it.
    for (const auto& d : documents)
        documentLint.addDocument (d.resource, d.text);
    // Scripts are added under their resource name too, so a finding about a script can name it, as
    // the test with TestBroken_js expects.
    for (const auto& s : scripts)
        documentLint.addScript (s.resource, s.text);
    // The checks across documents, such as a genre defined twice or a binding to a path nobody
    // registers, need the full set, so this comes last.
    return documentLint.run();
}

// Turns findings into text for the failure messages, one to a line. When a count is wrong, this
// shows which additional findings came, or nothing if there were none.
juce::String describe (const std::vector<Finding>& findings)
{
    juce::StringArray lines;
    for (const auto& f : findings)
        lines.add (f.toString());
    // No findings give an empty string.
    return lines.joinIntoString ("\n");
}

// Wraps a body in the root of a view called TestView, which is why expected paths begin with it:
// an element with the id x::genre:Label in the body is found at TestView/x. Use it for one
// document per lint call at most, since two would define TestView twice and add a finding of their
// own.
juce::String view (const juce::String& body)
{
    // The body is pasted in as it is, without XML escaping, so a case can put broken or unusual
    // content into the view.
    return R"(<svg id="TestView::class:Generic" width="100" height="100">)" + body + "</svg>";
}

// One row of a table: documents that hold a single fault, and what the one finding must say.
// DocumentLint and WiringLint tests share it.
struct RuleCase
{
    // Text for the failure message only; it is not compared with anything the lint reports.
    const char* rule;
    // Documents linted together in one call. Several are needed when the fault lies between them
    // or when the view uses a genre that another document must define.
    std::vector<Document> documents;
    // The full path the finding must have, without a leading slash, such as TestView/x. In the
    // table of document rules an empty path leaves it unchecked; the wiring table always compares
    // it.
    const char* expectedPath;
    // A part of the message, not the whole, so the lint's wording around it may change without
    // breaking the case.
    const char* expectedMessage;
};

// An icon collection with the icon genre TestGl (one icon, "0"), and an icon button genre showing its icons.
const Document iconCollection { "Icons_svg", R"(<svg id="Icons" width="1" height="1"><g id="TestGl::class:DynamicIcon"><g id="0"><rect width="1" height="1"/></g></g></svg>)" };
// Must be linted together with iconCollection, which defines TestGl. An instance of TestIB with
// icon:7 is then followed from TestIB to its dynamicIcon layer, from there to TestGl, and to that
// genre's layers; the one layer there is "0", so "7" is reported.
const Document iconButton { "B_svg", R"(<svg id="TestIB::class:IconButton" width="1" height="1"><g id="normal"><rect width="1" height="1"/></g><g id="dynamicIcon::genre:TestGl"><rect width="1" height="1"/></g></svg>)" };

/** The layers of a well-formed combo-box genre: the two buttons, the arrow and the eight frame drawings. */
juce::String comboBoxLayers()
{
    // Several cases break this genre by replacing a piece of the text, such as
    // "listItem::toggle:true" or "normalArrow". Keep these spellings in step with the cases: a
    // replacement that matches nothing leaves the genre well formed, and the case then fails
    // because it gets no finding.
    juce::String layers = R"(<g id="listItem::toggle:true"><g id="normal"><rect width="10" height="4"/></g></g>)"
                          R"(<g id="selectedItem::toggle:true"><g id="normal"><rect width="10" height="4"/><path id="normalArrow" d="M1 1 L2 1 Z"/></g></g>)";
    // The left border has to stay first. The case that moves the selected item away from the root
    // opens a group before "selectedItem" and closes it right before "leftBorder", so that layers
    // placed between the two would move into the group as well and add findings.
    for (const auto* frame : { "leftBorder", "rightBorder", "topBorder", "bottomBorder", "topLeftCorner", "topRightCorner",
                               "bottomLeftCorner", "bottomRightCorner" })
        layers << "<g id=\"" << frame << "\"><rect width=\"1\" height=\"1\"/></g>";
    return layers;
}

// Makes a document with one genre, TestCB, from the given layers. Properties go straight behind
// the class in the id, so they must bring their own leading colons: "::hAlign:center" gives the id
// TestCB::class:ComboBox::hAlign:center.
Document comboBoxGenre (const juce::String& layers, const juce::String& properties = {})
{
    // The raw string that follows the properties starts with the quote that closes the id.
    return { "CB_svg", R"(<svg id="TestCB::class:ComboBox)" + properties + R"(" width="10" height="4">)" + layers + "</svg>" };
}

/** A rich text view instance with the named text layers. */
juce::String htmlInstance (const juce::String& id, std::initializer_list<const char*> layers)
{
    // The id is the complete one with genre and properties, such as h::genre:Html::value:Hello.
    // The rectangle without fill gives the instance its area of 40 by 20 and draws nothing.
    juce::String xml = "<g id=\"" + id + "\"><rect width=\"40\" height=\"20\" fill=\"none\"/>";
    // Each named layer is a group holding a real text with a registered font family, so leaving a
    // name out of the list is the one fault. Without "h3" the lint must report that layer and stay
    // silent about "text", "h1", "h2" and "h4".
    for (const auto* layer : layers)
        xml << "<g id=\"" << layer << R"("><text x="1" y="10" font-family="ProximaNova-Regular" font-size="10">T</text></g>)";
    return xml + "</g>";
}

// Each row breaks one rule, and the loop below demands one finding for it. This also catches a
// rule that reports the same fault twice, or two rules that both object to it. A new rule needs a
// row here whose document passes the other rules.
TEST (DocumentLint, ReportsEachRuleOnce)
{
    const RuleCase cases[] = {
        { "genre defined twice",
          { { "A_svg", R"(<svg id="TestTwice::class:Generic" width="1" height="1"/>)" },
            { "B_svg", R"(<svg id="TestTwice::class:Generic" width="1" height="1"/>)" } },
          "TestTwice", "is defined twice (also in A_svg)" },
        { "genre named like a built-in keyword",
          { { "A_svg", R"(<svg id="Label::class:Generic" width="1" height="1"/>)" } },
          "Label", "replaces the built-in genre" },
        { "genre that nothing defines",
          { { "A_svg", view (R"(<g id="x::genre:TestNowhere"><rect width="1" height="1"/></g>)") } },
          "TestView/x", "genre:TestNowhere names a genre that no document defines" },
        { "unregistered class keyword",
          { { "A_svg", R"(<svg id="Icons" width="1" height="1"><g id="TestX::class:NoSuchClass"><rect width="1" height="1"/></g></svg>)" } },
          "Icons/TestX", "class:NoSuchClass is not a registered class keyword" },
        { "key that no class reads",
          { { "A_svg", view (R"(<g id="x::genre:ImageView::colr:1"><rect width="1" height="1"/></g>)") } },
          "TestView/x", "the key \"colr\" is read by no class" },
        { "reserved key",
          { { "A_svg", view (R"(<g id="x::genre:ImageView::absoluteURL:_x2F_a"><rect width="1" height="1"/></g>)") } },
          "TestView/x", "absoluteURL is written by the control tree" },
        { "repeated sibling ids",
          { { "A_svg", view (R"(<g id="a::genre:ImageView"><rect width="1" height="1"/></g><g id="a::genre:ImageView::value:2"><rect width="1" height="1"/></g>)") } },
          "TestView", "the id a is repeated among the children" },
        { "token with an empty key",
          { { "A_svg", view (R"(<g id="x::genre:ImageView:::v"><rect width="1" height="1"/></g>)") } },
          "TestView/x", "the token \":v\" has an empty key" },
        { "escape that decodes to nothing",
          { { "A_svg", view (R"(<g id="x::genre:ImageView::value:a_x00_b"><rect width="1" height="1"/></g>)") } },
          "TestView/x", "an escape decodes to nothing" },
        { "escape that decodes to a surrogate",
          { { "A_svg", view (R"(<g id="x_xD800_::genre:ImageView"><rect width="1" height="1"/></g>)") } },
          "", "half of a UTF-16 surrogate pair" },
        { "font family that is not registered",
          { { "A_svg", view (R"(<text id="t" font-family="Arial" font-size="10">A</text>)") } },
          "TestView/t", "the font family \"Arial\" is not registered" },
        { "text without a font family",
          { { "A_svg", view (R"(<text id="t" font-size="10">A</text>)") } },
          "TestView/t", "the text names no font family" },
        { "bold text",
          { { "A_svg", view (R"(<text id="t" style="font-family: ProximaNova-Regular; font-weight: bold">A</text>)") } },
          "TestView/t", "bold text needs a bold face" },
        { "a style rule with an unregistered family",
          { { "A_svg", view (R"(<style id="s">.title { font-family: 'Comic Sans'; }</style>)") } },
          "TestView/s", "names the font family \"Comic Sans\", which is not registered" },
        { "group genre of a class that cuts layers",
          { { "A_svg", R"(<svg id="Buttons" width="1" height="1"><g id="TestBlue::class:Button"><rect id="normal" width="1" height="1"/></g></svg>)" } },
          "TestBlue", "the group genre TestBlue of class Button draws nothing" },
        { "text that is not XML", { { "A_svg", "<svg id=\"unterminated" } }, "", "not XML" },
        { "comment never closed",
          { { "A_svg", "<svg id=\"TestOpen::class:Generic\" width=\"1\" height=\"1\"><rect width=\"1\" height=\"1\"/></svg>\n<!-- later" } },
          "", "not XML: a comment that is never closed (line 2)" },
        { "document cut short",
          { { "A_svg", R"(<svg id="TestCut::class:Generic" width="1" height="1")" } },
          "", "not XML: a tag that is never closed (line 1)" },
        { "root that is not svg", { { "A_svg", "<html/>" } }, "", "the root is <html>, not <svg>" },
        { "label without a text layer",
          { { "A_svg", view (R"(<g id="x::genre:Label"><rect width="1" height="1" fill="none"/></g>)") } },
          "TestView/x", "the label has no \"text\" layer holding a <text>" },
        { "label whose text layer holds no text",
          { { "A_svg", view (R"(<g id="x::genre:Label"><g id="text"><rect width="1" height="1" fill="none"/></g></g>)") } },
          "TestView/x", "the label has no \"text\" layer holding a <text>" },
        { "instance inside an instance",
          { { "A_svg", view (R"(<g id="x::genre:ImageView"><g id="y::genre:ImageView"><rect width="1" height="1"/></g></g>)") } },
          "TestView/x/y", "an instance element inside another instance element" },
        { "version label below the root",
          { { "A_svg", view (R"(<g id="box"><g id="versionLabel::genre:ImageView"><rect width="1" height="1"/></g></g>)") } },
          "TestView/box/versionLabel", "the versionLabel must be a direct child of the view's root" },
        { "front name that is no layer",
          { { "A_svg", R"(<svg id="TestFront::class:Generic::front:cover" width="1" height="1"><rect width="1" height="1"/></svg>)" } },
          "TestFront", "front names \"cover\", which is no layer" },
        { "ignored name that is no layer",
          { { "A_svg", R"(<svg id="TestIgnore::class:Generic::ignore:gone" width="1" height="1"><g id="kept"><rect width="1" height="1"/></g></svg>)" } },
          "TestIgnore", "ignore names \"gone\", which is no layer" },
        { "button without normal",
          { { "A_svg", R"(<svg id="TestB::class:Button" width="1" height="1"><rect width="1" height="1"/></svg>)" } },
          "", "has no \"normal\" layer" },
        { "label layer that is no Label",
          { { "A_svg", R"(<svg id="TestB::class:Button" width="1" height="1"><g id="normal"><rect width="1" height="1"/></g><g id="label"><rect width="1" height="1"/></g></svg>)" } },
          "", "\"label\" layer that is no Label" },
        { "twoLabels without a secondary label",
          { { "A_svg", R"(<svg id="TestB::class:Button::twoLabels:true" width="1" height="1"><g id="normal"><rect width="1" height="1"/></g></svg>)" } },
          "", "twoLabels without" },
        { "hasHighlight without a layer",
          { { "A_svg", R"(<svg id="TestB::class:Button::hasHighlight:true" width="1" height="1"><g id="normal"><rect width="1" height="1"/></g></svg>)" } },
          "", "hasHighlight without" },
        { "hit naming no layer",
          { { "A_svg", R"(<svg id="TestB::class:Button::hit:zone" width="1" height="1"><g id="normal"><rect width="1" height="1"/></g></svg>)" } },
          "", "hit layer \"zone\"" },
        { "button scaling centre",
          { { "A_svg", R"(<svg id="TestB::class:Button::scaling:centre" width="1" height="1"><g id="normal"><rect width="1" height="1"/></g></svg>)" } },
          "", "scaling \"centre\"" },
        { "page switcher direction left",
          { { "A_svg", R"(<svg id="TestB::class:Button::pageSwitcher:left:pages" width="1" height="1"><g id="normal"><rect width="1" height="1"/></g></svg>)" } },
          "", "pageSwitcher direction" },
        { "value in a genre id",
          { { "A_svg", R"(<svg id="TestB::class:Button::value:true" width="1" height="1"><g id="normal"><rect width="1" height="1"/></g></svg>)" } },
          "", "sets value in its genre id" },
        { "chooser default in a genre id",
          { { "A_svg", R"(<svg id="TestB::class:FileChooserButton::selectDirectories:true" width="1" height="1"><g id="normal"><rect width="1" height="1"/></g></svg>)" } },
          "", "sets selectDirectories in its genre id" },
        { "slider genre as a group",
          { { "A_svg", R"(<svg id="Layer_1" width="1" height="1"><g id="TestS::class:PathSlider"><rect width="1" height="1"/></g></svg>)" } },
          "TestS", "of class PathSlider draws nothing" },
        { "path slider without a thumb",
          { { "A_svg", R"(<svg id="TestS::class:PathSlider" width="10" height="10"><g id="track"><rect id="background" width="10" height="10"/><path id="path" d="M0 5 L10 5"/></g></svg>)" } },
          "TestS", "has no \"thumb\" layer" },
        { "path slider with a closed track",
          { { "A_svg", R"(<svg id="TestS::class:PathSlider" width="10" height="10"><g id="track"><rect id="background" width="10" height="10"/><path id="path" d="M0 5 L10 5 L10 8 Z"/></g><circle id="thumb" cx="1" cy="5" r="1"/></svg>)" } },
          "TestS", "not one open sub-path" },
        { "dial without a masked track",
          { { "A_svg", R"(<svg id="TestD::class:RotaryDial" width="10" height="10"><g id="track"><rect id="background" width="10" height="10"/></g><rect id="anchor" x="4" y="4" width="2" height="2"/><circle id="thumb" cx="5" cy="9" r="1"/></svg>)" } },
          "TestD", "has no \"maskedTrack\" layer" },
        { "dial with an unknown style",
          { { "A_svg", R"(<svg id="TestD::class:RotaryDial::style:round" width="10" height="10"><g id="track"><rect id="background" width="10" height="10"/></g><circle id="maskedTrack" cx="5" cy="5" r="4"/><rect id="anchor" x="4" y="4" width="2" height="2"/><circle id="thumb" cx="5" cy="9" r="1"/></svg>)" } },
          "TestD", "style \"round\"" },
        { "popup without a label",
          { { "A_svg", R"(<svg id="TestD::class:RotaryDial" width="10" height="10"><g id="track"><rect id="background" width="10" height="10"/></g><circle id="maskedTrack" cx="5" cy="5" r="4"/><rect id="anchor" x="4" y="4" width="2" height="2"/><circle id="thumb" cx="5" cy="9" r="1"/><g id="valuePopup"><g id="normal"><rect width="5" height="5"/></g></g></svg>)" } },
          "TestD", "without a Label instance \"label\"" },
        { "LED indices with a gap",
          { { "L_svg", R"(<svg id="Leds" width="1" height="1"><g id="TestL::class:DynamicIcon"><g id="on"><rect width="1" height="1"/></g><g id="off"><rect width="1" height="1"/></g><g id="active"><rect width="1" height="1"/></g></g></svg>)" },
            { "A_svg", R"(<svg id="TestR::class:LedSlider" width="10" height="10"><g id="led0::genre:TestL::index:0"><rect width="1" height="1"/></g><g id="led2::genre:TestL::index:2"><rect x="2" width="1" height="1"/></g></svg>)" } },
          "TestR", "LED indices other than 0 to 1" },
        { "LED genre without its highlight",
          { { "L_svg", R"(<svg id="Leds" width="1" height="1"><g id="TestL::class:DynamicIcon"><g id="on"><rect width="1" height="1"/></g><g id="off"><rect width="1" height="1"/></g></g></svg>)" },
            { "A_svg", R"(<svg id="TestR::class:LedSlider" width="10" height="10"><g id="led0::genre:TestL::index:0"><rect width="1" height="1"/></g></svg>)" } },
          "TestR", "has no \"active\" layer" },
        { "gradient LED whose led is a group",
          { { "A_svg", R"(<svg id="TestG::class:GradientLed" width="10" height="10"><g id="led"><path d="M0 0 H10 V10 Z"/></g></svg>)" } },
          "TestG", "directly under the root" },
        { "gradient LED colour table with a text key",
          { { "A_svg", R"(<svg id="TestG::class:GradientLed::colourArray:red:low" width="10" height="10"><path id="led" d="M0 0 H10 V10 Z"/></svg>)" } },
          "TestG", "colourArray" },
        { "dynamic icon genre with properties",
          { { "A_svg", R"(<svg id="Layer_1" width="1" height="1"><g id="TestI::class:DynamicIcon::icon:1"><rect width="1" height="1"/></g></svg>)" } },
          "", "has properties in its id" },
        { "dynamicIcon layer that is no DynamicIcon",
          { { "A_svg", R"(<svg id="TestIB::class:IconButton" width="1" height="1"><g id="normal"><rect width="1" height="1"/></g><g id="dynamicIcon::genre:ImageView"><rect width="1" height="1"/></g></svg>)" } },
          "TestIB", "has a \"dynamicIcon\" layer of the genre ImageView, which is no DynamicIcon genre" },
        { "instance icon naming no layer of its icon genre",
          { iconCollection, iconButton, { "C_svg", view (R"(<g id="b::genre:TestIB::icon:7"><rect width="1" height="1"/></g>)") } },
          "TestView/b", "icon names \"7\", which is no layer of the icon genre TestGl" },
        { "dynamic icon instance naming no layer",
          { iconCollection, { "C_svg", view (R"(<g id="i::genre:TestGl::icon:star"><rect width="1" height="1"/></g>)") } },
          "TestView/i", "icon names \"star\", which is no layer of the icon genre TestGl" },
        { "cells group not directly under the root",
          { { "A_svg", R"(<svg id="TestF::class:FlexBox" width="1" height="1"><g id="box"><g id="cells"><rect width="1" height="1"/></g></g></svg>)" } },
          "TestF/box/cells", "is not directly under the root" },
        { "cellData naming no resource",
          { { "A_svg", view (R"(<g id="x::genre:FlexBox::cellData:TestNoSuch.json"><rect width="1" height="1"/></g>)") } },
          "TestView/x", "cellData names \"TestNoSuch.json\", which is no resource" },
        { "cellData that is not JSON",
          { { "A_svg", view (R"(<g id="x::genre:FlexBox::cellData:TestGrip.svg"><rect width="1" height="1"/></g>)") } },
          "TestView/x", "the cell data TestGrip.svg is not JSON" },
        { "list rows given as cells",
          { { "A_svg", view (R"(<g id="x::genre:ListBox::cellData:TestRows.json"><rect width="1" height="1"/></g>)") } },
          "TestView/x", "nor an object with a \"rows\" array" },
        { "cell data naming undefined genres",
          { { "A_svg", view (R"(<g id="x::genre:FlexBox::cellData:TestCellData.json"><rect width="1" height="1"/></g>)") } },
          "TestView/x", "the cell data names the genre TestSwatch, which is not defined" },
        { "a key the cached box ignores, in an instance",
          { { "A_svg", view (R"(<g id="x::genre:CachedFlexBox::reversed:true"><rect width="1" height="1"/></g>)") } },
          "TestView/x", "the cached flex box ignores reversed" },
        { "a key the cached box ignores, in a genre",
          { { "A_svg", R"(<svg id="TestC::class:CachedFlexBox::alignFlexEnd:true" width="1" height="1"><rect width="1" height="1" fill="none"/></svg>)" } },
          "TestC", "the cached flex box ignores alignFlexEnd" },
        { "a list box told to be horizontal",
          { { "A_svg", view (R"(<g id="x::genre:ListBox::horizontal:true"><rect width="1" height="1"/></g>)") } },
          "TestView/x", "it ignores horizontal" },
        { "a page switcher with an underlay",
          { { "A_svg", view (R"(<g id="x::genre:PageSwitcher::showUnderlay:true"><rect width="1" height="1"/></g>)") } },
          "TestView/x", "it ignores showUnderlay" },
        { "a combo-box genre that is a group",
          { { "A_svg", R"(<svg id="Lists" width="1" height="1"><g id="TestCB::class:ComboBox">)" + comboBoxLayers() + "</g></svg>" } },
          "TestCB", "the group genre TestCB of class ComboBox draws nothing" },
        { "a combo-box genre without an item button",
          { comboBoxGenre (comboBoxLayers().replace ("listItem::toggle:true", "item::toggle:true")) },
          "TestCB", "has no \"listItem\" layer among the children of its root" },
        { "a combo-box genre whose selected item is no child of the root",
          { comboBoxGenre (comboBoxLayers()
                               .replace ("<g id=\"selectedItem", "<g id=\"wrap\"><g id=\"selectedItem")
                               .replace ("<g id=\"leftBorder\"", "</g><g id=\"leftBorder\"")) },
          "TestCB", "has no \"selectedItem\" layer among the children of its root" },
        { "a combo-box genre whose item id holds no button properties",
          { comboBoxGenre (comboBoxLayers().replace ("listItem::toggle:true", "listItem")) },
          "TestCB", "has a \"listItem\" layer whose id holds no button properties" },
        { "a combo-box genre without a frame layer",
          { comboBoxGenre (comboBoxLayers().replace ("bottomRightCorner", "cornerBR")) },
          "TestCB", "has no \"bottomRightCorner\" layer" },
        { "a combo-box genre without the closed arrow",
          { comboBoxGenre (comboBoxLayers().replace ("normalArrow", "arrow")) },
          "TestCB", "has no \"normalArrow\" inside its \"selectedItem\" layer" },
        { "a combo-box genre with an alignment word it does not know",
          { comboBoxGenre (comboBoxLayers(), "::hAlign:center") },
          "TestCB", "hAlign is \"center\": the combo box places its list only for left, centre, right" },
        { "a combo-box instance with an alignment word it does not know",
          { comboBoxGenre (comboBoxLayers()), { "C_svg", view (R"(<g id="c::genre:TestCB::vAlign:above"><rect width="1" height="1"/></g>)") } },
          "TestView/c", "vAlign is \"above\": the combo box places its list only for top, middle, bottom" },
        { "a rich text view without a heading layer",
          { { "A_svg", view (htmlInstance ("h::genre:Html", { "text", "h1", "h2", "h4" })) } },
          "TestView/h", "has no \"h3\" layer holding a <text>" },
        { "a rich text view without its body text",
          { { "A_svg", view (htmlInstance ("h::genre:Html", { "h1", "h2", "h3", "h4" })) } },
          "TestView/h", "has no \"text\" layer holding a <text>: its body text would be transparent" },
        { "a rich text view with a value in its id",
          { { "A_svg", view (htmlInstance ("h::genre:Html::value:Hello", { "text", "h1", "h2", "h3", "h4" })) } },
          "TestView/h", "has a value in its id" },
        { "an image naming no resource",
          { { "A_svg", view (R"(<g id="x::genre:ImageView::imageFileName:TestNoSuch.png"><rect width="1" height="1"/></g>)") } },
          "TestView/x", "imageFileName names \"TestNoSuch.png\", which is no resource" },
        { "an image naming a file of the machine",
          { { "A_svg", view (R"(<g id="x::genre:ImageView::imageFileName:_x2F_tmp_x2F_a.png"><rect width="1" height="1"/></g>)") } },
          "TestView/x", "imageFileName names the file \"/tmp/a.png\"" },
        { "a page switcher's buttons of no Button genre",
          { { "A_svg", view (R"(<g id="x::genre:PageSwitcher::buttonGenre:ImageView"><rect width="1" height="1"/></g>)") } },
          "TestView/x", "the buttonGenre \"ImageView\" is no Button genre" },
        { "a swapping area's source naming no genre",
          { { "A_svg", view (R"(<g id="x::genre:DynamicGenre::source:TestNowhere"><rect width="1" height="1"/></g>)") } },
          "TestView/x", "the source \"TestNowhere\" names no genre" },
        { "a swapping area's scaling word",
          { { "A_svg", view (R"(<g id="x::genre:DynamicGenre::scaling:fitted"><rect width="1" height="1"/></g>)") } },
          "TestView/x", "the scaling \"fitted\" is none of fill, centre, raw and stretched" },
        { "a drop colour that is no eight hexadecimal digits",
          { { "A_svg", view (R"(<g id="x::genre:DragAndDropFlexBox::dropColour:green"><rect width="1" height="1"/></g>)") } },
          "TestView/x", "the dropColour \"green\" is not eight hexadecimal digits" },
        { "an arranger's buttons of no Button genre",
          { { "B_svg", R"(<svg id="TestSw::class:Button" width="1" height="1"><g id="normal"><rect width="1" height="1"/></g></svg>)" },
            { "A_svg", view (R"(<g id="x::genre:AutoArrangerLayout::buttonGenre:Label::switchGenre:TestSw"><rect width="1" height="1"/></g>)") } },
          "TestView/x", "buttonGenre \"Label\" is no Button genre, so the auto-arranger shows no instrument buttons" },
        { "an arranger's switch naming no genre",
          { { "B_svg", R"(<svg id="TestSw::class:Button" width="1" height="1"><g id="normal"><rect width="1" height="1"/></g></svg>)" },
            { "A_svg", view (R"(<g id="x::genre:AutoArrangerLayout::buttonGenre:TestSw::switchGenre:TestNone"><rect width="1" height="1"/></g>)") } },
          "TestView/x", "switchGenre \"TestNone\" names no genre" },
        { "an arranger whose default button genre is not there",
          { { "B_svg", R"(<svg id="MixerChannelToggle::class:Button" width="1" height="1"><g id="normal"><rect width="1" height="1"/></g></svg>)" },
            { "A_svg", view (R"(<g id="x::genre:AutoArrangerLayout::instruments:a:b"><rect width="1" height="1"/></g>)") } },
          "TestView/x", "buttonGenre (by default) \"MorvaRandomiseButton\" names no genre" },
        { "an arranger genre whose switch is no button",
          { { "B_svg", R"(<svg id="TestSw::class:Button" width="1" height="1"><g id="normal"><rect width="1" height="1"/></g></svg>)" },
            { "A_svg", R"(<svg id="TestArr::class:AutoArrangerLayout::buttonGenre:TestSw::switchGenre:TestView" width="1" height="1"><rect width="1" height="1" fill="none"/></svg>)" },
            { "C_svg", view ("") } },
          "TestArr", "switchGenre \"TestView\" is no Button genre" },
    };

    // The rows share nothing: each gets its own lint call, so they can be reordered or removed
    // freely.
    for (const auto& c : cases)
    {
        const auto findings = lint (c.documents);
        // An assertion, not an expectation, because the lines below read the first finding, which
        // must exist. It also leaves the test function, so after a wrong count the rows further
        // down are not run; look at them again once the row named here is mended.
        ASSERT_EQ (findings.size(), 1u) << c.rule << ":\n" << describe (findings);
        // A mismatch here is recorded and the loop goes on, so one run can show several wrong
        // messages.
        EXPECT_TRUE (findings[0].message.contains (c.expectedMessage)) << c.rule << ": " << findings[0].toString();
        // Rows with an empty path are about the message alone; the path the lint gives them is
        // then left open.
        if (juce::String (c.expectedPath).isNotEmpty())
        {
            EXPECT_EQ (findings[0].path, c.expectedPath) << c.rule;
        }
    }
}

/** A view whose controls are of the genre TestBox (a test control), with the body's instances. */
std::vector<Document> wiredView (const juce::String& body)
{
    // The control genre lies in a document of its own, and the faults lie in the view. That lets
    // the wiring test check that a finding names the document with the faulty instance,
    // TestWired_svg, and not the one that defines the genre.
    return { { "TestBox_svg", R"(<svg id="TestBox::class:TestControl" width="10" height="10"><rect width="10" height="10" fill="#fff"/></svg>)" },
             { "TestWired_svg", view (body) } };
}

// One element with an area of 10 by 10 that draws nothing. The id carries the wiring: box
// ("b::genre:TestBox::listen:../a:value:copy") makes a control b that binds to its sibling a.
juce::String box (const juce::String& id)
{
    return R"(<g id=")" + id + R"("><rect width="10" height="10" fill="none"/></g>)";
}

// Covers the properties that connect controls, listen and fwd, and the paths they point to.
// Relative targets start from the control itself: ../nobody on the control /TestView/a becomes
// /TestView/nobody, the form the message shows.
TEST (WiringLint, ReportsEachFaultOnce)
{
    // A listen value is read in groups of three: target, source property, own property. In
    // ../a:value:copy:!:enable:!:../nobody:value:copy the nine parts make three groups, so the
    // unknown target is in group 3. The "!" is accepted as target of group 2 but not of group 1,
    // where no earlier target exists. A fourth part after a group can name a script. In the last
    // row the plain group adds nothing to the registered path, so both controls end up at
    // /TestView/a.
    const RuleCase cases[] = {
        { "a property name that is no identifier",
          wiredView (box ("a::genre:TestBox") + box ("b::genre:TestBox::listen:../a:two_words:copy")), "TestView/b",
          "binds \"two words\" to \"copy\", which are not both identifiers" },
        { "a first group without a target",
          wiredView (box ("a::genre:TestBox") + box ("b::genre:TestBox::listen:!:value:copy")), "TestView/b",
          "the listen group 1 has no target" },
        { "a binding target that is not registered",
          wiredView (box ("a::genre:TestBox::listen:../a:value:copy:!:enable:!:../nobody:value:copy")), "TestView/a",
          "the listen group 3 binds to /TestView/nobody, which is no registered path" },
        { "a binding script that is not a resource",
          wiredView (box ("a::genre:TestBox::listen:../a:value:copy:TestMissing.js")), "TestView/a",
          "names the script TestMissing.js, which is not a resource" },
        { "a forward target that is not registered",
          wiredView (box ("a::genre:TestBox::fwd:../nobody:closed:true")), "TestView/a",
          "fwd targets /TestView/nobody, which is no registered path" },
        { "two controls on one path that are no siblings in the document",
          wiredView (box ("a::genre:TestBox") + "<g id=\"group\">" + box ("a::genre:TestBox") + "</g>"), "TestView/a",
          "the path /TestView/a is registered by more than one control" },
    };

    // Same procedure as for the document rules, but path and resource are compared for every row.
    for (const auto& c : cases)
    {
        const auto findings = lint (c.documents);
        // Stops the test on a wrong count, since the first finding is read next.
        ASSERT_EQ (findings.size(), 1u) << c.rule << ":\n" << describe (findings);
        EXPECT_TRUE (findings[0].message.contains (c.expectedMessage)) << c.rule << ": " << findings[0].toString();
        EXPECT_EQ (findings[0].path, c.expectedPath) << c.rule;
        // The wired view is the second document of the list, so this fails if a finding is
        // attributed to the genre's document.
        EXPECT_EQ (findings[0].resource, "TestWired_svg") << c.rule;
    }
}

// The counterpart of the faults above: wiring that looks similar but has to pass. If a wiring rule
// becomes stricter, this test shows what it must still accept.
TEST (WiringLint, WellWiredViewsHaveNoFindings)
{
    // Several entries sit close to a fault. "toTree" forwards to the word tree, which is no path.
    // "pages" listens to ../tabs, although no element has that id; the radio of "tab0" names it.
    // "short" forwards to ../nobody with two parts and passes, while the same target with a third
    // part is a fault in the test above. "absolute" combines a full path, two groups with "!" and
    // a script at the end.
    const auto findings = lint ({
        { "TestBox_svg", R"(<svg id="TestBox::class:TestControl" width="10" height="10"><rect width="10" height="10" fill="#fff"/></svg>)" },
        // A part of the view below, not a view itself: its binding names a sibling it only has in the view.
        { "TestPart_svg", R"(<svg id="TestPart::class:Generic::listen:../target:value:copy" width="10" height="10">)"
                          + box ("inner::genre:TestBox::listen:..:value:copy") + "</svg>" },
        { "TestWired_svg", view (box ("target::genre:TestBox") + box ("part::genre:TestPart")
                                 + box ("toTree::genre:TestBox::fwd:tree:closed:!::cmd:go::cmdURL:../nowhere")
                                 + box ("toSibling::genre:TestBox::fwd:../target:closed:true")
                                 + box ("absolute::genre:TestBox::listen:/TestView/target:value:!:!:enable:!:TestIsOne.js")
                                 + box ("pages::genre:TestBox::listen:../tabs:selectedURL:page")
                                 + box ("tab0::genre:TestBox::radio:../tabs")
                                 + box ("short::genre:TestBox::fwd:../nobody:closed")) },
    });
    // On failure the text lists the findings, which name the element to look at.
    EXPECT_TRUE (findings.empty()) << describe (findings);
}

// Checks for false alarms: the document uses many features whose faulty forms have rows in the
// table of rules, here written correctly.
TEST (DocumentLint, ACleanDocumentHasNoFindings)
{
    // Each text gets its font family by a different route: its own attribute, a style rule reached
    // through class="title", or the group around it. The inner tspan relies on the text that holds
    // it. The versionLabel is a direct child of the root, and the combo box uses alignment words
    // from the accepted lists, right and top in the instance, centre and middle in the genre. The
    // script is a small function in the form the engine runs.
    const auto findings = lint ({
        { "TestA_svg", R"(<svg id="TestSwatchy::class:TestControl::colour:argb_x23_FF00FF00" width="10" height="10"><rect width="10" height="10" fill="#fff"/></svg>)" },
        { "TestB_svg", view (R"(
            <style>.title { font-family: ProximaNova-Regular; }</style>
            <g id="swatch::genre:TestSwatchy::visible:false"><rect width="1" height="1" fill="none"/></g>
            <g id="label::genre:Label::vAlign:middle::textColour:argb_x23_FF000000"><g id="text"><rect width="40" height="12" fill="none"/><text x="1" y="10" font-family="ProximaNova-Regular" font-size="10">L</text></g></g>
            <g id="versionLabel::genre:Label"><g id="text"><rect y="20" width="40" height="12" fill="none"/><text x="1" y="30" font-family="ProximaNova-Regular" font-size="10">V</text></g></g>
            <text id="byClass" class="title" font-size="10">A<tspan id="part">B</tspan></text>
            <g font-family="OxygenMono-Regular"><text id="inherited" font-size="10">C</text></g>
            <g id="Dot::class:DynamicIcon"><circle r="1"/></g>)"
                              + htmlInstance ("notes::genre:Html::hAlign:centre", { "text", "h1", "h2", "h3", "h4" })
                              + R"(<g id="picture::genre:ImageView::imageFileName:TestImage.png::mipmap:true"><rect width="1" height="1"/></g>)"
                              + R"(<g id="sort::genre:TestCB::hAlign:right::vAlign:top"><rect width="1" height="1"/></g>)") },
        comboBoxGenre (comboBoxLayers(), "::hAlign:centre::vAlign:middle"),
    }, { { "TestOk_js", "function property (input) { return input == 1 ? true : false; }" } });
    EXPECT_TRUE (findings.empty()) << describe (findings);
}

// Script findings are about running the script, not about its style, so the lint needs the
// JavaScript engine for this test.
TEST (DocumentLint, ScriptsMustRunInTheEngine)
{
    // No documents are given, so the one finding can come from the script alone. Its body declares
    // a variable with let, which the engine is expected to refuse.
    const auto findings = lint ({}, { { "TestBroken_js", "function property (input) { let x = 1; }" } });
    ASSERT_EQ (findings.size(), 1u) << describe (findings);
    EXPECT_EQ (findings[0].resource, "TestBroken_js");
    // Compares the beginning only, so the detail that follows in the message is left open.
    EXPECT_TRUE (findings[0].message.startsWith ("the script does not run"));
}

// Calls the markup check directly with a string. It returns plain messages without resource or
// path, so this test has a table type of its own.
TEST (MarkupLint, ReportsWhatTheRichTextViewWouldGetWrong)
{
    // Local to the test, because the rows hold one markup text where the other tables hold
    // documents.
    struct Case
    {
        const char* name;
        // A string object and not a literal, since the deeply nested row is put together at run
        // time.
        juce::String markup;
        const char* expected; // a part of the one message; empty for good markup
    };
    // Neighbouring rows mark where the limits are. An unclosed p or br passes, an unclosed b does
    // not parse. Upper-case P and BR pass, upper-case B is not recognised. The numeric &#160; and
    // &amp; pass, the named &nbsp; does not. The nested row opens 300 b tags and closes all 300,
    // so it is well formed and fails for its depth alone, 300 being more than 256.
    const Case cases[] = {
        { "good markup", R"(<html><body><p>One&#160;&amp; <b>two</b><br>three <a href="https://example.org">link</a></body></html>)", "" },
        { "upper-case P and BR", "<html><body><P>One<BR/>two</body></html>", "" },
        { "not well-formed", "<html><body><p>One <b>two</body></html>", "the markup does not parse" },
        { "a stray <", "<html><body><p>1 < 2</body></html>", "the markup does not parse" },
        { "nested too deep", juce::String ("<b>").repeatedString ("<b>", 300) + "x" + juce::String ("</b>").repeatedString ("</b>", 300),
          "nested deeper than 256" },
        { "entities declared", R"(<!DOCTYPE x [<!ENTITY a "b">]><html><body><p>&a;</body></html>)", "a DOCTYPE declares entities" },
        { "a named entity", "<html><body><p>One&nbsp;two</body></html>", "the entity &nbsp; shows as its name" },
        { "an upper-case tag", "<html><body><p>One <B>two</B></body></html>", "the tag <B> is not recognised" },
        { "a link to a file", R"(<html><body><p>See <a href="file:///etc/passwd">this</a></body></html>)", "1 link(s) without an http or https href" },
        { "a link without an address", "<html><body><p>See <a>this</a></body></html>", "1 link(s) without an http or https href" },
    };
    for (const auto& c : cases)
    {
        // Good markup gives an empty array; a faulty row gives one message for its fault.
        const auto messages = lintMarkup (c.markup);
        // An empty expectation marks good markup. It has to be handled apart, because every text
        // contains the empty string and the comparison at the end would prove nothing.
        if (juce::String (c.expected).isEmpty())
        {
            EXPECT_TRUE (messages.isEmpty()) << c.name << ": " << messages.joinIntoString ("\n");
            // Good rows are finished here; the check for exactly one message below would fail for
            // them.
            continue;
        }
        // Leaves the test at the first wrong count, printing all messages of that row, so a second
        // message for the same fault is visible.
        ASSERT_EQ (messages.size(), 1) << c.name << ": " << messages.joinIntoString ("\n");
        EXPECT_TRUE (messages[0].contains (c.expected)) << c.name << ": " << messages[0];
    }
}

// Runs the lint as the program does, over the resources linked into this binary. It needs the
// source folders at run time as well, since the number of documents is compared with the files
// there.
TEST (DocumentLint, TheTestsIndexPassesAndTheDumpListsItsGenres)
{
    // The second argument decides whether the index counts as the application's own. With false,
    // test fixtures are allowed in it.
    const auto result = lintLinkedIndex (registerTestClasses, false);
    // The one finding is the fixture that binding tests need broken.
    ASSERT_EQ (result.findings.size(), 1u) << describe (result.findings);
    // If a new fixture has to be broken on purpose, it adds a finding, and the count of one above
    // has to change with it.
    EXPECT_EQ (result.findings[0].resource, "TestBrokenScript_js");
    EXPECT_TRUE (result.findings[0].message.startsWith ("the script does not run"));
    // Every view document of the application and every fixture, counted from the folders the index is made of.
    int documents = 0;
    // Counts the files directly inside the two folders, without going into subfolders. A missing
    // folder would count as 0 and show up as a difference in the comparison below.
    for (const char* folder : { "resources/svg", "tests/svgviews/fixtures" })
        documents += juce::File (KW_SOURCE_ROOT).getChildFile (folder).getNumberOfChildFiles (juce::File::findFiles, "*.svg");
    // Exact on purpose: a document that is in a folder but not in the index, or the reverse, makes
    // the numbers differ, so no view can drop out of the lint unnoticed.
    EXPECT_EQ (result.documents, documents);
    // A lower bound, so further scripts can be added without touching the test, while an index
    // that lost its scripts would fail.
    EXPECT_GE (result.scripts, 7);
    // At least one piece of markup has to be found and checked, or the markup rules would pass for
    // lack of input.
    EXPECT_GE (result.markups, 1);
    // Fixes the layout of the dump: the resource name at the start of a line, its genres indented
    // by two spaces and their properties by four. TestDot must directly follow the line of its
    // resource, so a genre listed before it would break this match.
    EXPECT_TRUE (result.dump.contains ("TestIcons_svg\n  TestDot: class DynamicIcon\n    class = \"DynamicIcon\"\n"))
        << result.dump;
    // The two leading spaces and the line break pin a whole genre line, so a longer name or class
    // would not match.
    EXPECT_TRUE (result.dump.contains ("  TestWindowView: class Generic\n")) << result.dump;

    // The application's lint refuses fixtures in its index.
    const auto asApplication = lintLinkedIndex (registerTestClasses, true);
    int fixtures = 0;
    // Other findings may appear in this run, so the fixture message is counted and the total is
    // left alone. The text is compared as a whole and has to change together with the lint's
    // wording.
    for (const auto& f : asApplication.findings)
        if (f.message == "a test fixture in the application's resources")
            ++fixtures;
    // A lower bound again: adding fixtures keeps the test valid, while a lint that stopped
    // refusing them would bring the count to 0.
    EXPECT_GE (fixtures, 4);
}
} // namespace
