/*
 * Applies pairs of colour texts to the drawables below a component. Both recolouring functions
 * test the pair and the component before they read a colour, then leave the walk through the
 * drawables to SVGManager; true says that this call was made, not that a colour changed.
 */
#include <SvgViews/slider/SliderColours.h>

#include <SvgViews/core/SVGManager.h>

namespace Tandrel
{
bool isColourPair (const juce::var& value)
{
    return value.isArray() && value.size() == 2;
}

bool replaceColourPair (const juce::var& pair, juce::Component* component)
{
    if (! isColourPair (pair) || component == nullptr)
        return false;
    SVGManager::replaceDrawableColour (juce::Colour::fromString (pair[0].toString()),
                                       juce::Colour::fromString (pair[1].toString()), component);
    return true;
}

bool recolourWithSecond (const juce::var& pair, juce::Component* component)
{
    if (! isColourPair (pair) || component == nullptr)
        return false;
    SVGManager::recolourDrawable (juce::Colour::fromString (pair[1].toString()), component);
    return true;
}
} // namespace Tandrel
