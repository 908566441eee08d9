/*
 * Tests how a rich text view turns a small subset of HTML into styled text runs, link buttons and
 * painted pixels. A typical test builds a view from SVG text whose layers supply fonts and
 * colours, writes markup to the value property, then reads back the runs, the layout, the
 * addresses or the buttons. Writing that property is what starts a rendering, so alignment,
 * leading and kerning have to be set before it. Expected heights are font heights rather than SVG
 * sizes, so a size of 16 in the artwork appears as 21.31 and a size of 30 as 39.96.
 */
#include <MessagePump.h>
#include <PixelProbe.h>
#include <SvgViewFixture.h>

#include <SvgViews/core/PropertyIds.h>
#include <SvgViews/text/HtmlMarkup.h>
#include <SvgViews/text/SVGHtml.h>

#include <platform/LinuxShell.h>
#include <platform/fakes/FakeShell.h>
#include <platform/fakes/RecordingProcessLauncher.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace Ids = Tandrel::Ids;
using Tandrel::SVGHtml;

namespace
{
/** The body text layer: 16 px orange; the heading layers: h1 30 px white, h2 22 px green. */
const char* const textLayer = R"(<g id="text"><text x="0" y="16" font-family="ProximaNova-Regular" font-size="16" fill="#ff8000">T</text></g>)";
// The h1 text sits one group deeper than the h2 text, so the cases that expect h1's size and
// colour also show that a style is found through a nested group.
const char* const headingLayers =
    R"(<g id="h1"><g><text x="0" y="30" font-family="ProximaNova-Regular" font-size="30" fill="#ffffff">H</text></g></g>)"
    R"(<g id="h2"><text x="0" y="22" font-family="ProximaNova-Regular" font-size="22" fill="#00ff00">H</text></g>)";

const juce::Colour orange (0xffff8000);

struct HtmlTest : kwtest::SvgViewFixture
{
    /** A view of the instance id with the layers, 400 by 300, its links going to the fake shell. */
    SVGHtml& make (const juce::String& instanceId = "view::genre:Html",
                   const juce::String& layers = juce::String (textLayer) + headingLayers, int width = 400)
    {
        // The element id carries the component's name first and then its properties, separated by
        // double colons, so a test configures a view by the id it passes in.
        auto& view = instance<SVGHtml> ("<g id=\"" + instanceId + "\">" + layers + "</g>", "a rich text view");
        view.setShell (shell);
        // The size has to be in place before any markup is shown, because lines are broken at the
        // width of that moment and a later resize keeps them.
        view.setSize (width, 300);
        return view;
    }

    static void set (SVGHtml& view, const juce::Identifier& name, const juce::var& value)
    {
        // A ValueTree does not notify its listeners when the new value equals the old one, so
        // writing the same markup twice renders once. A test that needs another rendering has to
        // change the text.
        view.propertyTree.setProperty (name, value, nullptr);
    }

    static void show (SVGHtml& view, const juce::String& markup) { set (view, Ids::value, markup); }

    /** The rendered text's runs as "text|b|i|u|height|argb" lines, for comparing whole renderings. */
    static juce::StringArray runs (const SVGHtml& view)
    {
        // Bold text "Bold" in the body font gives "Bold|b--|21.31|FFFF8000". Two decimals keep the
        // heights comparable as text, and the colour is written with its alpha first.
        juce::StringArray lines;
        const auto& rendered = view.getRenderedText();
        for (int i = 0; i < rendered.getNumAttributes(); ++i)
        {
            const auto& a = rendered.getAttribute (i);
            // Line feeds are made visible as a backslash and an n, but a carriage return stays as
            // it is. That is why the expected heading text further down ends in a real \r.
            lines.add (rendered.getText().substring (a.range.getStart(), a.range.getEnd()).replace ("\n", "\\n")
                       + "|" + (a.font.isBold() ? "b" : "-") + (a.font.isItalic() ? "i" : "-")
                       + (a.font.isUnderlined() ? "u" : "-") + "|" + juce::String (a.font.getHeight(), 2) + "|"
                       + a.colour.toDisplayString (true));
        }
        return lines;
    }

    juce::StringArray linkTargets (const SVGHtml& view) const
    {
        juce::StringArray targets;
        // Follows the order of the buttons, not that of the addresses, so a link broken over two
        // lines contributes its address twice.
        for (int i = 0; i < view.getNumLinkButtons(); ++i)
            targets.add (view.getLinkButton (i)->getURL().toString (true));
        return targets;
    }

