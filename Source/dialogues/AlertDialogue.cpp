/*
 * Drives the one-button alert view. The constructor loads the view and keeps pointers to four of
 * its children, and the setters pass a value on to DialogueParts, which skips a null child, so no
 * setter checks for one itself.
 */
#include <dialogues/AlertDialogue.h>
#include <dialogues/DialogueParts.h>

#include <SvgViews/button/ButtonIds.h>
#include <SvgViews/button/SVGButton.h>
#include <SvgViews/button/SVGDynamicIcon.h>
#include <SvgViews/core/PropertyIds.h>
#include <SvgViews/text/SVGHtml.h>
#include <SvgViews/text/SVGLabel.h>

AlertDialogue::AlertDialogue (KestrowContext& c) : KWViewControllerBase (c)
{
    // The view has to be loaded before the lookups below. The IDs must match the view document
    // letter for letter, since a mismatch shows up only as a null pointer.
    loadView ("AlertDialouge");
    auto* view = getView();
    titleLabel = DialogueParts::findChild<Tandrel::SVGLabel> (view, "TitleLabel");
    subTitleLabel = DialogueParts::findChild<Tandrel::SVGHtml> (view, "SubTitleLabel");
    dynamicIcon = DialogueParts::findChild<Tandrel::SVGDynamicIcon> (view, "DynamicIcon");
    actionButton = DialogueParts::findChild<Tandrel::SVGButton> (view, "ActionButton");
}

AlertDialogue::~AlertDialogue() = default;

void AlertDialogue::setTitle (const juce::String& text)
{
    DialogueParts::setProperty (titleLabel, Tandrel::Ids::value, text);
}

void AlertDialogue::setMessage (const juce::String& text, const juce::String& link)
{
    DialogueParts::setProperty (subTitleLabel, Tandrel::Ids::value, DialogueParts::messageMarkup (text, link));
}

void AlertDialogue::setIcon (int index)
{
    DialogueParts::setProperty (dynamicIcon, Tandrel::Ids::icon, juce::String (index));
}

void AlertDialogue::setActionButtonText (const juce::String& text)
{
    DialogueParts::setProperty (actionButton, Tandrel::ButtonIds::label, text);
}

void AlertDialogue::setActionHandler (std::function<void()> handler)
{
    // An empty handler just takes the earlier one away.
    DialogueParts::setClickHandler (*this, actionButton, std::move (handler));
}
