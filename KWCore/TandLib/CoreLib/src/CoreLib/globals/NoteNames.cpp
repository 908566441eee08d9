/*
 * Turns note names into MIDI note numbers and vets such names while they are typed. A name is read
 * as a letter, an optional accidental, an optional sign and one octave digit. The input filter
 * keeps no state and judges new text only by what the field already holds.
 */
#include <CoreLib/globals/NoteNames.h>

#include <cwctype>

namespace Tandrel
{
int noteLetterToSemitone (juce::juce_wchar letter)
{
    switch (juce::CharacterFunctions::toLowerCase (letter))
    {
        case 'c': return 0;
        case 'd': return 2;
        case 'e': return 4;
        case 'f': return 5;
        case 'g': return 7;
        case 'a': return 9;
        case 'b': return 11;
        default: return -1;
    }
}

// With -1 as the lowest octave, "c4" gives 0 + 12 * (1 + 4) = 60; with -2 it gives 72. The result
// is not held to 127: "b9" gives 131 in the first case.
int noteNameToMidiNote (const juce::String& name, bool lowestOctaveIsMinusOne)
{
    auto t = name.trim().toLowerCase().removeCharacters (" ");
    if (t.isEmpty())
        return -1;
    // A name without an octave gets the lowest one, so "c" gives 0 under both settings.
    if (! juce::CharacterFunctions::isDigit (t.getLastCharacter()))
        t << (lowestOctaveIsMinusOne ? "-1" : "-2");

    const int base = lowestOctaveIsMinusOne ? 1 : 2;
    const int s = noteLetterToSemitone (t[0]);
    if (s < 0)
        return -1;

    const auto octave = t.getLastCharacter();
    if (! juce::CharacterFunctions::isDigit (octave))
        return -1;
    const int k = octave - '0';

    // The length tells the form: "c4" has 2 characters, "c#4" and "c-1" have 3, "c#-1" has 4.
    switch (t.length())
    {
        case 2:
            return s + 12 * (base + k);
        case 3:
            switch (t[1])
            {
                case '#': return s + 1 + 12 * (base + k);
                case 'b': return s - 1 + 12 * (base + k);
                case '+': return s + 12 * (base + k);
                case '-': return s + 12 * (base - k);
                default: return -1;
            }
        case 4:
        {
            const int accidental = t[1] == '#' ? 1 : t[1] == 'b' ? -1 : 0;
            if (accidental == 0)
                return -1;
            if (t[2] == '+')
                return s + accidental + 12 * (base + k);
            if (t[2] == '-')
                return s + accidental + 12 * (base - k);
            return -1;
        }
        default:
            return -1;
    }
}

juce::String filterNoteNameInput (const juce::String& current, const juce::String& newText)
{
    // Room for a letter and a digit, plus one place each for a sharp or minus already typed: "c#-"
    // still takes a digit, "c4" takes nothing more.
    const int a = current.contains ("#") ? 1 : 0;
    const int b = current.contains ("-") ? 1 : 0;
    const int length = current.length();

    if (newText.isEmpty() || length >= a + b + 2)
        return {};
    if (current.isEmpty() ? ! juce::String ("acbdefg").containsIgnoreCase (newText)
                          : ! juce::String ("#-012345678").contains (newText))
        return {};
    if (newText == "#" && length != 1)
        return {};
    if (newText == "#" && current.containsAnyOf ("beBE"))
        return {};
    // A minus may only follow the letter or its sharp.
    if (newText == "-" && length != a + 1)
        return {};
    return newText;
}

int readDecimal (const char*& cursor)
{
    // Unsigned arithmetic: a run of digits too long for an int wraps instead of overflowing.
    unsigned int value = 0;
    // "12a" gives 12 and leaves the cursor at "a"; a null cursor gives 0. The cast to unsigned
    // char keeps bytes above 127 from turning negative.
    while (cursor != nullptr && *cursor != 0 && std::iswdigit (static_cast<wint_t> (static_cast<unsigned char> (*cursor))))
        value = value * 10u + static_cast<unsigned int> (*cursor++ - '0');
    return static_cast<int> (value);
}
} // namespace Tandrel
