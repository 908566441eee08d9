#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Tandrel
{
/** What a juce::Button answers to assistive technology: the role of a button (a radio button inside a radio
    group), a press action that clicks it, and for a toggleable button a toggle action, a checkable state and
    the read-only value "On" or "Off"; its text as title when it has none, its tooltip as help. JUCE keeps its
    own handler private, so a class that wraps the button's handler (AccessibilityWrapper) builds this one.
    Message thread only. */
class ButtonAccessibilityHandler : public juce::AccessibilityHandler
{
public:
    explicit ButtonAccessibilityHandler (juce::Button& button);

    juce::AccessibleState getCurrentState() const override;
    juce::String getTitle() const override;
    juce::String getHelp() const override { return button.getTooltip(); }

private:
    juce::Button& button;
};
} // namespace Tandrel