    plat::fakes::FakeShell shell;
};

TEST_F (HtmlTest, RendersTheMarkupSubsetAsAttributedRuns)
{
    struct Case
    {
        const char* name;
        const char* markup;
        juce::StringArray expected;
    };
    // A paragraph tag contributes a line feed at its start, so even the first paragraph begins
    // with one, and that line feed keeps the body style when the text after it is bold or
    // coloured. It then forms a run of its own, as in the bold and underline cases. Without a
    // style change everything joins into one run: "One", a break and "Two" give a single entry.
    // The lone b element inside body comes out neither bold nor preceded by a line feed.
    const Case cases[] = {
        { "paragraph and break", "<html><body><p>One<br/>Two</body></html>", { "\\nOne\\nTwo|---|21.31|FFFF8000" } },
        { "line feed inside a word", "<html><body><p>Hel\nlo</body></html>", { "\\nHello|---|21.31|FFFF8000" } },
        { "b around i", "<html><body><p><b>Bold<i>both</i></b></body></html>",
          { "\\n|---|21.31|FFFF8000", "Bold|b--|21.31|FFFF8000", "both|bi-|21.31|FFFF8000" } },
        { "font size and colour", "<html><body><p><font size=\"4\" color=\"#ffffff\">big</font></body></html>",
          { "\\n|---|21.31|FFFF8000", "big|---|18.36|FFFFFFFF" } },
        { "upper-case B is not bold, P and BR work", "<html><body><P>x<BR>y<B>z</B></body></html>",
          { "\\nx\\nyz|---|21.31|FFFF8000" } },
        { "underline", "<html><body><p><u>under</u></body></html>",
          { "\\n|---|21.31|FFFF8000", "under|--u|21.31|FFFF8000" } },
        { "a single child shows its plain text", "<html><body><b>x</b></body></html>", { "x|---|21.31|FFFF8000" } },
        { "heading from the artwork", "<html><body><p>a<h1>Title</h1>b</body></html>",
          { "\\na|---|21.31|FFFF8000", "\\n\\nTitle\r|b--|39.96|FFFFFFFF", "b|---|21.31|FFFF8000" } },
        { "a named entity shows its name", "<html><body><p>a&nbsp;b&#160;c</body></html>",
          { juce::String ("\\nanbspb") + juce::String::charToString (0xa0) + "c|---|21.31|FFFF8000" } },
        { "unknown tags show their text", "<html><body><p><span>s</span><table>t</table></body></html>",
          { "\\nst|---|21.31|FFFF8000" } },
    };
    for (const auto& c : cases)
    {
        auto& view = make();
        show (view, c.markup);
        // Joining the runs into one string compares their number, order and styles at once, and a
        // failure prints the whole rendering beside the expected one.
        EXPECT_EQ (runs (view).joinIntoString ("\n"), c.expected.joinIntoString ("\n")) << c.name;
        destroy (view);
    }
}

TEST_F (HtmlTest, HeadingsWithoutAStyleAndStyleSheets)
{
    struct Case
    {
        const char* name;
        const char* markup;
        const char* heading;
        juce::Font::FontStyleFlags style;
        float height;
        juce::Colour colour;
    };
    // Wraps CSS in a page with one h3, so the cases using it differ in nothing but the rule. The
    // paragraph before the heading supplies the first run, which leaves the heading as the second.
    const auto sheet = [] (const char* css) {
        return juce::String ("<html><head><style>") + css + "</style></head><body><p><h3>T</h3></body></html>";
    };
    // These strings are named variables because the table below stores raw pointers into their
    // text. As temporaries they would be gone before the loop reads them.
    const auto em2 = sheet ("h3{font-size:2em}");
    const auto spaced = sheet ("h3{ font-size : 2em }");
    const auto px = sheet ("h4{font-size:40px} h3{font-size:12px}");
    const auto never = juce::String ("<html><head><style>h1{font-size:3em}</style></head><body><p><h1>T</h1></body></html>");
    // The em cases are relative to the body font. With a body height of 21.31, 2em must give
    // 42.62.
    const auto body = make().getBaseFont().getHeight();
    // A heading with a matching rule takes the body colour and the given size, where px is used
    // directly as the font height: 12px gives 12.0. The spaced rule still yields a style in the
    // body colour, but its size stays that of the body. For h1 the artwork's 39.96 stands although
    // the sheet asks for 3em.
    const Case cases[] = {
        // A heading without a style is transparent, in a bold default font.
        { "no style", "<html><body><p><h3>T</h3></body></html>", "h3", juce::Font::bold, juce::Font().getHeight(),
          juce::Colour (0x00000000) },
        { "em", em2.toRawUTF8(), "h3", juce::Font::bold, 2.0f * body, orange },
        { "spaces around font-size change nothing", spaced.toRawUTF8(), "h3", juce::Font::bold, body, orange },
        { "px", px.toRawUTF8(), "h3", juce::Font::bold, 12.0f, orange },
        { "a style sheet never replaces the artwork's", never.toRawUTF8(), "h1", juce::Font::bold, 39.96f,
          juce::Colours::white },
    };
    for (const auto& c : cases)
    {
        // A new view per case is needed because a heading style, once defined, stays with the view
        // through later renderings and would leak into the next case.
        auto& view = make();
        show (view, c.markup);
        const auto& rendered = view.getRenderedText();
        // Run 0 is the paragraph's line feed and run 1 the heading. The assertion stops the test
        // before an index that may not exist is read.
        ASSERT_EQ (rendered.getNumAttributes(), 2) << c.name;
        const auto& heading = rendered.getAttribute (1);
        EXPECT_EQ (rendered.getText().substring (heading.range.getStart(), heading.range.getEnd()), "\n\nT\r") << c.name;
        EXPECT_EQ (heading.font.getStyleFlags(), c.style) << c.name;
        EXPECT_NEAR (heading.font.getHeight(), c.height, 0.01f) << c.name;
        EXPECT_EQ (heading.colour, c.colour) << c.name;
        destroy (view);
    }

    // The first definition wins, across renderings too.
    auto& view = make();
    show (view, sheet ("h3{font-size:2em} h3{font-size:10px}"));
    show (view, sheet ("h3{font-size:3em}"));
    // The lookup gives an optional, empty for a heading without a style, so it has to be checked
    // before it is dereferenced.
    ASSERT_TRUE (view.getHeadingStyle ("h3").has_value());
    EXPECT_NEAR (view.getHeadingStyle ("h3")->first.getHeight(), 2.0f * body, 0.01f);
}

TEST_F (HtmlTest, HtmlFontSizesFollowTheCurve)
{
    // The heights do not grow evenly. From size 1 to 2.5 they rise by about 4.7, from 2.5 to 4 by
    // about 3.8, and from 4 to 7 by about 29.6. Size 2.5 shows that fractions are accepted.
    EXPECT_NEAR (SVGHtml::htmlFontSizeToHeight (1.0f), 9.856f, 0.01f);
    EXPECT_NEAR (SVGHtml::htmlFontSizeToHeight (2.5f), 14.57f, 0.01f);
    EXPECT_NEAR (SVGHtml::htmlFontSizeToHeight (4.0f), 18.36f, 0.01f);
    EXPECT_NEAR (SVGHtml::htmlFontSizeToHeight (7.0f), 47.97f, 0.01f);
}

TEST_F (HtmlTest, LinkButtonsPairWithTheirAddresses)
{
    struct Case
    {
        const char* name;
        const char* markup;
        juce::StringArray links;
        juce::StringArray buttons;
    };
    // Buttons are paired with addresses by matching stretches of text in the link colour. Two
    // touching links look like one stretch but bring two addresses, while text coloured like a
    // link adds a stretch without an address. In both cases the pairing would be wrong, so the
    // view makes no buttons but keeps its addresses. A link that leaves no text, or has no
    // address, adds nothing to either side, so the link after it still pairs correctly.
    const Case cases[] = {
        { "two links in order",
          R"(<html><body><p>See <a href="https://one.example/">One</a> and <a href="https://two.example/">Two</a></body></html>)",
          { "https://one.example/", "https://two.example/" }, { "https://one.example/", "https://two.example/" } },
        { "a space between two links is kept",
          R"(<html><body><p><a href="https://one.example/">One</a> <a href="https://two.example/">Two</a></body></html>)",
          { "https://one.example/", "https://two.example/" }, { "https://one.example/", "https://two.example/" } },
        { "links with nothing between merge: no buttons",
          R"(<html><body><p><a href="https://one.example/">One</a><a href="https://two.example/">Two</a></body></html>)",
          { "https://one.example/", "https://two.example/" }, {} },
        { "a link's own colour is ignored",
          R"(<html><body><p><a href="https://one.example/" color="#ff0000">One</a> and <a href="https://two.example/">Two</a></body></html>)",
          { "https://one.example/", "https://two.example/" }, { "https://one.example/", "https://two.example/" } },
        { "a link without text adds no address",
          R"(<html><body><p><a href="https://one.example/"></a>x <a href="https://two.example/">Two</a></body></html>)",
          { "https://two.example/" }, { "https://two.example/" } },
        { "a link without address is dropped with its text",
          R"(<html><body><p><a>gone</a>x <a HREF="https://two.example/">Two</a></body></html>)",
          { "https://two.example/" }, { "https://two.example/" } },
        { "text in the link colour that is no link: no buttons",
          R"(<html><body><p><font color="argb#fcff8000">fake</font> <a href="https://two.example/">Two</a></body></html>)",
          { "https://two.example/" }, {} },
    };
    for (const auto& c : cases)
    {
        auto& view = make();
        show (view, c.markup);
        // The addresses and the buttons are compared separately because they can differ: the
        // merged links have two addresses and no buttons.
        juce::StringArray links;
        for (const auto& url : view.getLinks())
            links.add (url.toString (true));
        EXPECT_EQ (links, c.links) << c.name;
        EXPECT_EQ (linkTargets (view), c.buttons) << c.name;
        for (int i = 0; i < view.getNumLinkButtons(); ++i)
        {
            EXPECT_FALSE (view.getLinkButton (i)->getBounds().isEmpty()) << c.name;
            EXPECT_EQ (view.getLinkButton (i)->getParentComponent(), &view) << c.name;
        }
        // With two buttons, both links stand on one line with text between them, so the first must
        // end strictly left of where the second begins.
        if (view.getNumLinkButtons() == 2)
        {
            EXPECT_LT (view.getLinkButton (0)->getRight(), view.getLinkButton (1)->getX()) << c.name;
        }
        destroy (view);
    }
}

TEST_F (HtmlTest, AWrappedLinkGetsAButtonPerLineWithOneAddress)
{
    // At 120 pixels the link text cannot stay on one line, which forces at least two buttons for a
    // single address.
    auto& view = make ("view::genre:Html", textLayer, 120);
    show (view, R"(<html><body>Go <a href="https://one.example/">one two three four five six seven</a> end</body></html>)");
    ASSERT_EQ (view.getLinks().size(), 1);
    ASSERT_GE (view.getNumLinkButtons(), 2);
    for (int i = 0; i < view.getNumLinkButtons(); ++i)
        EXPECT_EQ (view.getLinkButton (i)->getURL().toString (true), "https://one.example/");
    // The buttons come in reading order, so the second piece lies below the first.
    EXPECT_GT (view.getLinkButton (1)->getY(), view.getLinkButton (0)->getY());

    // A link after the wrapped one still pairs with its own address.
    show (view, R"(<html><body>Go <a href="https://one.example/">one two three four five six seven</a> and <a href="https://two.example/">two</a></body></html>)");
    ASSERT_GE (view.getNumLinkButtons(), 3);
    // Counted from the end, because the number of pieces the first link is broken into depends on
    // the font's widths. The last button belongs to the second link and the one before it to the
    // last piece of the first.
    EXPECT_EQ (linkTargets (view)[view.getNumLinkButtons() - 1], "https://two.example/");
    EXPECT_EQ (linkTargets (view)[view.getNumLinkButtons() - 2], "https://one.example/");
}

TEST_F (HtmlTest, MarkupThatDoesNotParseOrIsRefusedKeepsThePreviousRendering)
{
    // Ten thousand nested tags are well-formed, so it is their depth that has to be refused, not
    // their syntax.
    juce::String deep;
    for (int i = 0; i < 10000; ++i)
        deep << "<b>";
    deep << "x";
    for (int i = 0; i < 10000; ++i)
        deep << "</b>";
    // The entity is defined by two references to itself, so expanding it would never end. It is
    // refused for declaring an entity at all.
    const juce::String entityBomb = R"(<!DOCTYPE html [<!ENTITY a "&a;&a;">]><html><body><p>&a;</body></html>)";
    const char* const refused[] = { "This is a plain sentence.", "<html><body><p>a < b</body></html>",
                                    "<html><body><p>unclosed <b>x</body>" };

    // One view is used for all the refused texts, since the point is that its earlier runs, button
    // and address survive each of them in turn.
    auto& view = make();
    show (view, R"(<html><body><p>Before <a href="https://one.example/">link</a></body></html>)");
    const auto before = runs (view);
    ASSERT_EQ (view.getNumLinkButtons(), 1);

    for (const auto& markup : { deep, entityBomb, juce::String (refused[0]), juce::String (refused[1]),
                                juce::String (refused[2]) })
    {
        show (view, markup);
        EXPECT_EQ (runs (view), before) << markup.substring (0, 40);
        EXPECT_EQ (view.getNumLinkButtons(), 1) << markup.substring (0, 40);
        EXPECT_EQ (view.getLinks().size(), 1) << markup.substring (0, 40);
    }

    // The scan names its reason for refusing, which sets these two texts apart from the three that
    // are merely plain or malformed.
    EXPECT_EQ (Tandrel::HtmlMarkup::scan (deep), Tandrel::HtmlMarkup::Refusal::tooDeep);
    EXPECT_EQ (Tandrel::HtmlMarkup::scan (entityBomb), Tandrel::HtmlMarkup::Refusal::declaresEntities);
    // At the limit it still parses.
    juce::String limit;
    // Builds exactly the permitted number of nested tags, so lowering the limit or counting one
    // level too many makes the parse below fail.
    for (int i = 0; i < Tandrel::HtmlMarkup::maximumDepth; ++i)
        limit << "<b>";
    limit << "x";
    for (int i = 0; i < Tandrel::HtmlMarkup::maximumDepth; ++i)
        limit << "</b>";
    EXPECT_NE (Tandrel::HtmlMarkup::parse (limit), nullptr);
    EXPECT_EQ (Tandrel::HtmlMarkup::parse ("<b" + limit + "</b>"), nullptr);
}

TEST_F (HtmlTest, TheCleanUpMakesParagraphsAndBreaksEmpty)
{
    // Opening and self-closing forms of p and br become an empty pair in lower case, while their
    // closing tags vanish. So "c</P><Br>d" turns into c, one empty br pair and d. Carriage
    // returns, line feeds and tabs are removed without leaving a space, which joins a and b.
    EXPECT_EQ (SVGHtml::prepareMarkup ("a\r\n\tb<P>c</P><Br>d<br/>e</BR><bR/>"),
               "ab<p></p>c<br></br>d<br></br>e<br></br>");
    // Removing line feeds first lets a tag split by one be recognised.
    EXPECT_EQ (SVGHtml::prepareMarkup ("<b\nr>x"), "<br></br>x");
    // Two-byte and three-byte characters on both sides of a tag show that replacing the tag does
    // not cut or shift the text around it.
    EXPECT_EQ (SVGHtml::prepareMarkup (juce::String::fromUTF8 ("\xc3\xa9<p>\xe2\x82\xac")),
               juce::String::fromUTF8 ("\xc3\xa9<p></p>\xe2\x82\xac"));
}

TEST_F (HtmlTest, AlignmentLeadingAndKerningApplyAtTheNextRendering)
{
    const char* const markup = R"(<html><body><p>Go <a href="https://one.example/">there</a></body></html>)";
    auto& view = make();
    show (view, markup);
    // Kept to show that the new settings leave the button where it is until the next rendering.
    const auto unkerned = view.getLinkButton (0)->getBounds();

    // Read only when "value" changes next.
    set (view, "hAlign", "centre");
    set (view, "leading", 10);
    set (view, "kerning", 0.2);
    EXPECT_EQ (view.getRenderedText().getJustification().getFlags(), juce::Justification::top | juce::Justification::left);
    EXPECT_EQ (view.getLinkButton (0)->getBounds(), unkerned);

    // The added space makes the value differ from the previous one. Without it no change would be
    // reported and the new settings would stay unread.
    show (view, juce::String (markup) + " ");
    // The flags hold both vertical centring and top, and centring wins when the text is placed.
    // The halfway check on the vertical position below relies on that.
    EXPECT_EQ (view.getRenderedText().getJustification().getFlags(),
               juce::Justification::centred | juce::Justification::top);
    EXPECT_FLOAT_EQ (view.getRenderedText().getLineSpacing(), 10.0f);
    EXPECT_NEAR (view.getRenderedText().getAttribute (0).font.getExtraKerningFactor(), 0.2f, 1e-6f);
    const auto centred = view.getLinkButton (0)->getBounds();

    set (view, "hAlign", "right");
    set (view, "vAlign", "bottom");
    show (view, markup);
    const auto right = view.getLinkButton (0)->getBounds();
    // Centring puts the text halfway between the top-left and bottom-right places.
    const auto& layout = view.getLayout();
    // The space left over beside the text. Centring uses half of it and right alignment all of it,
    // so the button moves by the other half, give or take a pixel of rounding.
    const auto spareWidth = 400.0f - layout.getWidth();
    const auto spareHeight = 300.0f - layout.getHeight();
    EXPECT_NEAR (right.getX() - centred.getX(), spareWidth * 0.5f, 1.0f);
    EXPECT_NEAR (right.getY() - centred.getY(), spareHeight * 0.5f, 1.0f);

    // A resize moves the buttons with the justification and keeps the lines.
    const auto lines = view.getLayout().getNumLines();
    view.setSize (600, 400);
    // The text is held to the bottom right, so growing from 400 by 300 to 600 by 400 moves the
    // button by the full 200 and 100 pixels.
    EXPECT_EQ (view.getLinkButton (0)->getBounds(), right.translated (200, 100));
    EXPECT_EQ (view.getLayout().getNumLines(), lines);

    // A leading that is not a number counts as absent.
    set (view, "leading", std::numeric_limits<double>::quiet_NaN());
    show (view, "<html><body><p>Two<br/>lines</body></html>");
    // The leading was 10 before, so a result of 0 shows that the earlier number is not kept.
    EXPECT_FLOAT_EQ (view.getRenderedText().getLineSpacing(), 0.0f);
}

TEST_F (HtmlTest, LinksOpenOnlyWebAddressesThroughTheShell)
{
    plat::fakes::RecordingProcessLauncher launcher;
    plat::LinuxShell linuxShell (launcher);
    auto& view = make();
    // Replaces the fake shell given by make with a Linux shell whose process launches are only
    // recorded, so the complete command can be compared and no browser starts.
    view.setShell (linuxShell);
    // The raw strings need the x delimiter because the markup contains a closing bracket followed
    // by a quote, which would end a plain raw string early.
    show (view, R"x(<html><body><p><a href="file:///etc/passwd">f</a> <a href="javascript:alert(1)">j</a> )x"
                R"x(<a href="/usr/bin/xterm">x</a> <a href="https://example.org/$(id)">w</a> )x"
                R"x(<a href="https://example.org/page?x=1&amp;y=2">p</a></body></html>)x");
    ASSERT_EQ (view.getNumLinkButtons(), 5);
    // The description shows the address without its query, while the launched command further down
    // contains it.
    EXPECT_EQ (view.getLinkButton (3)->getDescription(), "Open web browser to https://example.org/$(id)");
    EXPECT_EQ (view.getLinkButton (4)->getDescription(), "Open web browser to https://example.org/page");

    for (int i = 0; i < 5; ++i)
        view.getLinkButton (i)->triggerClick();
    // A triggered click is delivered later through the message loop, so the test waits for the two
    // expected launches. The posted messages are then run as well, so that a launch too many would
    // still be recorded before the comparison.
    ASSERT_TRUE (kwtest::runMessageLoopUntil ([&] { return launcher.launched.size() >= 2; }));
    ASSERT_TRUE (kwtest::runPostedMessages());
    // The address is one argument of its own, so the dollar sign and brackets in it reach the
    // command as plain characters. The &amp; of the markup has become a single ampersand by then.
    const std::vector<std::vector<std::string>> expected { { "xdg-open", "https://example.org/$(id)" },
                                                           { "xdg-open", "https://example.org/page?x=1&y=2" } };
    EXPECT_EQ (launcher.launched, expected);
}

TEST_F (HtmlTest, FitsItsContentOnlyWithChildren)
{
    // Both views ask to fit their content, but the one without a link has no child component and
    // so keeps its 400 by 300.
    auto& plain = make ("about::genre:Html::resizeToFitContent:true::resizePadding:bottom:25");
    show (plain, "<html><body><p>No link here</body></html>");
    EXPECT_EQ (plain.getBounds(), juce::Rectangle<int> (0, 0, 400, 300));

    auto& linked = make ("about::genre:Html::resizeToFitContent:true::resizePadding:bottom:25");
    show (linked, R"(<html><body><p>Line one<br/>See <a href="https://one.example/">the site</a></body></html>)");
    const auto& layout = linked.getLayout();
    // The layout's size is cut to whole pixels, not rounded. The padding of 25 is added to the
    // height alone, and the content extent leaves it out.
    EXPECT_EQ (linked.getWidth(), static_cast<int> (layout.getWidth()));
    EXPECT_EQ (linked.getHeight(), static_cast<int> (layout.getHeight()) + 25);
    EXPECT_EQ (linked.getContentExtent(),
               std::make_pair (static_cast<int> (layout.getWidth()), static_cast<int> (layout.getHeight())));
}

TEST_F (HtmlTest, PaintsTheTextAndAnUnderlineAtTheGap)
{
    auto& view = make ("view::genre:Html::underlineGap:4");
    EXPECT_EQ (view.getUnderlineGap(), 4);
    EXPECT_EQ (view.propertyTree[Ids::click], juce::var (juce::Array<juce::var> { false, true }));
    // An alpha of 0.99 gives 252 of 255, or fc in hex. The eye cannot tell it from the body
    // colour, but the view can, and that is how link text is recognised among the runs.
    EXPECT_EQ (view.getLinkColour(), orange.withAlpha (0.99f));
    show (view, R"(<html><body><p>Go <a href="https://one.example/">there and back</a></body></html>)");
    ASSERT_EQ (view.getNumLinkButtons(), 1);
    const auto button = view.getLinkButton (0)->getBounds();

    juce::Image image (juce::Image::ARGB, 400, 300, true);
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colours::black);
        // Painting into an image over black makes it possible to count orange pixels. The link's
        // slightly lower alpha darkens it by a few steps at most, well inside the tolerance of 12.
        view.paintEntireComponent (g, true);
    }
    // The underline starts the configured gap of 4 below the button. Two pixels of its width may
    // be missing at the ends, and two rows further down nothing may remain of it.
    const auto lineY = button.getBottom() + 4;
    EXPECT_GT (kwtest::countPixelsNear (image, { button.getX(), lineY, button.getWidth(), 1 }, orange, 12),
               button.getWidth() - 2);
    EXPECT_EQ (kwtest::countPixelsNear (image, { button.getX(), lineY + 2, button.getWidth(), 1 }, orange, 12), 0);
    // The text itself is drawn in the body colour.
    EXPECT_GT (kwtest::countPixelsNear (image, { 0, 0, 30, 40 }, orange, 40), 5);
}

TEST_F (HtmlTest, AnInformationPanelShowsNothingUntilItsFirstMarkup)
{
    auto& view = make ("info::genre:Html::infoPanel:true");
    // The panel's value holds its default text from the start although nothing is laid out.
    // Setting exactly that text would be no change, so the next step wraps it in a body tag to
    // cause a rendering.
    EXPECT_EQ (view.propertyTree[Ids::value].toString(), SVGHtml::infoPanelText);
    EXPECT_EQ (view.getLayout().getNumLines(), 0);

    show (view, "<body>" + juce::String (SVGHtml::infoPanelText) + "</body>");
    EXPECT_EQ (view.getRenderedText().getText(), SVGHtml::infoPanelText);
    show (view, "<body><b>TITLE</b> - text</body>");
    // Here body itself is the root and has two children, so the bold tag counts, unlike a b
    // element that is the single child.
    EXPECT_EQ (runs (view).joinIntoString ("\n"), "TITLE|b--|21.31|FFFF8000\n - text|---|21.31|FFFF8000");
}

TEST_F (HtmlTest, WithoutATextLayerTheTextIsTransparent)
{
    auto& view = make ("bare::genre:Html", "");
    show (view, "<html><body><p>x</body></html>");
    // The missing layer is no error: the text is still laid out, only with a colour whose alpha is
    // 0.
    EXPECT_EQ (view.getRenderedText().getAttribute (0).colour, juce::Colour (0x00000000));
    EXPECT_EQ (view.getRenderedText().getAttribute (0).colour, view.getBaseColour());

    // Built by name, without an instance element.
    auto* byName = manager.create ("Html");
    components.emplace_back (byName);
    EXPECT_NE (dynamic_cast<SVGHtml*> (byName), nullptr);
}
} // namespace
