#pragma once

#include <SvgViews/core/SVGControl.h>
#include <SvgViews/layout/ResizeToFitContent.h>

#include <platform/Shell.h>

#include <optional>
#include <utility>
#include <vector>

namespace Tandrel
{
/** The rich text view, registered as "Html": dialogue messages, the About page, release notes and product
    pages. Pages write markup (a small subset of HTML, described in resources/svg/README.md) into "value";
    the view parses it, lays it out once over its width as one attributed text, and puts a link button over
    every line of every link, which hands the link's address to the desktop's web browser through a
    plat::Shell (only http and https addresses are opened, never through a command line).

    The artwork's "text" layer gives the body's font and colour (without it the text is transparent), its
    layers "h1" to "h4" the heading styles. Links are drawn in the body colour at alpha 0.99; a run in exactly
    that colour is a link. "hAlign", "vAlign", "leading" and "kerning" take effect at the next change of
    "value"; a resize moves the link buttons but keeps the line breaks. Markup that does not parse, or that is
    refused before parsing (see HtmlMarkup), leaves the previous rendering and reports nothing.

    When the link runs and the addresses do not pair one to one (markup whose text happens to use the link
    colour, two links with nothing between them, which merge into one run) no link gets a button, so a click
    can never open another link's address.

    Threading: message thread only.
    @see HtmlMarkup, SVGControl, ResizeToFitContent */
class SVGHtml : public SVGControl, public juce::Component, public ResizeToFitContent<SVGHtml>
{
public:
    static constexpr auto keyword = "Html";

    /** The text an information panel shows before its first markup. */
    static const char* const infoPanelText;

    SVGHtml (const SVGManager& manager, const std::shared_ptr<juce::XmlElement>& genre,
             const juce::XmlElement* instance);
    ~SVGHtml() override;

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;

    /** The markup clean-up (HtmlMarkup::prepare). */
    static juce::String prepareMarkup (const juce::String& text);

    /** The children of the element as one attributed text in the font and colour, appending the links'
        addresses to the view's list. Tags are compared exactly. A child with fewer than two children shows
        all its text in its own style; a child with more is rendered recursively in the styles in effect. */
    juce::AttributedString buildAttributedText (const juce::XmlElement& element, const juce::Font& font,
                                                juce::Colour colour);

    /** Adds the heading styles of a style sheet ("h1{font-size:2em}", px or em); a key already held is
        never replaced. */
    void parseStyleSheet (const juce::String& text);

    /** 0.306 s³ − 2.5 s² + 8.91 s + 3.14: the height of an HTML font size (1 to 7). */
    static float htmlFontSizeToHeight (float size);

    /** Replaces the link buttons with one per link run (a wrapped link has one per line, all with its
        address); none when runs and addresses do not pair. */
    void createLinkButtons();

    /** The shell that opens links (plat::LinuxShell::instance() unless set); it must outlive the view. */
    void setShell (plat::Shell& shell);
    plat::Shell& getShell() const noexcept { return *shell; }

    std::pair<int, int> getContentExtent() override;

    const juce::AttributedString& getRenderedText() const noexcept { return renderedText; }
    const juce::TextLayout& getLayout() const noexcept { return layout; }
    const juce::Array<juce::URL>& getLinks() const noexcept { return links; }
    int getNumLinkButtons() const noexcept { return linkButtons.size(); }
    juce::HyperlinkButton* getLinkButton (int index) const noexcept { return linkButtons[index]; }
    const juce::Font& getBaseFont() const noexcept { return baseFont; }
    juce::Colour getBaseColour() const noexcept { return baseColour; }
    juce::Colour getLinkColour() const noexcept { return linkColour; }
    int getUnderlineGap() const noexcept { return underlineGap; }
    /** The font and colour of a heading style, or nothing when the view has none of that name. */
    std::optional<std::pair<juce::Font, juce::Colour>> getHeadingStyle (const juce::String& name) const;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    class LinkButton;
    struct Run;

    void render();
    void reevaluateFit();
    void collectRuns (const juce::XmlElement& element, const juce::Font& font, juce::Colour colour,
                      std::vector<Run>& runs);
    juce::Point<float> getTextOrigin() const;
    /** The box of every link run, in order, with whether the run continues on the next line. */
    std::vector<std::pair<juce::Rectangle<int>, bool>> getLinkRunBoxes() const;

    juce::Font baseFont;
    juce::Colour baseColour { 0x00000000 };
    juce::Colour linkColour { 0x00000000 };
    juce::AttributedString renderedText;
    juce::Array<juce::URL> links;
    juce::HashMap<juce::String, std::pair<juce::Font, juce::Colour>> headingStyles { 101 };
    juce::TextLayout layout;
    juce::OwnedArray<juce::HyperlinkButton> linkButtons;
    int horizontalFlags = juce::Justification::left;
    int verticalFlags = juce::Justification::top;
    int underlineGap = 0;
    plat::Shell* shell;

    JUCE_DECLARE_NON_COPYABLE (SVGHtml)
};
} // namespace Tandrel
