/*
 * Turns the markup in "value" into styled, laid-out text with clickable links. A property change
 * leads to render, which parses the markup, flattens the element tree into runs, joins them into
 * one attributed string and lays it out at the current width. Links are found again in the
 * finished layout by their colour, and buttons without text are placed over them, matched in order
 * with the addresses collected during flattening. Fonts, alignment and heading styles must
 * therefore be set before render runs, and buttons can only be made once the layout exists.
 */
#include <SvgViews/core/FiniteNumber.h>
#include <SvgViews/core/PropertyIds.h>
#include <SvgViews/core/SVGManager.h>
#include <SvgViews/text/HtmlMarkup.h>
#include <SvgViews/text/LabelIds.h>
#include <SvgViews/text/SVGHtml.h>
#include <SvgViews/text/SVGLabel.h>

#include <platform/LinuxShell.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace Tandrel
{
namespace
{
const juce::Identifier underlineGapId ("underlineGap");

/** A number property as a float; nothing when it is absent or not finite. */
std::optional<float> finiteNumber (const juce::var& value)
{
    if (const auto number = readFiniteNumber (value))
        return static_cast<float> (*number);
    return std::nullopt;
}

bool isBlank (const juce::String& text)
{
    // containsOnly also accepts an empty text, so the first test keeps an empty text from being
    // turned into a space by collectRuns.
    return text.isNotEmpty() && text.containsOnly (" ");
}
} // namespace

/** A run of the attributed text before the runs are joined. */
struct SVGHtml::Run
{
    juce::String text;
    juce::Font font;
    juce::Colour colour;
};

/** A link's button: a click hands the whole address to the view's shell, which refuses anything but a web
    address, in place of JUCE's own opening, which on Linux goes through a command line. */
class SVGHtml::LinkButton : public juce::HyperlinkButton
{
public:
    // The button gets no text of its own, because the layout already draws the link; it only
    // supplies the clickable area. It keeps a reference to the view, which must outlive it.
    LinkButton (SVGHtml& owner, const juce::URL& url) : juce::HyperlinkButton ({}, url), view (owner)
    {
        // The description leaves out the address's query parameters, while clicked passes them on.
        setDescription ("Open web browser to " + url.toString (false));
    }

protected:
    // The shell is asked for at the moment of the click, so buttons made earlier also follow a
    // later setShell.
    void clicked() override { view.getShell().openLink (getURL().toString (true).toStdString()); }

private:
    SVGHtml& view;
};

const char* const SVGHtml::infoPanelText = "This is an information panel. As you rollover widgets with your mouse, "
                                           "information related to their usage will show up here.";

SVGHtml::SVGHtml (const SVGManager& m, const std::shared_ptr<juce::XmlElement>& genre,
                  const juce::XmlElement* instance)
    : SVGControl (m), ResizeToFitContent<SVGHtml> (*this, *this), shell (&plat::LinuxShell::instance())
{
    initialise (*this, m, genre, instance);
    // This view is left out of the notification, so its own handler does not run before the fonts
    // and colours below are known.
    propertyTree.setPropertyExcludingListener (this, Ids::click, juce::Array<juce::var> { false, true }, nullptr);

    // Replaces any "value" already present, and does so before the full pass at the end renders
    // it.
    if (SVGManager::varToBool (propertyTree[Ids::infoPanel]))
        propertyTree.setProperty (Ids::value, infoPanelText, nullptr);

    if (instance != nullptr)
    {
        if (auto drawable = m.createLayerDrawable (*instance, "text"))
        {
            if (auto* text = findFirstDrawableText (*drawable))
            {
                baseFont = text->getFont();
                baseColour = text->getColour();
                // Link runs are recognised by this colour alone in getLinkRunBoxes. The slightly
                // lower alpha sets it apart from an opaque base colour while looking almost the
                // same.
                linkColour = baseColour.withAlpha (0.99f);
            }
        }
        // Only headings with a text layer get an entry here. The others stay open for a style
        // sheet in the markup, since parseStyleSheet never replaces an existing entry.
        for (const auto* heading : { "h1", "h2", "h3", "h4" })
            if (auto drawable = m.createLayerDrawable (*instance, heading))
                if (auto* text = findFirstDrawableText (*drawable))
                    headingStyles.set (heading, { text->getFont(), text->getColour() });
    }

    underlineGap = 0;
    // A null name runs every row, including the first render, so this comes after the fonts and
    // colours have been read.
    valueTreePropertyChanged (propertyTree, juce::Identifier());
    createHitArea (genre);
}

SVGHtml::~SVGHtml() = default;

// Only the address is kept: the shell is not owned and must stay alive as long as the view may use
// it.
void SVGHtml::setShell (plat::Shell& newShell)
{
    shell = &newShell;
}

void SVGHtml::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    // A ValueTree listener also hears changes in child trees; those are not this view's
    // properties.
    if (tree != propertyTree)
        return;
    const auto* name = property.isNull() ? nullptr : &property;

    // The order of the rows matters in a full pass: alignment and kerning come before the "value"
    // row, because render reads the flags and baseFont that they set.
    if (propertyMatches (LabelIds::hAlign, name))
    {
        const auto h = tree[LabelIds::hAlign].toString();
        horizontalFlags = h.contains ("centre") ? juce::Justification::centred
                          : h.contains ("right") ? juce::Justification::right
                                                 : juce::Justification::left;
    }
    if (propertyMatches (LabelIds::vAlign, name))
    {
        const auto v = tree[LabelIds::vAlign].toString();
        verticalFlags = v.contains ("middle")   ? juce::Justification::verticallyCentred
                        : v.contains ("bottom") ? juce::Justification::bottom
                                                : juce::Justification::top;
    }
    if (propertyMatches (fitProperty(), name) || propertyMatches (paddingProperty(), name))
        reevaluateFit();
    if (propertyMatches (LabelIds::kerning, name))
        if (const auto kerning = finiteNumber (tree[LabelIds::kerning]))
            baseFont = baseFont.withExtraKerningFactor (*kerning);
    if (propertyMatches (underlineGapId, name))
        underlineGap = static_cast<int> (tree[underlineGapId]);
    if (propertyMatches (Ids::value, name))
        render();
    if (propertyMatches (Ids::listen, name))
        setupListeners();

    applyProperty (*this, name, true);
}

