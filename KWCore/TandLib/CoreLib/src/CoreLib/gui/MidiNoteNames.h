#pragma once

#include <juce_core/juce_core.h>

namespace Tandrel
{
/** The MIDI note name with a sharp and the octave; middle C in octave 4 when the flag is set, else 3. */
juce::String midiNoteToName (int note, bool middleCIsOctave4);

/** The note name with the octave (middle C in octave 4); each black key (pitch classes 1, 3, 6, 8, 10)
    takes its sharp name when its flag is set, else its flat name. */
juce::String midiNoteNameWithAccidentals (int note, bool sharp1, bool sharp3, bool sharp6, bool sharp8, bool sharp10);
} // namespace Tandrel
