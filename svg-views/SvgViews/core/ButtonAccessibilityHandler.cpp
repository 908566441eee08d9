/*
 * Describes a button to screen readers. Role, actions and value interface are settled when the
 * handler is built, whereas state, title and the "On" or "Off" text are read from the button at
 * each request.
 */
#include <SvgViews/core/ButtonAccessibilityHandler.h>

namespace Tandrel
{
namespace
{
class ToggleValue : public juce::AccessibilityTextValueInterface
{
public:
    explicit ToggleValue (juce::Button& b) : button (b) {}
    bool isReadOnly() const override { return true; }
    juce::String getCurrentValueAsString() const override { return button.getToggleState() ? "On" : "Off"; }
    void setValueAsString (const juce::String&) override {}

private:
    juce::Button& button;
};

juce::AccessibilityActions actionsOf (juce::Button& button)
{
    // A press goes through triggerClick, which posts the click as a message, so its effects come
    // after this call has returned. The toggle action below sets the state directly and notifies
    // the listeners.
    auto actions = juce::AccessibilityActions().addAction (juce::AccessibilityActionType::press,
                                                           [&button] { button.triggerClick(); });
    if (button.isToggleable())
        actions = actions.addAction (juce::AccessibilityActionType::toggle, [&button]
                                     { button.setToggleState (! button.getToggleState(), juce::sendNotification); });
    return actions;
}

juce::AccessibilityHandler::Interfaces interfacesOf (juce::Button& button)
{
    if (button.isToggleable())
        return { std::make_unique<ToggleValue> (button) };
    return {};
}
} // namespace

// A non-zero radio group makes the role a radio button. A later change of the group or of
// toggleability shows in the role and actions only after the handler has been rebuilt.
ButtonAccessibilityHandler::ButtonAccessibilityHandler (juce::Button& b)
    : juce::AccessibilityHandler (b, b.getRadioGroupId() != 0 ? juce::AccessibilityRole::radioButton : juce::AccessibilityRole::button,
                                  actionsOf (b), interfacesOf (b)),
      button (b)
{
}

juce::AccessibleState ButtonAccessibilityHandler::getCurrentState() const
{
    auto state = juce::AccessibilityHandler::getCurrentState();
    if (button.isToggleable())
    {
        state = state.withCheckable();
        if (button.getToggleState())
            state = state.withChecked();
    }
    return state;
}

juce::String ButtonAccessibilityHandler::getTitle() const
{
    // A title set on the component takes precedence over the button text.
    const auto title = juce::AccessibilityHandler::getTitle();
    return title.isEmpty() ? button.getButtonText() : title;
}
} // namespace Tandrel
