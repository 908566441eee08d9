/*
 * Lets a screen-reader user open a label's editor by turning the press action and two keys into a
 * simulated mouse click. Both routes end in simulateClick, which sends a press and a release
 * through the window's peer, so the label takes its ordinary mouse path. The label must outlive
 * the handler, which holds a reference to it.
 */
#include <pagebase/CustomLabelAccessibilityHandler.h>

namespace Accessibility
{
// The base class is built before the members, so it is given the parameter and a static function,
// not the label field. The press action is decided here, once, while keyPressed asks afresh
// whether the label is editable.
CustomLabelAccessibilityHandler::CustomLabelAccessibilityHandler (juce::Label& labelToServe, juce::String titleToUse)
    : juce::AccessibilityHandler (labelToServe, juce::AccessibilityRole::staticText, getAccessibilityActions (labelToServe)),
      label (labelToServe),
      title (std::move (titleToUse))
{
    label.addKeyListener (this);
}

// Without this the label would keep a dangling listener pointer.
CustomLabelAccessibilityHandler::~CustomLabelAccessibilityHandler() { label.removeKeyListener (this); }

juce::String CustomLabelAccessibilityHandler::getTitle() const { return title; }

juce::String CustomLabelAccessibilityHandler::getDescription() const { return label.getDescription(); }

juce::String CustomLabelAccessibilityHandler::getHelp() const { return label.getHelpText(); }

bool CustomLabelAccessibilityHandler::keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent)
{
    const auto code = key.getKeyCode();
    if (originatingComponent == &label && isEditable (label) && hasFocus (true) && (code == 32 || code == 13))
        simulateClick (label);
    return false;
}

juce::AccessibilityActions CustomLabelAccessibilityHandler::getAccessibilityActions (juce::Label& label)
{
    if (! isEditable (label))
        return {};
    // The action may be invoked long after it was created, so it must not rely on the label still
    // existing.
    juce::Component::SafePointer<juce::Label> target (&label);
    return juce::AccessibilityActions().addAction (juce::AccessibilityActionType::press, [target]
    {
        if (target == nullptr)
            return;
        target->showEditor();
        // Opening the editor can run callbacks that delete the label, hence the second check.
        if (target != nullptr)
            simulateClick (*target);
    });
}

void CustomLabelAccessibilityHandler::simulateClick (juce::Label& label)
{
    juce::Component::SafePointer<juce::Label> target (&label);
    sendMouseEvent (label, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier));
    // The press and the release are two events apart in time, as a hand's would be.
    juce::Thread::sleep (1);
    // Handling the press may have deleted the label. The empty modifiers mean that no button is
    // down, which makes this event the release.
    if (target != nullptr)
        sendMouseEvent (*target, {});
}

void CustomLabelAccessibilityHandler::sendMouseEvent (juce::Label& label, juce::ModifierKeys modifiers)
{
    auto* peer = label.getPeer();
    if (peer == nullptr)
        return;
    const auto& window = peer->getComponent();
    // A label's bounds are relative to its parent, so the centre is converted from there. A 200 by
    // 20 label at (100, 40) has its centre at (200, 50); with the parent at (10, 30) in the
    // window, the event goes to (210, 80).
    const auto centre = window.getLocalPoint (label.getParentComponent(), label.getBounds().getCentre()).toFloat();
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, centre, modifiers,
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                            juce::Time::currentTimeMillis());
}

bool CustomLabelAccessibilityHandler::isEditable (const juce::Label& label)
{
    return label.isEditableOnSingleClick() || label.isEditableOnDoubleClick();
}
} // namespace Accessibility
