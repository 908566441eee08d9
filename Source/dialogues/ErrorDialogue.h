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

/** An error over the view "ErrorDialouge": a title, a message (markup, each line optionally a link), an icon
    of the "AlertIcon" genre, a cancel button and up to two actions. It holds no logic: the page that makes it
    fills it, adds its view on top of its own and removes the view in a handler. A child missing from the
    document, or of another class, is null and its setters do nothing.

    Threading: message thread only. The handlers run on it.
    @see AlertDialogue, ConfirmationDialog */
class ErrorDialogue : public KWViewControllerBase
{
public:
    explicit ErrorDialogue (KestrowContext& context);
    ~ErrorDialogue() override;

    void setTitle (const juce::String& text);
    /** The message as markup, every line wrapped in a link to the address when it is not empty. */
    void setMessage (const juce::String& text, const juce::String& link);
    /** The icon's layer by index (0 a warning, 1 information). */
    void setIcon (int index);
    void setAction1Text (const juce::String& text);
    void setAction2Text (const juce::String& text);
    /** Replaces the cancel button's handler; its visibility is left alone. */
    void setCancelHandler (std::function<void()> handler);
    /** Replace an action's handler and show its button exactly when the handler is not empty. */
    void setAction1Handler (std::function<void()> handler);
    void setAction2Handler (std::function<void()> handler);
    void setAction1Visible (bool visible);
    void setAction2Visible (bool visible);

    Tandrel::SVGLabel* getTitleLabel() const noexcept { return titleLabel; }
    Tandrel::SVGHtml* getMessageView() const noexcept { return subTitleLabel; }
    Tandrel::SVGDynamicIcon* getIcon() const noexcept { return dynamicIcon; }
    Tandrel::SVGButton* getCancelButton() const noexcept { return cancelButton; }
    Tandrel::SVGButton* getAction1Button() const noexcept { return actionButton1; }
    Tandrel::SVGButton* getAction2Button() const noexcept { return actionButton2; }

private:
    Tandrel::SVGLabel* titleLabel = nullptr;
    Tandrel::SVGHtml* subTitleLabel = nullptr;
    Tandrel::SVGDynamicIcon* dynamicIcon = nullptr;
    Tandrel::SVGButton* cancelButton = nullptr;
    Tandrel::SVGButton* actionButton1 = nullptr;
    Tandrel::SVGButton* actionButton2 = nullptr;

    JUCE_DECLARE_NON_COPYABLE (ErrorDialogue)
};