// The padding is read first, then the two component callbacks are called by hand, as if children
// and bounds had changed, so that the fit is worked out with the new values.
void SVGHtml::reevaluateFit()
{
    setResizePadding (propertyTree);
    componentChildrenChanged (*this);
    componentMovedOrResized (*this, true, true);
}

juce::String SVGHtml::prepareMarkup (const juce::String& text)
{
    return HtmlMarkup::prepare (text);
}

void SVGHtml::render()
{
    if (! propertyTree.hasProperty (Ids::value))
        return;
    const auto root = HtmlMarkup::parse (prepareMarkup (propertyTree[Ids::value].toString()));
    // Markup that is refused or malformed leaves the previous text, links and buttons in place.
    if (root == nullptr)
        return;

    // collectRuns appends to this list. Addresses left from the last text would spoil the match
    // between links and boxes.
    links.clear();
    renderedText = buildAttributedText (*root, baseFont, baseColour);
    renderedText.setJustification (juce::Justification (horizontalFlags | verticalFlags));
    if (const auto leading = finiteNumber (propertyTree[LabelIds::leading]))
        renderedText.setLineSpacing (*leading);
    // Lines wrap at the width the view has now. Justification and line spacing must already be in
    // the string, as the layout takes them from it.
    layout.createLayout (renderedText, static_cast<float> (getWidth()));

    createLinkButtons();
    resized();
    reevaluateFit();
    repaint();
}

