// Colour texts and the manager's colour replacements.
#include <CoreLib/json/ParseJson.h>
#include <SvgViews/core/SVGManager.h>

#include <EmbeddedResources.h>

namespace Tandrel
{
namespace
{
// Reads colour texts and swaps key colours for product colours. loadColourReplacements pairs two
// embedded JSON tables by property name and puts the pairs into colourReplacements, the map the
// other methods read, so it has to run before them for those pairs to take effect. parseColour
// tries a text as a colour name, then as hexadecimal digits, and sends either result through
// applyReplacements, which matches the two kinds by different rules.
juce::var loadColourTable (const juce::String& name)
{
    int size = 0;
    const char* data = EmbeddedResources::findByName (name.toRawUTF8(), size);
    if (data == nullptr || size <= 0)
        return {};
    return parseJson (juce::String::createStringFromData (data, size));
}

// Hexadecimal digits in order, other characters skipped; only the last eight count.
juce::uint32 hexARGB (const juce::String& text)
{
    juce::uint32 value = 0;
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto hex = juce::CharacterFunctions::getHexDigitValue (p.getAndAdvance());
        if (hex >= 0)
            value = (value << 4) | static_cast<juce::uint32> (hex);
    }
    return value;
}
} // namespace

const juce::Array<juce::Identifier>& SVGManager::colourKeys()
{
    static const juce::Array<juce::Identifier> keys {
        "backgroundColour",        "mainTextColour",          "popupColour",
        "popupTextColour",         "normalButtonTextColour",  "normalButtonTextOnColour",
        "labelTextColour",         "inputBackgroundColour",   "globalControlsTextColour",
        "globalControlsBackgroundColour", "controlPopupColour", "controlPopupTextColour",
        "mainPopupsColour",        "buttonDotColour",         "presetBarColour",
        "iioHighlightsColour",     "oNormalColour",           "oOverColour",
        "iconColour",
    };
    return keys;
}

// A property counts only when both tables have it. If either table isn't a JSON object, the map
// stays as it was. Where two properties share a key colour, the one later in colourKeys wins,
// because set overwrites.
void SVGManager::loadColourReplacements()
{
    const auto keyTable = loadColourTable (resourcePrefix + "KeyColours_json");
    const auto productTable = loadColourTable (resourcePrefix + "ProductColours_json");
    auto* keyObject = keyTable.getDynamicObject();
    auto* productObject = productTable.getDynamicObject();
    if (keyObject == nullptr || productObject == nullptr)
        return;

    for (const auto& key : colourKeys())
        if (keyObject->hasProperty (key) && productObject->hasProperty (key))
            colourReplacements.set (juce::Colour::fromString (keyObject->getProperty (key).toString()),
                                    juce::Colour::fromString (productObject->getProperty (key).toString()));
}

std::vector<std::pair<juce::Colour, juce::Colour>> SVGManager::getColourReplacements() const
{
    std::vector<std::pair<juce::Colour, juce::Colour>> pairs;
    for (juce::HashMap<juce::Colour, juce::Colour, ColourHash>::Iterator i (colourReplacements); i.next();)
        pairs.emplace_back (i.getKey(), i.getValue());
    return pairs;
}

// With entries A to B and B to C, a named A ends as C if the map yields them in that order,
// otherwise as B. A colour read from digits stops at its first match.
juce::Colour SVGManager::applyReplacements (juce::Colour parsed, bool namedColour) const
{
    juce::Colour colour = parsed;
    for (juce::HashMap<juce::Colour, juce::Colour, ColourHash>::Iterator i (colourReplacements); i.next();)
    {
        const auto key = i.getKey();
        const auto replacement = i.getValue();
        if (namedColour)
        {
            // Every matching entry replaces, each compared with the colour as the entries before left it.
            if (key == colour)
                colour = replacement;
            continue;
        }
        if (key == parsed)
            return replacement;
        // Equal apart from alpha: with ff102030 replaced by ffaabbcc, the colour 80102030 gives
        // 80aabbcc. A translucent replacement keeps its own alpha.
        if (key.withAlpha (static_cast<juce::uint8> (0xff)) == parsed.withAlpha (static_cast<juce::uint8> (0xff)))
            return replacement.isOpaque() ? replacement.withAlpha (parsed.getAlpha()) : replacement;
    }
    return colour;
}

juce::Colour SVGManager::parseColour (const juce::String& text) const
{
    if (text.isEmpty())
        return {};

    // transparentBlack doubles as the not-found result, so a zero value sends the text on to be
    // read as digits.
    const auto named = juce::Colours::findColourForName (text, juce::Colours::transparentBlack);
    if (named.getARGB() != 0)
        return applyReplacements (named, true);

    if (text.length() <= 4)
        return {};

    const auto head = text.substring (0, 4);
    juce::String w;
    // Both rgba and argb contain rgb, so they have to be tested before it.
    if (head.contains ("rgba"))
    {
        w = text.fromFirstOccurrenceOf ("#", true, false);
        // Moves the alpha from the end to the front: #11223344 becomes 44112233.
        if (w.length() >= 9)
            w = w.substring (7, 9) + w.substring (1, 7);
    }
    else if (head.contains ("argb"))
    {
        w = text.fromFirstOccurrenceOf ("#", true, false);
    }
    else if (head.contains ("rgb"))
    {
        w = text.fromFirstOccurrenceOf ("#", true, false).replace ("#", "#ff");
    }
    else
    {
        w = text;
    }

    if (w.startsWithChar ('#'))
        w = w.substring (1);
    // Short digits are padded on the left and then made opaque: #12345 gives 012345 and then
    // ff012345.
    if (w.length() < 6)
        w = juce::String::repeatedString ("0", 6 - w.length()) + w;
    if (w.length() == 6)
        w = "ff" + w;

    return applyReplacements (juce::Colour (hexARGB (w)), false);
}
} // namespace Tandrel
