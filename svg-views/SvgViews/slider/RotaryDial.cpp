/*
 * Draws a dial whose thumb turns around the centre of the "anchor" layer and whose fill is a pie
 * slice cut from the masked track. Angles are in degrees in the property tree, run clockwise and
 * start at 6 o'clock. A value or property change goes through updateThumb, which stores
 * thumbAngle, turns the thumb and asks for a repaint; paint then clips to the slice that ends at
 * that stored angle. The timer serves the value popup.
 */
#include <SvgViews/slider/RotaryDial.h>

#include <SvgViews/button/SVGButton.h>
#include <SvgViews/core/PropertyIds.h>
#include <SvgViews/core/SVGManager.h>
#include <SvgViews/flex/FlexIds.h>
#include <SvgViews/flex/SVGFlexBox.h>
#include <SvgViews/slider/SliderColours.h>
#include <SvgViews/slider/SliderIds.h>

#include <cmath>

namespace Tandrel
{
namespace
{
constexpr float degreesToRadians = 0.017453292f;
constexpr float pathTolerance = 0.6f;
constexpr double popupNudgePerCell = 3.0;
} // namespace

RotaryDial::RotaryDial (const SVGManager& m, const std::shared_ptr<juce::XmlElement>& genre,
                        const juce::XmlElement* instance)
    : SVGSliderBase (m, genre, instance)
{
    // Without a genre the dial loads no drawings and starts no timer.
    if (genre == nullptr)
        return;

    setTextBoxStyle (NoTextBox, false, 0, 0);
    loadTrack (*genre, background);

    if (auto thumbDrawable = m.createLayerDrawable (*genre, "thumb"))
    {
        thumb = std::move (thumbDrawable);
        addAndMakeVisible (thumb.get());
    }
    loadFillLayers (*genre, maskedTrack, activeTrack);

    anchor = SharedDrawable (m.getSharedLayerDrawable (*genre, "anchor"));
    if (anchor != nullptr && thumb != nullptr)
    {
        // The zero position: straight below the centre, as far from it as the thumb was drawn.
        const auto c = getCentre();
        // The rotation in updateThumb starts from this place, so angle 0 has to mean straight down
        // wherever the thumb was drawn. With the centre at (100, 100) and a 10 by 10 thumb drawn
        // around (100, 20), the distance is 80 and the new top left corner is (95, 175).
        const auto r = c.getDistanceFrom (thumb->getBounds().toFloat().getCentre());
        const auto bounds = thumb->getBounds();
        thumb->setTopLeftPosition (juce::roundToInt (c.x - static_cast<float> (bounds.getWidth()) / 2.0f),
                                   juce::roundToInt (c.y + r - static_cast<float> (bounds.getHeight()) / 2.0f));
    }

    // Loads the fields from the tree and sets the first thumb angle. It comes after the thumb has
    // been moved to its zero position and after the fill layers are loaded, because the colour
    // properties recolour them.
    RotaryDial::valueTreePropertyChanged (propertyTree, juce::Identifier());
    createHitArea (genre);
    if (! propertyTree.hasProperty (SliderIds::style))
        propertyTree.setProperty (SliderIds::style, "dial", nullptr);
    startTimer (timerPeriodMs);
}

RotaryDial::~RotaryDial()
{
    stopTimer();
}

juce::Point<float> RotaryDial::getCentre() const
{
    // Without an anchor layer the centre is the component's origin, and the thumb turns around its
    // top left corner.
    return anchor != nullptr ? anchor->getDrawableBounds().getCentre() : juce::Point<float>();
}

void RotaryDial::updateThumb()
{
    if (thumb != nullptr)
    {
        auto p = proportionOf (getValue());
        if (reversed)
            p = 1.0f - p;
        const auto c = getCentre();
        const auto start = startAngle * degreesToRadians;
        const auto span = std::abs (endAngle - startAngle) * degreesToRadians;
        // Both branches give the same angle, since half the span doubled is the span; centring
        // shows in the slice, not in the thumb. With angles 45 to 315 and p = 0.5 the result is 45
        // + 135 = 180 degrees, which is 12 o'clock.
        thumbAngle = centred ? start + span / 2.0f * 2.0f * p : start + span * p;
        thumb->setTransform (juce::AffineTransform::rotation (thumbAngle, c.x, c.y));
    }
    repaint();
}

void RotaryDial::valueChanged()
{
    updateThumb();
}

void RotaryDial::clipToValueArc (juce::Graphics& g) const
{
    if (maskedTrack == nullptr)
        return;
    const auto c = getCentre();
    // The masked track's outline never changes its shape: its radius is measured once.
    if (arcRadius < 0.0f)
    {
        // The point halfway along the outline stands for the whole track when its distance from
        // the centre is taken. A negative arcRadius means that this has not been measured yet.
        const auto outline = maskedTrack->getOutlineAsPath();
        arcRadius = c.getDistanceFrom (outline.getPointAlongPath (outline.getLength() / 2.0f, {}, pathTolerance));
    }
    const auto radius = arcRadius;

    const auto start = startAngle * degreesToRadians;
    const auto span = std::abs (endAngle - startAngle) * degreesToRadians;
    // A centred slice starts at the middle of the range: for 45 to 315 that is 180, and with p =
    // 0.25 the arc runs back from there to the thumb at 112.5.
    const auto from = centred ? start + span / 2.0f : start;
    const auto pi = juce::MathConstants<float>::pi;

    // The ellipse turned by pi measures its angles from 6 o'clock, as the dial does.
    juce::Path slice;
    slice.startNewSubPath (c);
    // Sine and negative cosine measure from 12 o'clock, so taking off pi moves the zero to 6
    // o'clock: from = 0 gives the point straight below the centre, where the arc of the next step
    // begins.
    slice.lineTo (c.x + radius * std::sin (from - pi), c.y - radius * std::cos (from - pi));
    // The last argument continues the current sub-path, so that centre, arc and the way back form
    // one closed slice. thumbAngle comes from the latest updateThumb.
    slice.addCentredArc (c.x, c.y, radius, radius, pi, from, thumbAngle, false);
    slice.lineTo (c);
    slice.closeSubPath();
    g.reduceClipRegion (slice);
}

void RotaryDial::paint (juce::Graphics& g)
{
    if (background != nullptr)
        background->draw (g, 1.0f);
    if (maskedTrack == nullptr)
        return;
    // The clip affects whatever is drawn after it, so the background has to come first.
    clipToValueArc (g);
    drawFill (g, maskedTrack.get(), activeTrack.get());
}

void RotaryDial::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    SVGSliderBase::valueTreePropertyChanged (tree, property);
    if (tree != propertyTree)
        return;
    const auto* name = property.isNull() ? nullptr : &property;
    // Collects the result of all the tests, so that a call for all properties at once ends in a
    // single thumb update.
    bool changed = false;

