/*
 * Hands the editor's current text and the new input to the string overload of filterNoteNameInput,
 * for direct callers and for the text editor's filter hook.
 */
#include <CoreLib/globals/NoteNames.h>
#include <CoreLib/gui/NoteNameInput.h>

namespace Tandrel
{
juce::String filterNoteNameInput (juce::TextEditor& editor, const juce::String& newText)
{
    return filterNoteNameInput (editor.getText(), newText);
}

juce::String NoteNameInputFilter::filterNewText (juce::TextEditor& editor, const juce::String& newInput)
{
    return filterNoteNameInput (editor, newInput);
}
} // namespace Tandrel
