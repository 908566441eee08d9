#pragma once

#include <juce_core/juce_core.h>

namespace Tandrel
{
/** c 0, d 2, e 4, f 5, g 7, a 9, b 11 (either case); -1 for any other character. */
int noteLetterToSemitone (juce::juce_wchar letter);

/** "c4", "C#3", "db-1", "c" (lowest octave) to a MIDI note; -1 when it is not a note name. */
int noteNameToMidiNote (const juce::String& name, bool lowestOctaveIsMinusOne);

/** The filtering step of a note-name text field: newText when it may follow the current text, else
    the empty text (rejected). */
juce::String filterNoteNameInput (const juce::String& current, const juce::String& newText);

/** Reads the decimal digits at the cursor, advancing it past them; 0 when there are none. */
int readDecimal (const char*& cursor);
} // namespace Tandrel
