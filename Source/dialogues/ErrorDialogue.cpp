/*
 * Drives the error view with its icon, cancel button and two actions. The constructor loads the
 * view and caches its children; the setters hand their values to DialogueParts, which ignores a
 * child that was not found. Handlers for the two actions also show or hide their buttons, while
 * the cancel button's handler leaves the display alone.
 */
#include <dialogues/DialogueParts.h>
#include <dialogues/ErrorDialogue.h>

#include <SvgViews/button/ButtonIds.h>
#include <SvgViews/button/SVGButton.h>
#include <SvgViews/button/SVGDynamicIcon.h>
#include <SvgViews/core/PropertyIds.h>
#include <SvgViews/text/SVGHtml.h>
#include <SvgViews/text/SVGLabel.h>

ErrorDialogue::ErrorDialogue (KestrowContext& c) : KWViewControllerBase (c)
{
    // Must come before getView and the lookups, which search the loaded view. The IDs are matched
    // exactly, capitals included.
    loadView ("ErrorDialouge");
    auto* view = getView();
    titleLabel = DialogueParts::findChild<Tandrel::SVGLabel> (view, "TitleLabel");
    subTitleLabel = DialogueParts::findChild<Tandrel::SVGHtml> (view, "SubTitleLabel");
    dynamicIcon = DialogueParts::findChild<Tandrel::SVGDynamicIcon> (view, "DynamicIcon");
    cancelButton = DialogueParts::findChild<Tandrel::SVGButton> (view, "CancelButton");
    actionButton1 = DialogueParts::findChild<Tandrel::SVGButton> (view, "ActionButton1");
    actionButton2 = DialogueParts::findChild<Tandrel::SVGButton> (view, "ActionButton2");
}

ErrorDialogue::~ErrorDialogue() = default;

void ErrorDialogue::setTitle (const juce::String& text)
{
    DialogueParts::setProperty (titleLabel, Tandrel::Ids::value, text);
}

void ErrorDialogue::setMessage (const juce::String& text, const juce::String& link)
{
    DialogueParts::setProperty (subTitleLabel, Tandrel::Ids::value, DialogueParts::messageMarkup (text, link));
}

void ErrorDialogue::setIcon (int index)
{
    // The icon property takes the index as text, so 1 is written as "1".
    DialogueParts::setProperty (dynamicIcon, Tandrel::Ids::icon, juce::String (index));
}

void ErrorDialogue::setAction1Text (const juce::String& text)
{
    DialogueParts::setProperty (actionButton1, Tandrel::ButtonIds::label, text);
}

void ErrorDialogue::setAction2Text (const juce::String& text)
{
    DialogueParts::setProperty (actionButton2, Tandrel::ButtonIds::label, text);
}

void ErrorDialogue::setCancelHandler (std::function<void()> handler)
{
    DialogueParts::setClickHandler (*this, cancelButton, std::move (handler));
}

void ErrorDialogue::setAction1Handler (std::function<void()> handler)
{
    // Taken before the handler is moved away, since the moved-from std::function need not be empty
    // or full.
    const bool callable = static_cast<bool> (handler);
    DialogueParts::setClickHandler (*this, actionButton1, std::move (handler));
    // Follows the handler in both directions: a callable one shows the button again after an empty
    // one hid it.
    DialogueParts::setProperty (actionButton1, Tandrel::Ids::visible, callable);
}

void ErrorDialogue::setAction2Handler (std::function<void()> handler)
{
    const bool callable = static_cast<bool> (handler);
    DialogueParts::setClickHandler (*this, actionButton2, std::move (handler));
    DialogueParts::setProperty (actionButton2, Tandrel::Ids::visible, callable);
}

void ErrorDialogue::setAction1Visible (bool visible)
{
    // Overrides the visibility that setAction1Handler chose, so call it after that one. The
    // handler stays entered while the button is hidden.
    DialogueParts::setProperty (actionButton1, Tandrel::Ids::visible, visible);
}

void ErrorDialogue::setAction2Visible (bool visible)
{
    DialogueParts::setProperty (actionButton2, Tandrel::Ids::visible, visible);
}