juce::AttributedString SVGHtml::buildAttributedText (const juce::XmlElement& element, const juce::Font& font,
                                                     juce::Colour colour)
{
    std::vector<Run> runs;
    collectRuns (element, font, colour, runs);

    // JUCE's append copies the whole text and walks every attribute per call; joining halves keeps the
    // work at n log n for documents of thousands of runs.
    std::function<juce::AttributedString (size_t, size_t)> join = [&] (size_t begin, size_t end) {
        if (end - begin == 1)
        {
            juce::AttributedString single;
            single.append (runs[begin].text, runs[begin].font, runs[begin].colour);
            return single;
        }
        // Splitting in the middle keeps the runs in order: five runs become [0, 2) and [2, 5). An
        // empty range would never reach the single-run case and would recurse for ever, hence the
        // test for no runs below.
        const auto middle = begin + (end - begin) / 2;
        auto left = join (begin, middle);
        left.append (join (middle, end));
        return left;
    };
    return runs.empty() ? juce::AttributedString() : join (0, runs.size());
}

// Walks the children in document order and appends their runs; the tag of the element passed in is
// not looked at. Each child starts from copies of the inherited font and colour, so a change made
// by one tag reaches its own content but not its siblings.
void SVGHtml::collectRuns (const juce::XmlElement& element, const juce::Font& font, juce::Colour colour,
                           std::vector<Run>& runs)
{
    const auto add = [&runs] (const juce::String& text, const juce::Font& f, juce::Colour c) {
        if (text.isNotEmpty())
            runs.push_back ({ text, f, c });
    };

    for (const auto* child : element.getChildIterator())
    {
        const auto tag = child->getTagName();
        auto f = font;
        auto c = colour;
        juce::String prefix;
        juce::String suffix;

        if (tag == "b")
        {
            f = f.boldened();
        }
        else if (tag == "i")
        {
            f = f.italicised();
        }
        else if (tag == "u")
        {
            f.setUnderline (true);
        }
        else if (tag == "font")
        {
            for (int i = 0; i < child->getNumAttributes(); ++i)
            {
                const auto attribute = child->getAttributeName (i);
                const auto value = child->getAttributeValue (i);
                if (attribute == "size")
                {
                    const auto size = value.getFloatValue();
                    // A size that reads as infinite or NaN keeps the inherited height.
                    if (std::isfinite (size))
                        f.setHeight (htmlFontSizeToHeight (size));
                }
                else if (attribute == "color")
                {
                    c = manager.parseColour (value);
                }
                else if (attribute == "face")
                {
                    f.setTypefaceName (value);
                }
            }
        }
        else if (tag == "br" || tag == "p")
        {
            // prepare has turned breaks and paragraphs into empty elements, so what they add is a
            // line feed in front of the sibling text that follows.
            prefix = "\n";
        }
        else if (tag == "h1" || tag == "h2" || tag == "h3" || tag == "h4")
        {
            prefix = "\n\n";
            suffix = "\r";
            if (headingStyles.contains (tag))
            {
                const auto style = headingStyles[tag];
                f = style.first;
                c = style.second;
            }
            else
            {
                f = juce::Font();
                c = juce::Colour (0x00000000);
            }
            f = f.boldened();
        }
        else if (tag == "head")
        {
            // Heading styles are looked up while walking, so a style sheet affects only headings
            // that come after it. The text of the head itself is not shown.
            if (const auto* style = child->getChildByName ("style"))
                parseStyleSheet (style->getAllSubText());
            continue;
        }
        else if (tag == "a")
        {
            auto href = child->getStringAttribute ("href");
            if (href.isEmpty())
                href = child->getStringAttribute ("HREF");
            const auto text = child->getAllSubText();
            // A link without text would hold an address that no run carries, shifting every later link's.
            if (href.isNotEmpty() && text.isNotEmpty())
            {
                // Exactly one address is stored for the one run added below; createLinkButtons
                // relies on this and on the common order. The link's text is taken whole, so tags
                // inside it do not change its style.
                links.add (juce::URL (href));
                auto underlined = f;
                underlined.setUnderline (true);
                add (text, underlined, linkColour);
            }
            continue;
        }

        // An element with fewer than two children becomes a single run. An h1 holding just Hi
        // gives two line feeds, Hi and a carriage return.
        if (child->getNumChildElements() < 2)
        {
            auto text = child->isTextElement() ? child->getText() : child->getAllSubText();
            // Spaces between elements arrive as a text element of their own; several of them
            // shrink to one.
            if (child->isTextElement() && isBlank (text))
                text = " ";
            add (prefix + text + suffix, f, c);
        }
        else
        {
            collectRuns (*child, f, c, runs);
        }
    }
}

