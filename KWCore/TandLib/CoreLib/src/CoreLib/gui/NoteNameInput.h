#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Tandrel
{
/** The filtering step of a note-name text field: the typed text when it may follow the editor's text,
    else the empty text (rejected). */
juce::String filterNoteNameInput (juce::TextEditor& editor, const juce::String& newText);

/** A text-editor input filter that accepts only note names such as "c#-1" or "G4". */
class NoteNameInputFilter : public juce::TextEditor::InputFilter
{
public:
    juce::String filterNewText (juce::TextEditor& editor, const juce::String& newInput) override;
};
} // namespace Tandrel
