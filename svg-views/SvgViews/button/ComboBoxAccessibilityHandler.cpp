/*
 * Describes the combo box to assistive technology by asking it afresh on each query. No title or
 * open state is stored here, so nothing has to be kept in step.
 */
#include <SvgViews/button/ComboBoxAccessibilityHandler.h>
#include <SvgViews/button/SVGComboBox.h>

namespace Tandrel
{
// The two actions and the combo member hold references, so the combo box must outlive this
// handler.
ComboBoxAccessibilityHandler::ComboBoxAccessibilityHandler (SVGComboBox& comboBox)
    : juce::AccessibilityHandler (comboBox, juce::AccessibilityRole::comboBox,
                                  juce::AccessibilityActions()
                                      .addAction (juce::AccessibilityActionType::press, [&comboBox] { comboBox.openPopup(); })
                                      .addAction (juce::AccessibilityActionType::showMenu, [&comboBox] { comboBox.openPopup(); })),
      combo (comboBox)
{
}

juce::String ComboBoxAccessibilityHandler::getTitle() const
{
    auto title = combo.getTitle();
    // Without a selected item the title stands alone; with "Large" selected, "Size" becomes "Size
    // selected Large".
    if (auto* button = combo.getSelectedItemButton())
        title << " selected " << button->getButtonText();
    return title;
}

juce::AccessibleState ComboBoxAccessibilityHandler::getCurrentState() const
{
    const auto state = juce::AccessibilityHandler::getCurrentState().withExpandable();
    return combo.isPopupVisible() ? state.withExpanded() : state.withCollapsed();
}
} // namespace Tandrel
