#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Tandrel
{
class SVGComboBox;

/** The combo box's accessibility: role combo box; the title is the combo box's title, " selected " and the
    selected item's text; expandable, expanded while the list is open; press and show-menu open the list.
    Message thread only. @see SVGComboBox */
class ComboBoxAccessibilityHandler : public juce::AccessibilityHandler
{
public:
    explicit ComboBoxAccessibilityHandler (SVGComboBox& comboBox);

    juce::String getTitle() const override;
    juce::AccessibleState getCurrentState() const override;

private:
    SVGComboBox& combo;
};
} // namespace Tandrel
