#pragma once

#include <pagebase/KWViewControllerBase.h>

#include <functional>

namespace Tandrel
{
class SVGButton;
class SVGHtml;
class SVGLabel;
} // namespace Tandrel

/** A question over the view "ConfirmationDialog": a title, a message (its lines as they stand), a cancel
    button and up to two choices. It holds no logic: the page that makes it fills it, adds its view on top of
    its own and removes the view in a handler. A child missing from the document, or of another class, is null
    and its setters do nothing.

    Threading: message thread only. The handlers run on it.
    @see AlertDialogue, ErrorDialogue */
class ConfirmationDialog : public KWViewControllerBase
{
public:
    explicit ConfirmationDialog (KestrowContext& context);
    ~ConfirmationDialog() override;

    void setTitle (const juce::String& text);
    /** The message as markup, each line inserted as it stands. */
    void setMessage (const juce::String& text);
    void setAction1Text (const juce::String& text);
    void setAction2Text (const juce::String& text);
    /** Replaces the cancel button's handler; its visibility is left alone. */
    void setCancelHandler (std::function<void()> handler);
    /** Replace a choice's handler and show its button exactly when the handler is not empty. */
    void setAction1Handler (std::function<void()> handler);
    void setAction2Handler (std::function<void()> handler);
    void setAction2Visible (bool visible);

    Tandrel::SVGLabel* getTitleLabel() const noexcept { return titleLabel; }
    Tandrel::SVGHtml* getMessageView() const noexcept { return subtitleLabel; }
    Tandrel::SVGButton* getCancelButton() const noexcept { return cancelButton; }
    Tandrel::SVGButton* getAction1Button() const noexcept { return actionButton1; }
    Tandrel::SVGButton* getAction2Button() const noexcept { return actionButton2; }

private:
    Tandrel::SVGLabel* titleLabel = nullptr;
    Tandrel::SVGHtml* subtitleLabel = nullptr;
    Tandrel::SVGButton* cancelButton = nullptr;
    Tandrel::SVGButton* actionButton1 = nullptr;
    Tandrel::SVGButton* actionButton2 = nullptr;

    JUCE_DECLARE_NON_COPYABLE (ConfirmationDialog)
};
