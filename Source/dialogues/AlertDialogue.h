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

/** An alert with one button over the view "AlertDialouge": a title, a message (markup, each line optionally
    a link), an icon of the "AlertIcon" genre and an action button. It holds no logic: the page that makes it
    fills it, adds its view on top of its own and removes the view in the button's handler. A child missing
    from the document, or of another class, is null and its setters do nothing.

    Threading: message thread only. The handler runs on it.
    @see ErrorDialogue, ConfirmationDialog */
class AlertDialogue : public KWViewControllerBase
{
public:
    explicit AlertDialogue (KestrowContext& context);
    ~AlertDialogue() override;

    void setTitle (const juce::String& text);
    /** The message as markup, every line wrapped in a link to the address when it is not empty. */
    void setMessage (const juce::String& text, const juce::String& link);
    /** The icon's layer by index (0 a warning, 1 information). */
    void setIcon (int index);
    void setActionButtonText (const juce::String& text);
    /** Replaces the button's handler; the button stays visible. */
    void setActionHandler (std::function<void()> handler);

    Tandrel::SVGLabel* getTitleLabel() const noexcept { return titleLabel; }
    Tandrel::SVGHtml* getMessageView() const noexcept { return subTitleLabel; }
    Tandrel::SVGDynamicIcon* getIcon() const noexcept { return dynamicIcon; }
    Tandrel::SVGButton* getActionButton() const noexcept { return actionButton; }

private:
    Tandrel::SVGLabel* titleLabel = nullptr;
    Tandrel::SVGHtml* subTitleLabel = nullptr;
    Tandrel::SVGDynamicIcon* dynamicIcon = nullptr;
    Tandrel::SVGButton* actionButton = nullptr;

    JUCE_DECLARE_NON_COPYABLE (AlertDialogue)
};
