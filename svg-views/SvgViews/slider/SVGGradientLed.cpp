/*
 * Colours one LED drawing from the control's value and a table of colour stops. A value change
 * rebuilds the table and, for a steady LED, picks the colour at once; for a flashing LED the timer
 * picks it by stepping through the stops. Both routes leave the result in currentColour and ask
 * for a repaint. paint then draws nothing itself but puts that colour into the LED drawing, a
 * child component that renders after its parent.
 */
#include <SvgViews/slider/SVGGradientLed.h>

#include <SvgViews/core/PropertyIds.h>
#include <SvgViews/core/SVGManager.h>
#include <SvgViews/slider/LedGroup.h>
#include <SvgViews/slider/SVGSliderBase.h>
#include <SvgViews/slider/SliderIds.h>

namespace Tandrel
{
namespace
{
constexpr int steadyKey = 100;
} // namespace

SVGGradientLed::SVGGradientLed (const SVGManager& m, const std::shared_ptr<juce::XmlElement>& genre,
                                const juce::XmlElement* instance)
    : SVGControl (m)
{
    if (genre == nullptr)
        return;

    initialise (*this, m, genre, instance);
    // Runs before ledDrawable exists, which works because the handler itself only fills the stop
    // table and currentColour.
    SVGGradientLed::valueTreePropertyChanged (propertyTree, juce::Identifier());
    createHitArea (genre);

    const auto offset = LedGroup::fitToGenre (*this, m, *genre, propertyTree, keyword);

    ledDrawable = m.createLayerDrawable (*genre, "led");
    if (ledDrawable != nullptr)
    {
        // The layer keeps its genre coordinates until here; taking off the offset places it
        // relative to this control's own origin.
        ledDrawable->setTopLeftPosition (ledDrawable->getPosition() - offset);
        addAndMakeVisible (ledDrawable.get());
    }

    if (propertyTree.hasProperty (SliderIds::flashingToggle))
        startTimer (flashPeriodMs);
}

SVGGradientLed::~SVGGradientLed()
{
    stopTimer();
}

juce::Colour SVGGradientLed::colourAt (int v) const
{
    if (colourStops.empty())
        return {};
    // Values at or below the first key end here, so in the loop a lower neighbour always exists
    // for the interval found.
    if (v <= colourStops.begin()->first)
        return colourStops.begin()->second;
    for (auto upper = std::next (colourStops.begin()); upper != colourStops.end(); ++upper)
    {
        const auto lower = std::prev (upper);
        if (v == upper->first)
            return upper->second;
        if (v < upper->first)
        {
            // Map keys are unique, so the divisor is never 0. With keys 10 and 30, v = 15 gives 5
            // / 20 = 0.25, a quarter of the way to the upper colour.
            const auto proportion = static_cast<float> (v - lower->first) / static_cast<float> (upper->first - lower->first);
            return lower->second.interpolatedWith (upper->second, proportion);
        }
    }
    return colourStops.rbegin()->second;
}

void SVGGradientLed::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    if (tree != propertyTree)
        return;
    const auto* name = property.isNull() ? nullptr : &property;

    if (propertyMatches (Ids::value, name))
    {
        const auto stops = propertyTree[SliderIds::colourArray];
        if (const auto* array = stops.getArray())
        {
            colourStops.clear();
            for (int i = 0; i < array->size(); i += 2)
            {
                // A colour without a key after it gets key 0. Equal keys overwrite each other, so
                // the later colour stays.
                const auto key = i + 1 < array->size() ? SVGSliderBase::finiteInt (array->getReference (i + 1), 0) : 0;
                colourStops[key] = manager.parseColour (array->getReference (i).toString());
            }
            // While flashing, currentColour belongs to timerCallback; setting it here too would
            // break the cycle for one frame.
            if (! propertyTree.hasProperty (SliderIds::flashingToggle))
            {
                currentColour = colourAt (SVGSliderBase::finiteInt (propertyTree[Ids::value], 0));
                repaint();
            }
        }
    }
    applyProperty (*this, name, true);
}

void SVGGradientLed::timerCallback()
{
    if (! propertyTree.hasProperty (SliderIds::flashingToggle) || colourStops.empty())
        return;
    const auto x = static_cast<float> (SVGSliderBase::finiteOr (propertyTree[Ids::value], 0.0));
    if (x >= static_cast<float> (steadyKey))
    {
        // A table without the steady key shows nothing rather than a stop meant for flashing.
        auto found = colourStops.find (steadyKey);
        if (found == colourStops.end())
            found = colourStops.emplace (steadyKey, juce::Colour()).first;
        currentColour = found->second;
    }
    else
    {
        // The table may have been rebuilt with fewer stops since the last tick. The old colour
        // then stays for one tick, and the modulo below brings the index back into range.
        if (flashIndex < colourStops.size())
            currentColour = std::next (colourStops.begin(), flashIndex)->second;
        // Leaves the last stop out: four stops give indices 0, 1, 2, 0. A single stop gives a
        // cycle of 0, which must not reach the modulo.
        const auto cycle = colourStops.size() - 1;
        flashIndex = cycle > 0 ? static_cast<juce::uint8> ((flashIndex + 1u) % cycle) : 0;
    }
    repaint();
}

void SVGGradientLed::paint (juce::Graphics&)
{
    if (ledDrawable == nullptr)
        return;
    for (auto* child : ledDrawable->getChildren())
        if (auto* path = dynamic_cast<juce::DrawablePath*> (child))
        {
            path->setFill (currentColour);
            break;
        }
}
} // namespace Tandrel
