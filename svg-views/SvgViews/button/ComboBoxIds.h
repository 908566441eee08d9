/*
 * Declares the property names shared by the code that sets combo box properties and the code that
 * reacts to them, one juce::Identifier per name. JUCE pools the text of identifiers, so comparing
 * two of them compares pointers rather than characters, and an identifier made elsewhere from the
 * same text equals the one here. The quoted text is the key in a property tree; the C++ name is
 * just a handle to it.
 */
#pragma once

#include <juce_core/juce_core.h>

/** The properties that the combo box reads and writes besides the framework's own (core/PropertyIds.h) and
    the buttons' (ButtonIds.h). */
namespace Tandrel
{
namespace ComboIds
{
// inline gives the program a single object per name however many source files include the header;
// plain const objects at namespace scope would be made again in each of them.
inline const juce::Identifier items ("items");
inline const juce::Identifier itemsEnabled ("itemsEnabled");
inline const juce::Identifier autoFill ("autoFill");
inline const juce::Identifier autoFillOffset ("autoFillOffset");
inline const juce::Identifier suffix ("suffix");
inline const juce::Identifier selectedItem ("selectedItem");
inline const juce::Identifier selectedIndex ("selectedIndex");
inline const juce::Identifier forceSelectUpdate ("forceSelectUpdate");
inline const juce::Identifier forceUpdate ("forceUpdate");
inline const juce::Identifier delay ("delay");
inline const juce::Identifier cellSpacing ("cellSpacing");
inline const juce::Identifier popupHOffset ("popupHOffset");
inline const juce::Identifier popupPadding ("popupPadding");
inline const juce::Identifier hAlign ("hAlign");
inline const juce::Identifier vAlign ("vAlign");
inline const juce::Identifier autoResize ("autoResize");
inline const juce::Identifier autoFit ("autoFit");
inline const juce::Identifier fixedArrow ("fixedArrow");
inline const juce::Identifier scrollColour ("scrollColour");
inline const juce::Identifier scrollThumbColour ("scrollThumbColour");
inline const juce::Identifier vScroll ("vScroll");
inline const juce::Identifier useTextForInfo ("useTextForInfo");
inline const juce::Identifier textColour ("textColour");
inline const juce::Identifier midiSource ("midiSource");
inline const juce::Identifier midiValue ("midiValue");
inline const juce::Identifier index ("index");
inline const juce::Identifier spacing ("spacing");
inline const juce::Identifier horizontal ("horizontal");
inline const juce::Identifier hBars ("hBars");
inline const juce::Identifier showUnderlay ("showUnderlay");
inline const juce::Identifier toggle ("toggle");
} // namespace ComboIds
} // namespace Tandrel
