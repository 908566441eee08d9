/*
 * Describes a label to assistive technology as read-only text, with a press action that opens the
 * editor if the label is editable.
 */
#include <SvgViews/core/LabelAccessibilityHandler.h>

namespace Tandrel
{
namespace
{
class ReadOnlyText : public juce::AccessibilityTextValueInterface
{
public:
    explicit ReadOnlyText (juce::Label& l) : label (l) {}

    bool isReadOnly() const override { return true; }
    juce::String getCurrentValueAsString() const override { return label.getText(); }
    void setValueAsString (const juce::String&) override {}

private:
    juce::Label& label;
};

// Called while the handler is being built, so the actions, like the role, follow what isEditable
// says at that moment.
juce::AccessibilityActions actionsFor (juce::Label& label)
{
    if (label.isEditable())
        return juce::AccessibilityActions().addAction (juce::AccessibilityActionType::press,
                                                       [&label] { label.showEditor(); });
    return {};
}
} // namespace

// The base class is built before the label member, so its arguments use the parameter l.
LabelAccessibilityHandler::LabelAccessibilityHandler (juce::Label& l)
    : juce::AccessibilityHandler (l, l.isEditable() ? juce::AccessibilityRole::editableText
                                                    : juce::AccessibilityRole::label,
                                  actionsFor (l), { std::make_unique<ReadOnlyText> (l) }),
      label (l)
{
}

juce::AccessibleState LabelAccessibilityHandler::getCurrentState() const
{
    if (label.isBeingEdited())
        return {};
    return juce::AccessibilityHandler::getCurrentState();
}
} // namespace Tandrel
