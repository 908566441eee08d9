// Fuzz target: the element-id grammar (names, tokens, typed values, escapes), colour texts and the "listen"
// groups of bindings, which view documents carry in their id attributes. Checks that nothing crashes and that
// every text the grammar hands out is valid UTF-8.
#include <SvgViews/core/PropertyListener.h>
#include <SvgViews/core/SVGManager.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>

namespace
{
void requireValid (const juce::String& text)
{
    if (! juce::CharPointer_UTF8::isValidString (text.toRawUTF8(), std::numeric_limits<int>::max()))
        std::abort();
}

void requireValidValues (const juce::var& value)
{
    if (const auto* items = value.getArray())
        for (const auto& item : *items)
            requireValidValues (item);
    else if (value.isString())
        requireValid (value.toString());
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // The replacement tables of "UISVGLib" make parseColour walk its replacement step too.
    static const Tandrel::SVGManager manager ("UISVGLib");

    const auto text = juce::String::createStringFromData (data, static_cast<int> (size));

    juce::ValueTree tree ("svgProperties");
    requireValid (Tandrel::SVGManager::parseId (text, tree, nullptr));
    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        const auto name = tree.getPropertyName (i);
        if (name.toString().isEmpty())
            std::abort(); // property names are never empty
        requireValidValues (tree[name]);
    }

    const auto wide = Tandrel::toWideText (text);
    requireValidValues (Tandrel::SVGManager::parseValue (wide));
    for (const auto& piece : Tandrel::SVGManager::splitValues (wide, u':'))
        requireValidValues (Tandrel::SVGManager::parseValue (piece));
    requireValid (Tandrel::SVGManager::decodeIllustratorName (text));

    // "listen" as an id gives it, and the whole text read as one list of values.
    juce::Array<juce::var> pieces;
    for (const auto& piece : Tandrel::SVGManager::splitValues (wide, u':'))
        pieces.add (Tandrel::SVGManager::parseValue (piece));
    for (const auto& listen : { tree["listen"], juce::var (pieces) })
        for (const auto& group : Tandrel::SVGControl::PropertyListener::readListenGroups ("/View/control", listen))
        {
            for (const auto* part : { &group.target, &group.source, &group.destination, &group.script })
                requireValid (*part);
            // A binding is made only of groups whose names can be identifiers.
            if (group.hasValidNames() && (group.source.isEmpty() || group.destination.isEmpty()))
                std::abort();
        }

    manager.parseColour (text);
    Tandrel::SVGManager::varToBool (text);
    Tandrel::SVGManager::varToFloatClamped (text, 0.0f, 1.0f);
    return 0;
}
