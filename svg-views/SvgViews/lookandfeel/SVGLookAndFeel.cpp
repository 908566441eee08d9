/*
 * Answers JUCE's requests for typefaces, colours and scroll bars from data registered or loaded
 * beforehand. Storing and finding a typeface go through the same key function, so both sides agree
 * on the spelling. The colour tables are read in the constructor and end up as ordinary
 * look-and-feel colours, found by ids that are themselves colour values.
 */
#include <SvgViews/core/SVGManager.h>
#include <SvgViews/lookandfeel/SVGLookAndFeel.h>

namespace Tandrel
{
const char* const SVGLookAndFeel::keyColourNames[numKeyColours] = {
    "activeHighlightColour", "iioHighlightsColour", "sliderThumbColour", "sliderBackgroundColour"
};

SVGLookAndFeel::SVGLookAndFeel()
{
    loadKeyColours ("UISVGLib");
}

SVGLookAndFeel::~SVGLookAndFeel()
{
    typefaces.clear();
}

juce::String SVGLookAndFeel::typefaceKey (const juce::String& typefaceName, int styleFlags)
{
    auto key = typefaceName;
    if ((styleFlags & juce::Font::bold) != 0)
        key << "{BOLD}";
    if ((styleFlags & juce::Font::italic) != 0)
        key << "{ITALIC}";
    return key;
}

void SVGLookAndFeel::addTypeface (const void* data, size_t size, const juce::String& typefaceName, int styleFlags)
{
    typefaces.set (typefaceKey (typefaceName, styleFlags), juce::Typeface::createSystemTypefaceFor (data, size));
}

juce::Typeface::Ptr SVGLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    // The style flags are part of the key: a bold font whose family was registered only as regular
    // is not found and goes to the JUCE base class.
    const auto key = typefaceKey (font.getTypefaceName(), font.getStyleFlags());
    if (typefaces.contains (key))
        return typefaces[key];
    return juce::LookAndFeel::getTypefaceForFont (font);
}

void SVGLookAndFeel::drawScrollbar (juce::Graphics& g, juce::ScrollBar& scrollbar, int x, int y, int width,
                                    int height, bool isScrollbarVertical, int thumbStartPosition, int thumbSize,
                                    bool isMouseOver, bool isMouseDown)
{
    g.fillAll (scrollbar.findColour (juce::ScrollBar::backgroundColourId, true));

    if (! outlinedThumb)
    {
        juce::LookAndFeel_V3::drawScrollbar (g, scrollbar, x, y, width, height, isScrollbarVertical,
                                             thumbStartPosition, thumbSize, isMouseOver, isMouseDown);
        return;
    }

    // No thumb leaves just the background filled above.
    if (thumbSize <= 0)
        return;

    // A quarter of the bar's thickness stays free on every side of the thumb. A vertical bar 12
    // wide with a thumb from 40 of length 50 gives margin 3, width 6, top 43, height 44 and corner
    // 3, half the width, so the ends are round.
    const auto margin = 0.25f * static_cast<float> (isScrollbarVertical ? width : height);
    juce::Rectangle<float> thumb;
    float corner = 0.0f;
    if (isScrollbarVertical)
    {
        thumb = { static_cast<float> (x) + margin, static_cast<float> (thumbStartPosition) + margin,
                  static_cast<float> (width) - 2.0f * margin, static_cast<float> (thumbSize) - 2.0f * margin };
        corner = (static_cast<float> (width) - 2.0f * margin) / 2.0f;
    }
    else
    {
        thumb = { static_cast<float> (thumbStartPosition) + margin, static_cast<float> (y) + margin,
                  static_cast<float> (thumbSize) - 2.0f * margin, static_cast<float> (height) - 2.0f * margin };
        corner = (static_cast<float> (height) - 2.0f * margin) / 2.0f;
    }

    const auto colour = scrollbar.findColour (juce::ScrollBar::thumbColourId, true);
    g.setColour (colour.withMultipliedAlpha (isMouseOver || isMouseDown ? 0.8f : 0.6f));
    juce::Path outline;
    outline.addRoundedRectangle (thumb, corner);
    g.strokePath (outline, juce::PathStrokeType (1.0f), juce::AffineTransform());
}

void SVGLookAndFeel::loadKeyColours (const juce::String& resourcePrefix)
{
    const auto keyColours = SVGManager::loadColourTable (resourcePrefix + "KeyColours_json");
    const auto productColours = SVGManager::loadColourTable (resourcePrefix + "ProductColours_json");
    // Null unless the table is a JSON object. Both are tested before the loop, so one unusable
    // table leaves all slots and colours untouched.
    auto* keys = keyColours.getDynamicObject();
    auto* products = productColours.getDynamicObject();
    if (keys == nullptr || products == nullptr)
        return;

    for (int i = 0; i < numKeyColours; ++i)
    {
        const juce::Identifier name (keyColourNames[i]);
        if (! keys->hasProperty (name))
            continue;
        // The key colour's value serves as the id: "ff000001" in the key table and "ff336699" in
        // the product table make findColour return the second for id 0xff000001. The cast to int
        // turns such ids negative, so lookups must cast the same way. Two keys with equal values
        // share one id, and the later one wins.
        const auto id = juce::Colour::fromString (keys->getProperty (name).toString()).getARGB();
        keyColourIds[static_cast<size_t> (i)] = id;
        setColour (static_cast<int> (id), juce::Colour::fromString (products->getProperty (name).toString()));
    }
}
} // namespace Tandrel
