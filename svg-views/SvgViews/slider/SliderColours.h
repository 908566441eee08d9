#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Tandrel
{
/** The colour rows of the sliders and dials. Their values are arrays of two colour texts, read as
    juce::Colour::fromString reads them (the last eight hexadecimal digits of the text). Message thread only. */

/** True for an array of two elements, the only value the colour rows act on. */
bool isColourPair (const juce::var& value);

/** Solid fills and strokes of exactly the first colour below the component get the second. False, and
    nothing changed, when the value is not an array of two elements or there is no component. */
bool replaceColourPair (const juce::var& pair, juce::Component* component);

/** Every path below the component gets the second colour (the first is not used). False, and nothing
    changed, when the value is not an array of two elements or there is no component. */
bool recolourWithSecond (const juce::var& pair, juce::Component* component);
} // namespace Tandrel
