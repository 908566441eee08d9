#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Tandrel
{
/** What a juce::Label answers to assistive technology: its text as title and read-only value, its tooltip as
    help, the role of editable text with a press action that opens the editor when it is editable, and no
    state of its own while it edits (focus then belongs to the editor). JUCE keeps its own handler private, so
    a class that wraps the label's handler (AccessibilityWrapper) builds this one instead.
    Message thread only. */
class LabelAccessibilityHandler : public juce::AccessibilityHandler
{
public:
    explicit LabelAccessibilityHandler (juce::Label& label);

    juce::String getTitle() const override { return label.getText(); }
    juce::String getHelp() const override { return label.getTooltip(); }
    juce::AccessibleState getCurrentState() const override;

private:
    juce::Label& label;
};
} // namespace Tandrel
