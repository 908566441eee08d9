#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Accessibility
{
/** The accessibility handler of an editable text field (the login page's fields, the navigation's search
    field): a static text with a title of its own whose press action and space/Return keys open the field's
    editor as a click would, so that a screen-reader user can type into it.

    It listens to the label's keys from construction to destruction. Install it through the label's
    accessibility handler factory (Tandrel::SVGLabel::setAccessibilityHandlerFactory).

    Threading: message thread only. A simulated click blocks the message thread for 1 ms. */
class CustomLabelAccessibilityHandler : public juce::AccessibilityHandler, public juce::KeyListener
{
public:
    CustomLabelAccessibilityHandler (juce::Label& label, juce::String title);
    ~CustomLabelAccessibilityHandler() override;

    juce::String getTitle() const override;
    /** The label's own description. */
    juce::String getDescription() const override;
    /** The label's own help text. */
    juce::String getHelp() const override;

    /** Space or Return on the label while it is editable and this handler (or a child) has accessibility focus
        opens the editor through a simulated click. Always false, so the key goes on to other listeners. */
    bool keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent) override;

    /** Press for an editable label (opens the editor, then clicks it); none for a fixed one. */
    static juce::AccessibilityActions getAccessibilityActions (juce::Label& label);
    /** A left-button press at the label's centre, 1 ms, then the release, through the label's window. */
    static void simulateClick (juce::Label& label);
    /** One mouse event at the label's centre in its window's coordinates, stamped now. Nothing off screen. */
    static void sendMouseEvent (juce::Label& label, juce::ModifierKeys modifiers);

private:
    static bool isEditable (const juce::Label& label);

    juce::Label& label;
    juce::String title;
};
} // namespace Accessibility
