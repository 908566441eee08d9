#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace Tandrel
{
/** The font faces compiled into the program, by the family names that view documents and look-and-feels
    use. JUCE on Linux resolves other family names through the installed fonts, so text in any other face
    would draw differently (or not at all) from machine to machine. Any thread. */
namespace EmbeddedFaces
{
struct Face
{
    const char* family;   ///< the name in documents ("font-family") and in juce::Font
    const char* resource; ///< the symbol of the font file in the resource index
};

const std::vector<Face>& all();

bool isEmbeddedFamily (const juce::String& family);

/** A typeface over the resource's bytes (read in place), or null for a family that is not embedded. */
juce::Typeface::Ptr createTypeface (const juce::String& family);
} // namespace EmbeddedFaces
} // namespace Tandrel
