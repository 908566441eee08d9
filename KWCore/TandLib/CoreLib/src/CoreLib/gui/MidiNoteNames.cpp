/*
 * Names MIDI notes through JUCE, with the octave included; the second function picks sharp or flat
 * from the note's pitch class.
 */
#include <CoreLib/gui/MidiNoteNames.h>

#include <juce_audio_basics/juce_audio_basics.h>

namespace Tandrel
{
juce::String midiNoteToName (int note, bool middleCIsOctave4)
{
    return juce::MidiMessage::getMidiNoteName (note, true, true, middleCIsOctave4 ? 4 : 3);
}

juce::String midiNoteNameWithAccidentals (int note, bool sharp1, bool sharp3, bool sharp6, bool sharp8, bool sharp10)
{
    bool useSharps = true;
    // Adding 12 before the second remainder keeps the class in 0 to 11 for negative notes too: -11
    // gives 1.
    switch (((note % 12) + 12) % 12)
    {
        case 1: useSharps = sharp1; break;
        case 3: useSharps = sharp3; break;
        case 6: useSharps = sharp6; break;
        case 8: useSharps = sharp8; break;
        case 10: useSharps = sharp10; break;
        default: break;
    }
    return juce::MidiMessage::getMidiNoteName (note, useSharps, true, 4);
}
} // namespace Tandrel