    if (propertyMatches (SliderIds::reversed, name))
    {
        reversed = SVGManager::varToBool (propertyTree[SliderIds::reversed]);
        changed = true;
    }
    if (propertyMatches (SliderIds::centred, name))
    {
        centred = SVGManager::varToBool (propertyTree[SliderIds::centred]);
        changed = true;
    }
    if (propertyMatches (SliderIds::startAngle, name))
    {
        startAngle = finiteClamped (propertyTree[SliderIds::startAngle], 0.0f, 360.0f, 0.0f);
        changed = true;
    }
    if (propertyMatches (SliderIds::endAngle, name))
    {
        // The end may go beyond a full turn so that a range can pass 6 o'clock: 270 to 450 runs
        // from 3 o'clock through the bottom to 9 o'clock.
        endAngle = finiteClamped (propertyTree[SliderIds::endAngle], 0.0f, 720.0f, 360.0f);
        changed = true;
    }
    // The call stands left of the "or" on purpose, here and below: the other way round, an earlier
    // change would short-circuit it and the recolouring would be skipped.
    if (propertyMatches (SliderIds::replaceColour, name))
        changed = replaceColourPair (propertyTree[SliderIds::replaceColour], activeTrack.get()) || changed;
    // Only a colour row that will change the shared drawings makes this dial copies of its own.
    if (propertyMatches (SliderIds::replaceSliderMaskColour, name) && isColourPair (propertyTree[SliderIds::replaceSliderMaskColour]))
        changed = recolourWithSecond (propertyTree[SliderIds::replaceSliderMaskColour], maskedTrack.getForChange()) || changed;
    if (propertyMatches (SliderIds::replaceSliderThumbColour, name))
        changed = recolourWithSecond (propertyTree[SliderIds::replaceSliderThumbColour], thumb.get()) || changed;
    if (propertyMatches (SliderIds::replaceSliderBackgroundColour, name)
        && isColourPair (propertyTree[SliderIds::replaceSliderBackgroundColour]))
        changed = recolourWithSecond (propertyTree[SliderIds::replaceSliderBackgroundColour], background.getForChange()) || changed;

    if (changed)
    {
        repaint();
        updateThumb();
    }
}

void RotaryDial::showValuePopup()
{
    if (valuePopup == nullptr || SVGManager::isDisabledInHierarchy (this))
        return;
    const auto text = getValueText (reversed);
    // With the same text and the mouse elsewhere there is nothing new to show, so the popup is
    // neither moved nor shown again.
    if (valuePopup->propertyTree[SliderIds::label].toString() == text && ! isMouseOver (false))
        return;
    SVGControl::setProperty (*valuePopup, SliderIds::label, text);

    const bool bottom = SVGManager::varToBool (propertyTree[SliderIds::popupBottom]);
    // Half the dial's height leads from the centre to its upper or lower edge.
    const int dy = bottom ? getHeight() / 2 : -(getHeight() / 2);
    const auto c = getCentre();
    const auto base = SVGManager::getPositionInBase (this);
    const int x0 = static_cast<int> (c.x) + base.x;
    const int y0 = static_cast<int> (c.y) + base.y + dy;

    // Cells away from the middle of a flex box push their popups outwards, so neighbours' popups overlap
    // less; the highest flex box counts.
    double shift = 0.0;
    for (auto* parent = getParentComponent(); parent != nullptr && ! SVGManager::isBaseComponent (parent);
         parent = parent->getParentComponent())
        if (auto* box = dynamic_cast<SVGFlexBox*> (parent))
            shift = (finiteOr (box->propertyTree[FlexIds::cellCount], 0.0) * 0.5 - box->getCellIndex (this))
                    * popupNudgePerCell;

    // A popup at the bottom hangs down from that edge, one at the top ends at it: for a dial 100
    // high and a popup 20 high, the popup's top lies 70 above the centre.
    valuePopup->setTopLeftPosition (x0 - valuePopup->getWidth() / 2 + static_cast<int> (shift),
                                    y0 + (bottom ? 0 : -valuePopup->getHeight()));
    attachOrShowPopup();
}

void RotaryDial::timerCallback()
{
    // The thumb jumps straight to its value in valueChanged, so a tick has no drawing to advance.
    tickValuePopup (false, false);
}
} // namespace Tandrel
