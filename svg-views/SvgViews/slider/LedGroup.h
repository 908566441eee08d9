#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace Tandrel
{
class SVGClass;
class SVGManager;

/** The LEDs of an LED slider or an expression dial: controls (dynamic icons with "on", "off" and a
    highlighted layer) that light up in proportion to a value. The owner keeps them as its children.

    LED k of a row of n is looked up under the smallest index + k, so a row indexed from 1 lights up as one
    indexed from 0.

    Threading: message thread only. */
class LedGroup
{
public:
    /** Takes the LED under its index (a later LED of the same index replaces the lookup, both stay owned). */
    void add (std::unique_ptr<juce::Component> led, int index);
    /** Forgets every LED's place range: the ring of an expression dial counts from 0. */
    void setIndexRange (int lowest, int highest);

    /** highest - lowest + 1, or 0 without LEDs. */
    int getLedCount() const noexcept;
    juce::Component* getLed (int k) const;
    const std::vector<std::unique_ptr<juce::Component>>& getLeds() const noexcept { return leds; }
    int getMinIndex() const noexcept { return minIndex; }
    int getMaxIndex() const noexcept { return maxIndex; }

    /** Lights the integer part of x * n + 0.5 LEDs (x limited to 0..1); the owner's tree gives "led",
        "topLedActive" and "isOver", and enabled whether a hovered owner highlights them. */
    void updateLeds (float x, const juce::ValueTree& owner, bool enabled) const;
    /** The LED's "icon" becomes "off", "on" or the highlighted icon ("led", default "active") for the
        topmost lit LED with "topLedActive", or for every lit one while the owner is hovered and enabled.
        Nothing for a LED that is not a dynamic icon. An unchanged icon sends no notification. */
    static void setLedState (juce::Component* led, bool on, bool nextOn, const juce::ValueTree& owner, bool enabled);

    /** When the tree's "class" is the keyword, the genre's whole drawing gives the owner's bounds (0, 0,
        width, height); the result is the drawing's position, the offset of the genre's layers. Else (0, 0). */
    static juce::Point<int> fitToGenre (juce::Component& owner, const SVGManager& manager, const juce::XmlElement& genre,
                                        const juce::ValueTree& tree, const juce::String& keyword);
    /** Builds the control of every instance element of the genre, in document order, as a child of the
        owner; keep may move the holder out (the control is given with it), and whatever stays is deleted. */
    using KeepControl = std::function<void (const juce::String& name, SVGClass& control, std::unique_ptr<juce::Component>& holder)>;
    static void buildGenreControls (juce::Component& owner, const SVGManager& manager,
                                    const std::shared_ptr<juce::XmlElement>& genre, juce::Point<int> offset,
                                    const KeepControl& keep);

private:
    std::vector<std::unique_ptr<juce::Component>> leds;
    std::map<int, juce::Component*> ledsByIndex;
    int minIndex = 0;
    int maxIndex = -1;
};
} // namespace Tandrel
