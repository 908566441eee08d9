#pragma once

#include <pagebase/KWViewControllerBase.h>

#include <functional>

namespace Tandrel
{
class SVGButton;
class SVGDynamicIcon;
class SVGHtml;
class SVGLabel;
} // namespace Tandrel

/** The full-window question whether diagnostics (crash reports) may be sent: a title, a text with a link to
    the privacy policy, and ACCEPT and DECLINE. The page keeps no answer: every click reports through
    onConsentChosen (true for ACCEPT, false for DECLINE), and the presenting controller stores the choice
    and hides the page. A click while onConsentChosen is empty does nothing.

    The link opens through the rich text view's shell (the desktop's browser, http and https only).

    Threading: message thread only.
    @see KWViewControllerBase */
class SentryConsentController : public KWViewControllerBase
{
public:
    /** Loads the view "SentryConsent" and fills it. */
    explicit SentryConsentController (KestrowContext& context);
    ~SentryConsentController() override;

    /** Called with true when consent is given, false when it is refused; set before the page is shown. */
    std::function<void (bool)> onConsentChosen;

    /** The subtitle's markup: each line of the text (split at "\n", empty lines kept) followed by "<p>",
        between "<html>\n<body>\n<p>" and "</body>\n</html>". */
    static juce::String frameSubtitle (const juce::String& text);

    Tandrel::SVGHtml* getSubtitleLabel() const noexcept { return subtitleLabel; }

private:
    void setupTitle();
    void setupSubtitle();
    void setupIcon();
    void setupButtons();

    Tandrel::SVGLabel* titleLabel = nullptr;
    Tandrel::SVGHtml* subtitleLabel = nullptr;
    Tandrel::SVGDynamicIcon* icon = nullptr;
    Tandrel::SVGButton* giveButton = nullptr;
    Tandrel::SVGButton* revokeButton = nullptr;
};
