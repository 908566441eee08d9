/*
 * Checks how MIDI note numbers are spelled as names, and which typed characters a note-name field
 * lets through given the text it already holds.
 */
#include <CoreLib/gui/MidiNoteNames.h>
#include <CoreLib/gui/NoteNameInput.h>

#include <gtest/gtest.h>

namespace
{
TEST (MidiNoteNames, OctaveConventionsAndAccidentals)
{
    EXPECT_EQ (Tandrel::midiNoteToName (60, true), "C4");
    EXPECT_EQ (Tandrel::midiNoteToName (60, false), "C3");
    EXPECT_EQ (Tandrel::midiNoteToName (61, true), "C#4");

    // Each flag picks sharp (true) or flat (false) for one black key, rising from C#: note 61
    // follows the first, 66 the third and 70 the last. Note 62 is a natural, so none applies.
    EXPECT_EQ (Tandrel::midiNoteNameWithAccidentals (61, true, false, false, false, false), "C#4");
    EXPECT_EQ (Tandrel::midiNoteNameWithAccidentals (61, false, true, true, true, true), "Db4");
    EXPECT_EQ (Tandrel::midiNoteNameWithAccidentals (70, true, true, true, true, false), "Bb4");
    EXPECT_EQ (Tandrel::midiNoteNameWithAccidentals (66, false, false, true, false, false), "F#4");
    EXPECT_EQ (Tandrel::midiNoteNameWithAccidentals (62, false, false, false, false, false), "D4");
}

TEST (NoteNameInput, EditorEntryPointFiltersByTheEditorsText)
{
    // Declared before the editor so that JUCE is running for the editor's whole life, destruction
    // included.
    juce::ScopedJuceInitialiser_GUI gui;
    juce::TextEditor editor;
    EXPECT_EQ (Tandrel::filterNoteNameInput (editor, "g"), "g");
    EXPECT_EQ (Tandrel::filterNoteNameInput (editor, "3"), "");
    editor.setText ("c", false);
    EXPECT_EQ (Tandrel::filterNoteNameInput (editor, "#"), "#");
    EXPECT_EQ (Tandrel::filterNoteNameInput (editor, "9"), "");
    // After "e" a sharp is refused but an octave digit passes.
    editor.setText ("e", false);
    Tandrel::NoteNameInputFilter filter;
    EXPECT_EQ (filter.filterNewText (editor, "#"), "");
    EXPECT_EQ (filter.filterNewText (editor, "4"), "4");
}
} // namespace
