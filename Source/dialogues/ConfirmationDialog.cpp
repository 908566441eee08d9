/*
 * Drives the question view with its cancel button and two choices. The constructor loads the view
 * and looks its children up once; the setters then write properties or enter click handlers
 * through DialogueParts, which tolerates a null child. Setting a choice's handler also decides
 * whether its button shows, so a page that wants another visibility must set it afterwards.
 */
#include <dialogues/ConfirmationDialog.h>
#include <dialogues/DialogueParts.h>

#include <SvgViews/button/ButtonIds.h>
#include <SvgViews/button/SVGButton.h>
#include <SvgViews/core/PropertyIds.h>
#include <SvgViews/text/SVGHtml.h>
#include <SvgViews/text/SVGLabel.h>

ConfirmationDialog::ConfirmationDialog (KestrowContext& c) : KWViewControllerBase (c)
{
    loadView ("ConfirmationDialog");
    auto* view = getView();
    // The IDs begin in lower case here, unlike those of the alert and the error dialogue.
    titleLabel = DialogueParts::findChild<Tandrel::SVGLabel> (view, "titleLabel");
    subtitleLabel = DialogueParts::findChild<Tandrel::SVGHtml> (view, "subtitleLabel");
    cancelButton = DialogueParts::findChild<Tandrel::SVGButton> (view, "cancelButton");
    actionButton1 = DialogueParts::findChild<Tandrel::SVGButton> (view, "actionButton1");
    actionButton2 = DialogueParts::findChild<Tandrel::SVGButton> (view, "actionButton2");
}

ConfirmationDialog::~ConfirmationDialog() = default;

void ConfirmationDialog::setTitle (const juce::String& text)
{
    DialogueParts::setProperty (titleLabel, Tandrel::Ids::value, text);
}

void ConfirmationDialog::setMessage (const juce::String& text)
{
    DialogueParts::setProperty (subtitleLabel, Tandrel::Ids::value, DialogueParts::plainMessageMarkup (text));
}

void ConfirmationDialog::setAction1Text (const juce::String& text)
{
    DialogueParts::setProperty (actionButton1, Tandrel::ButtonIds::label, text);
}

void ConfirmationDialog::setAction2Text (const juce::String& text)
{
    DialogueParts::setProperty (actionButton2, Tandrel::ButtonIds::label, text);
}

void ConfirmationDialog::setCancelHandler (std::function<void()> handler)
{
    DialogueParts::setClickHandler (*this, cancelButton, std::move (handler));
}

void ConfirmationDialog::setAction1Handler (std::function<void()> handler)
{
    // Read before the move, because a moved-from std::function is left in an unspecified state and
    // could no longer tell.
    const bool callable = static_cast<bool> (handler);
    DialogueParts::setClickHandler (*this, actionButton1, std::move (handler));
    DialogueParts::setProperty (actionButton1, Tandrel::Ids::visible, callable);
}

void ConfirmationDialog::setAction2Handler (std::function<void()> handler)
{
    const bool callable = static_cast<bool> (handler);
    DialogueParts::setClickHandler (*this, actionButton2, std::move (handler));
    // An empty handler hides the button, so a choice without an action is not offered.
    DialogueParts::setProperty (actionButton2, Tandrel::Ids::visible, callable);
}

void ConfirmationDialog::setAction2Visible (bool visible)
{
    // Changes the display only and keeps the handler entered. The last call wins, so a later
    // setAction2Handler decides anew.
    DialogueParts::setProperty (actionButton2, Tandrel::Ids::visible, visible);
}