// Reads font sizes per selector. With a base height of 20, the rule h1{font-size:1.5em} gives the
// key h1 and a height of 30, while 18px would give 18. Line breaks were already removed by
// prepare, so only spaces have to be taken out of the key.
void SVGHtml::parseStyleSheet (const juce::String& text)
{
    juce::StringArray pieces;
    pieces.addTokens (text, "}", "\"");
    for (const auto& token : pieces)
    {
        const auto piece = token + "}";
        const auto key = piece.upToFirstOccurrenceOf ("{", false, true).removeCharacters (" ");
        // The first style for a key wins, so a heading layer of the instance takes precedence over
        // the style sheet.
        if (key.isEmpty() || headingStyles.contains (key))
            continue;

        auto font = baseFont;
        const auto body = piece.fromFirstOccurrenceOf ("{", false, true).removeCharacters ("}");
        juce::StringArray declarations;
        declarations.addTokens (body, ";", "\"");
        for (const auto& declaration : declarations)
        {
            juce::StringArray parts;
            parts.addTokens (declaration, ":", "\"");
            if (parts.size() < 2 || ! parts.contains ("font-size"))
                continue;
            const auto& v = parts[1];
            const auto number = v.getFloatValue();
            if (! std::isfinite (number))
                continue;
            // Pixels set the height outright; em multiplies the height reached so far, which
            // starts as that of baseFont. Other units leave it unchanged.
            if (v.endsWith ("px"))
                font.setHeight (number);
            else if (v.endsWith ("em"))
                font.setHeight (font.getHeight() * number);
        }
        // A rule without a usable font size still gives its key the base font and colour.
        headingStyles.set (key, { font, baseColour });
    }
}

// A cubic that maps the size attribute to a font height: 1 gives about 9.9, 3 gives about 15.6 and
// 7 gives about 48. Text that holds no number reads as 0 and gives 3.14.
float SVGHtml::htmlFontSizeToHeight (float size)
{
    return 0.306f * size * size * size - 2.5f * size * size + 8.91f * size + 3.14f;
}

std::optional<std::pair<juce::Font, juce::Colour>> SVGHtml::getHeadingStyle (const juce::String& name) const
{
    if (! headingStyles.contains (name))
        return std::nullopt;
    return headingStyles[name];
}

// Finds where the layout's top left corner lands when paint draws it into the local bounds; the
// two must agree or the buttons would sit beside their links. In a view 200 wide, a layout 120
// wide starts at x 40 when centred and at 80 when right-aligned. A layout larger than the view
// gives a negative offset.
juce::Point<float> SVGHtml::getTextOrigin() const
{
    const auto flags = renderedText.getJustification().getFlags();
    const auto spareWidth = static_cast<float> (getWidth()) - layout.getWidth();
    const auto spareHeight = static_cast<float> (getHeight()) - layout.getHeight();
    juce::Point<float> origin;
    if ((flags & juce::Justification::horizontallyCentred) != 0)
        origin.x += spareWidth * 0.5f;
    else if ((flags & juce::Justification::right) != 0)
        origin.x += spareWidth;
    if ((flags & juce::Justification::verticallyCentred) != 0)
        origin.y += spareHeight * 0.5f;
    else if ((flags & juce::Justification::bottom) != 0)
        origin.y += spareHeight;
    return origin;
}

