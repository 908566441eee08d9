/*
 * Owns a row of LEDs and turns a proportion into an icon for each of them. An owner first sizes
 * itself with fitToGenre, passes the resulting offset to buildGenreControls, and moves the LEDs it
 * wants into the group from the callback. updateLeds then works out how many are lit and lets
 * setLedState choose each icon from the owner's property tree.
 */
#include <SvgViews/slider/LedGroup.h>

#include <SvgViews/button/SVGDynamicIcon.h>
#include <SvgViews/core/PropertyIds.h>
#include <SvgViews/core/SVGControl.h>
#include <SvgViews/core/SVGManager.h>
#include <SvgViews/slider/SliderIds.h>

namespace Tandrel
{
void LedGroup::add (std::unique_ptr<juce::Component> led, int index)
{
    // The first LED sets both ends of the range. Widening the initial 0 to -1 instead would pull
    // index 0 into a row that starts at 1.
    if (leds.empty())
    {
        minIndex = index;
        maxIndex = index;
    }
    minIndex = std::min (minIndex, index);
    maxIndex = std::max (maxIndex, index);
    // The plain pointer stays valid because the vector owns the component and moves just the
    // unique_ptr when it grows.
    ledsByIndex[index] = led.get();
    leds.push_back (std::move (led));
}

juce::Point<int> LedGroup::fitToGenre (juce::Component& owner, const SVGManager& manager, const juce::XmlElement& genre,
                                       const juce::ValueTree& tree, const juce::String& keyword)
{
    if (tree[Ids::className].toString() != keyword)
        return {};
    auto whole = manager.createDrawable (genre);
    if (whole == nullptr)
        return {};
    owner.setBounds (0, 0, whole->getWidth(), whole->getHeight());
    return whole->getPosition();
}

void LedGroup::buildGenreControls (juce::Component& owner, const SVGManager& manager,
                                   const std::shared_ptr<juce::XmlElement>& genre, juce::Point<int> offset,
                                   const KeepControl& keep)
{
    for (const auto& name : SVGManager::collectGenreNames (*genre, true))
    {
        std::unique_ptr<juce::Component> holder;
        SVGControl::createLayerComponent (owner, manager, genre, name, offset, holder);
        if (auto* control = dynamic_cast<SVGClass*> (holder.get()))
            keep (name, *control, holder);
    }
}

void LedGroup::setIndexRange (int lowest, int highest)
{
    minIndex = lowest;
    maxIndex = highest;
}

int LedGroup::getLedCount() const noexcept
{
    return maxIndex >= minIndex ? maxIndex - minIndex + 1 : 0;
}

juce::Component* LedGroup::getLed (int k) const
{
    // A gap in the indices gives null but still counts as a place: with indices 1, 2 and 4 the
    // count is 4 and k = 2 finds nothing.
    const auto found = ledsByIndex.find (minIndex + k);
    return found != ledsByIndex.end() ? found->second : nullptr;
}

void LedGroup::updateLeds (float x, const juce::ValueTree& owner, bool enabled) const
{
    const int n = getLedCount();
    x = juce::jlimit (0.0f, 1.0f, x);
    // Rounds to the nearest LED: with 10 LEDs, 0.34 gives 3.9 and lights 3, while 0.37 gives 4.2
    // and lights 4.
    const int lit = static_cast<int> (x * static_cast<float> (n) + 0.5f);
    for (int k = 0; k < n; ++k)
        if (auto* led = getLed (k))
            setLedState (led, k < lit, k + 1 < lit, owner, enabled);
}

void LedGroup::setLedState (juce::Component* led, bool on, bool nextOn, const juce::ValueTree& owner, bool enabled)
{
    auto* icon = dynamic_cast<SVGDynamicIcon*> (led);
    if (icon == nullptr)
        return;
    const auto active = owner.hasProperty (SliderIds::led) ? owner[SliderIds::led].toString() : juce::String ("active");
    juce::String state ("on");
    // The topmost lit LED is the one whose successor is off: with 4 lit, that is k = 3. An unlit
    // LED stays "off" even while the owner is hovered.
    if (! on)
        state = "off";
    else if (SVGManager::varToBool (owner[SliderIds::topLedActive]) && ! nextOn)
        state = active;
    else if (SVGManager::varToBool (owner[SliderIds::isOver]) && enabled)
        state = active;
    SVGControl::setProperty (*icon, Ids::icon, state);
}
} // namespace Tandrel
