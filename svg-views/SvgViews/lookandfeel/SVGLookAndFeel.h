#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace Tandrel
{
/** The framework's base look-and-feel. The views draw nearly everything from their SVG artwork, so it adds
    only three things to juce::LookAndFeel_V3: typefaces made from font data compiled into the program, found
    by the family names the documents use without any font being installed; colours for four look-and-feel
    slots from the compiled-in colour tables; and an outlined scroll-bar thumb.

    Typefaces are keyed "name{BOLD}{ITALIC}" (underline is not part of the key); only an exact key is found,
    anything else is resolved as juce::LookAndFeel resolves it.

    Lifecycle: the application registers its faces with addTypeface before it makes the look-and-feel the
    default, and changes the registry no more afterwards. JUCE keeps the typefaces it resolved through the
    earlier default, so the caller clears juce::Typeface's cache after setting it.

    Threading: message thread only; lookups take no lock because the registry no longer changes once the
    look-and-feel is in use.
    @see EmbeddedFaces */
class SVGLookAndFeel : public juce::LookAndFeel_V3
{
public:
    /** The colour keys whose slots loadKeyColours fills, in this order. */
    static constexpr int numKeyColours = 4;
    static const char* const keyColourNames[numKeyColours];

    SVGLookAndFeel();
    ~SVGLookAndFeel() override;

    /** Makes a typeface of the font data and stores it under the key of the name and style flags
        (juce::Font::bold, italic; underlined is ignored), replacing an earlier one of that key. The data is
        copied. */
    void addTypeface (const void* data, size_t size, const juce::String& typefaceName, int styleFlags);

    /** "name", then "{BOLD}" and "{ITALIC}" as the flags say. */
    static juce::String typefaceKey (const juce::String& typefaceName, int styleFlags);

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override;

    void drawScrollbar (juce::Graphics& g, juce::ScrollBar& scrollbar, int x, int y, int width, int height,
                        bool isScrollbarVertical, int thumbStartPosition, int thumbSize, bool isMouseOver,
                        bool isMouseDown) override;

    /** Reads prefix + "KeyColours_json" and prefix + "ProductColours_json" from the compiled-in resources.
        Only when both are JSON objects: for each key colour name the table of key colours holds, the slot
        takes that colour's ARGB value as a colour id, and the look-and-feel colour of that id becomes the
        product table's colour of the key (transparent black when it has none). Anything missing or
        unreadable sets nothing. */
    void loadKeyColours (const juce::String& resourcePrefix);

    /** The colour id a slot holds (0: unset), by index into keyColourNames. */
    juce::uint32 getKeyColourId (int index) const noexcept { return keyColourIds[static_cast<size_t> (index)]; }

    /** Switches the outlined thumb of drawScrollbar on or off; off after construction. */
    void setOutlinedThumb (bool shouldOutline) noexcept { outlinedThumb = shouldOutline; }
    bool hasOutlinedThumb() const noexcept { return outlinedThumb; }

private:
    juce::HashMap<juce::String, juce::Typeface::Ptr> typefaces { 101 };
    bool outlinedThumb = false;
    std::array<juce::uint32, numKeyColours> keyColourIds {};

    JUCE_DECLARE_NON_COPYABLE (SVGLookAndFeel)
};
} // namespace Tandrel
