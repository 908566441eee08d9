/*
 * Fills the consent page from its loaded view and turns a press of either button into one call of
 * onConsentChosen with that button's answer. The view must be loaded before the setup steps,
 * because they look their controls up in it. A control that is not found stays null and its step
 * is skipped, so the rest of the page still works.
 */
#include <pages/consent/SentryConsentController.h>

#include <pagebase/ControlLookup.h>

#include <SvgViews/button/ButtonIds.h>
#include <SvgViews/button/SVGButton.h>
#include <SvgViews/button/SVGDynamicIcon.h>
#include <SvgViews/core/PropertyIds.h>
#include <SvgViews/text/SVGHtml.h>
#include <SvgViews/text/SVGLabel.h>

SentryConsentController::SentryConsentController (KestrowContext& c) : KWViewControllerBase (c)
{
    loadView ("SentryConsent");
    setupTitle();
    setupSubtitle();
    setupIcon();
    setupButtons();
}

SentryConsentController::~SentryConsentController() = default;

juce::String SentryConsentController::frameSubtitle (const juce::String& text)
{
    juce::String body;
    int start = 0;
    // A line feed at the very end still yields a last, empty piece. For "A\n\nB" the feeds at 1
    // and 2 cut out 0 to 1, 2 to 2 and 3 to 4, giving "A", "" and "B"; empty text gives one empty
    // piece.
    for (;;)
    {
        const int end = text.indexOfChar (start, '\n');
        body << text.substring (start, end < 0 ? text.length() : end) << "<p>";
        if (end < 0)
            break;
        start = end + 1;
    }
    return "<html>\n<body>\n<p>" + body + "</body>\n</html>";
}

void SentryConsentController::setupTitle()
{
    titleLabel = findControl<Tandrel::SVGLabel> (getView(), "TitleLabel");
    if (titleLabel != nullptr)
        Tandrel::SVGControl::setProperty (*titleLabel, Tandrel::Ids::value, getText ("SENTRY_CONSENT_TITLE_TEXT"));
}

void SentryConsentController::setupSubtitle()
{
    subtitleLabel = findControl<Tandrel::SVGHtml> (getView(), "SubTitleLabel");
    if (subtitleLabel != nullptr)
        Tandrel::SVGControl::setProperty (*subtitleLabel, Tandrel::Ids::value,
                                          frameSubtitle (getText ("SENTRY_CONSENT_SUBTITLE_TEXT")));
}

void SentryConsentController::setupIcon()
{
    icon = findControl<Tandrel::SVGDynamicIcon> (getView(), "DynamicIcon");
    if (icon != nullptr)
        Tandrel::SVGControl::setProperty (*icon, Tandrel::ButtonIds::icon, "0");
}

void SentryConsentController::setupButtons()
{
    // The button parameter is a reference to the member pointer, so the lookup stores its result
    // in the page. The click handler copies the choice and tests onConsentChosen at click time,
    // which lets the owner set it after construction.
    const auto setup = [this] (Tandrel::SVGButton*& button, const char* elementId, const char* textKey, bool choice)
    {
        button = findControl<Tandrel::SVGButton> (getView(), elementId);
        if (button == nullptr)
            return;
        Tandrel::SVGControl::setProperty (*button, Tandrel::ButtonIds::label, getText (textKey));
        handleButtonClick (Tandrel::SVGControl::getComponentURL (*button), false, [this, choice]
                           {
                               if (onConsentChosen)
                                   onConsentChosen (choice);
                           });
    };
    setup (giveButton, "GiveButton", "SENTRY_CONSENT_GIVE_BUTTON_TEXT", true);
    setup (revokeButton, "RevokeButton", "SENTRY_CONSENT_REVOKE_BUTTON_TEXT", false);
}