// Returns one box for each link-coloured run, in reading order. The flag is true when the link
// goes on in the next line, so a link wrapped once gives two boxes, the first flagged and the
// second not.
std::vector<std::pair<juce::Rectangle<int>, bool>> SVGHtml::getLinkRunBoxes() const
{
    std::vector<std::pair<juce::Rectangle<int>, bool>> boxes;
    const auto origin = getTextOrigin();
    for (int l = 0; l < layout.getNumLines(); ++l)
    {
        const auto& line = layout.getLine (l);
        for (int r = 0; r < line.runs.size(); ++r)
        {
            const auto* run = line.runs.getUnchecked (r);
            if (run->colour != linkColour)
                continue;

            // A link can only have wrapped if its run ends the line and the next line begins with
            // a link-coloured run.
            const bool continues = r == line.runs.size() - 1 && l + 1 < layout.getNumLines()
                                   && ! layout.getLine (l + 1).runs.isEmpty()
                                   && layout.getLine (l + 1).runs.getFirst()->colour == linkColour;
            const auto height = run->font.getHeight();
            juce::Rectangle<int> box;
            for (const auto& glyph : run->glyphs)
            {
                // The anchor lies on the baseline, so the box reaches up from it by the font
                // height and ends one pixel below: a baseline at 30 and a height of 16 give 15 to
                // 31.
                const juce::Rectangle<int> glyphBox (
                    juce::roundToInt (origin.x + line.lineOrigin.x + glyph.anchor.x),
                    juce::roundToInt (origin.y + line.lineOrigin.y + glyph.anchor.y - height + 1.0f),
                    juce::roundToInt (glyph.width), juce::roundToInt (height));
                // The union with an empty box is the other box, so the initial box at (0, 0) does
                // not stretch the result.
                if (glyphBox.getWidth() > 0 && glyphBox.getHeight() > 0)
                    box = box.getUnion (glyphBox);
            }
            // A run without any visible glyph is still listed, with an empty box, to keep the
            // count of links right.
            boxes.emplace_back (box, continues);
        }
    }
    return boxes;
}

void SVGHtml::createLinkButtons()
{
    linkButtons.clear();

    const auto boxes = getLinkRunBoxes();
    const auto addresses = std::count_if (boxes.begin(), boxes.end(), [] (const auto& box) { return ! box.second; });
    // Unflagged boxes count the links found in the layout. When neighbouring links cannot be told
    // apart the counts differ, and no buttons are made, since they could open the wrong address.
    if (addresses != links.size())
        return;

    int i = 0;
    for (const auto& [box, continues] : boxes)
    {
        auto* button = linkButtons.add (new LinkButton (*this, links.getReference (i)));
        button->setBounds (box);
        addAndMakeVisible (button);
        button->toFront (false);
        // The pieces of a wrapped link share one address; the index moves on only after its last
        // piece.
        if (! continues)
            ++i;
    }
}

// Only moves the existing buttons; the text is not laid out again. Boxes and buttons pair up by
// index because createLinkButtons made them in the same order, and the loop stops at the shorter
// list.
void SVGHtml::resized()
{
    if (linkButtons.isEmpty())
        return;
    const auto boxes = getLinkRunBoxes();
    for (size_t k = 0; k < boxes.size() && k < static_cast<size_t> (linkButtons.size()); ++k)
        linkButtons.getUnchecked (static_cast<int> (k))->setBounds (boxes[k].first);
}

void SVGHtml::paint (juce::Graphics& g)
{
    layout.draw (g, getLocalBounds().toFloat());
    g.setColour (linkColour);
    // The line follows the button's bounds, so each piece of a wrapped link gets its own, one
    // pixel high and underlineGap below the box.
    for (const auto* button : linkButtons)
        g.fillRect (button->getX(), button->getBottom() + underlineGap, button->getWidth(), 1);
}

// The text's size comes first, because the link buttons among the children cover only parts of it.
// Fractions are cut off, so 120.7 counts as 120. With neither text nor children the view reports
// its present size.
std::pair<int, int> SVGHtml::getContentExtent()
{
    if (layout.getNumLines() > 0)
        return { static_cast<int> (layout.getWidth()), static_cast<int> (layout.getHeight()) };
    if (getNumChildComponents() > 0)
        return ResizeToFitContent<SVGHtml>::getContentExtent();
    return { getWidth(), getHeight() };
}
} // namespace Tandrel
