/*
 * Extends the dial with LEDs that follow its value. The constructor applies the genre a second
 * time, writes missing LED settings into the property tree, sorts the genre's controls into
 * button, icon and LEDs, and then loads the fields from the tree before it builds a ring. From
 * then on a value change becomes a proportion that goes to the LED group, which sets the icons.
 * Hovering takes the same path, but a one-shot flag makes it leave the thumb alone.
 */
#include <SvgViews/slider/ExpressionDial.h>

#include <SvgViews/core/PropertyIds.h>
#include <SvgViews/core/SVGManager.h>
#include <SvgViews/slider/SliderIds.h>

#include <cmath>

namespace Tandrel
{
namespace
{
constexpr float defaultLedAngle = 3.0f;
constexpr float defaultLedRadius = 90.0f;
} // namespace

ExpressionDial::ExpressionDial (const SVGManager& m, const std::shared_ptr<juce::XmlElement>& genre,
                                const juce::XmlElement* instance)
    : RotaryDial (m, genre, instance), genreXml (genre)
{
    if (genre == nullptr)
        return;

    setTextBoxStyle (NoTextBox, false, 0, 0);
    // Again, so that the genre id and the properties file override the slider's defaults here too.
    initialise (*this, m, genre, instance);
    // The defaults go in just where the genre left a gap, and before the explicit
    // valueTreePropertyChanged call below, which copies them from the tree into the fields the
    // ring is built from.
    if (! propertyTree.hasProperty (SliderIds::ledAngle))
        propertyTree.setProperty (SliderIds::ledAngle, defaultLedAngle, nullptr);
    if (! propertyTree.hasProperty (SliderIds::ledRadius))
        propertyTree.setProperty (SliderIds::ledRadius, defaultLedRadius, nullptr);

    if (! genre->hasTagNameIgnoringNamespace ("svg") && ! genre->hasTagNameIgnoringNamespace ("g"))
        return;

    const auto offset = LedGroup::fitToGenre (*this, m, *genre, propertyTree, keyword);
    // The order of the tests decides: a control of class "Button" becomes the button even if it
    // also has an index. A second match for button or icon replaces the first and deletes it.
    LedGroup::buildGenreControls (*this, m, genre, offset, [this] (const juce::String& name, SVGClass& control,
                                                                  std::unique_ptr<juce::Component>& holder) {
        if (control.propertyTree[Ids::className].toString() == "Button")
            button = std::move (holder);
        else if (name == "genreIcon")
            genreIcon = std::move (holder);
        else if (control.propertyTree.hasProperty (SliderIds::index))
            ledGroup.add (std::move (holder), finiteInt (control.propertyTree[SliderIds::index], 0));
        // Anything else (an LED without "index") is deleted with the holder.
        for (const auto& led : ledGroup.getLeds())
            led->setAccessible (false);
    });

    // While the base constructor ran, its virtual calls could not reach this class, so the LED
    // fields are loaded here. The null identifier stands for all properties at once.
    ExpressionDial::valueTreePropertyChanged (propertyTree, juce::Identifier());
    ExpressionDial::valueChanged();
    createHitArea (genre);

    if (SVGManager::findLayerElement (std::as_const (*genre), "expressionLed", true) != nullptr)
        buildLedRing (offset);
}

ExpressionDial::~ExpressionDial() = default;

void ExpressionDial::buildLedRing (juce::Point<int> offset)
{
    int i = 0;
    const auto c = getCentre();
    // Adding 180 turns dial angles, which start at 6 o'clock, into the clockwise angles from 12
    // o'clock that the sine and cosine below expect. With angles 0 to 360 and a ledAngle of 3 the
    // loop runs from 180 to below 540 in steps of 6 and places 60 LEDs. A layer that yields no
    // control advances the angle by a single step and leaves the index as it is.
    for (float a = startAngle + 180.0f; a < endAngle + 180.0f; a += ledAngle)
    {
        std::unique_ptr<juce::Component> holder;
        SVGControl::createLayerComponent (*this, manager, genreXml, "expressionLed", offset, holder);
        if (dynamic_cast<SVGClass*> (holder.get()) != nullptr)
        {
            const auto radians = juce::degreesToRadians (a);
            const auto x = c.x + ledRadius * std::sin (radians);
            const auto y = c.y - ledRadius * std::cos (radians);
            // The centre position takes whole pixels, so the fraction moves into the transform: x
            // = 104.6 gives centre 104 and a shift of 0.6.
            const auto fx = std::floor (x);
            const auto fy = std::floor (y);
            holder->setCentrePosition (static_cast<int> (fx), static_cast<int> (fy));
            holder->setTransform (holder->getTransform().translated (x - fx, y - fy));
            // Each LED of the ring gets a path of its own in the control tree, as the drawn LEDs have.
            holder->setComponentID ("expressionLed" + juce::String (i));
            ledGroup.add (std::move (holder), i);
            ++i;
            // One more step: neighbouring LEDs stand two steps apart.
            a += ledAngle;
        }
    }
    // The count now equals the LEDs built here. With none built the range is 0 to -1, which counts
    // as 0.
    ledGroup.setIndexRange (0, i - 1);
    for (const auto& led : ledGroup.getLeds())
        led->setAccessible (false);
    // The constructor's earlier call came before these LEDs existed, so they still need their
    // first state.
    valueChanged();
}

void ExpressionDial::updateLeds (float proportion)
{
    ledGroup.updateLeds (proportion, propertyTree, isEnabled());
}

void ExpressionDial::valueChanged()
{
    // The flag holds for one call and is cleared at once, so the next real value change turns the
    // thumb again. When reversed, a proportion of 0.25 lights three quarters of the LEDs.
    if (! ledsOnlyUpdate)
        updateThumb();
    ledsOnlyUpdate = false;
    const auto p = proportionOf (getValue());
    updateLeds (reversed ? 1.0f - p : p);
}

void ExpressionDial::mouseEnter (const juce::MouseEvent& e)
{
    RotaryDial::mouseEnter (e);
    // Set after the base handler and directly before valueChanged, so that an update triggered in
    // the base handler cannot use the flag up.
    ledsOnlyUpdate = true;
    valueChanged();
}

void ExpressionDial::mouseExit (const juce::MouseEvent& e)
{
    RotaryDial::mouseExit (e);
    ledsOnlyUpdate = true;
    valueChanged();
}

void ExpressionDial::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    RotaryDial::valueTreePropertyChanged (tree, property);
    if (tree != propertyTree)
        return;
    const auto* name = property.isNull() ? nullptr : &property;
    // The lower limit of 1 degree also keeps the loop in buildLedRing moving towards its end.
    if (propertyMatches (SliderIds::ledAngle, name))
        ledAngle = finiteClamped (propertyTree[SliderIds::ledAngle], 1.0f, 60.0f, defaultLedAngle);
    if (propertyMatches (SliderIds::ledRadius, name))
        ledRadius = finiteClamped (propertyTree[SliderIds::ledRadius], 1.0f, 120.0f, defaultLedRadius);
    if (propertyMatches (SliderIds::reversed, name))
        reversed = SVGManager::varToBool (propertyTree[SliderIds::reversed]);
    if (propertyMatches (SliderIds::isOver, name))
    {
        // Hovering changes which icon a lit LED shows, not the value, so the thumb can stay as it
        // is.
        ledsOnlyUpdate = true;
        valueChanged();
    }
}
} // namespace Tandrel
