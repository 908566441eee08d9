/*
 * Moves a thumb along a drawn path and reveals the filled track through circular clip masks. The
 * constructor loads the layers and copies the path, after which updatePositions turns the shown
 * value into a distance along it, a thumb transform and up to two masks. paint draws the
 * background and then the fill through those masks. Value changes and animation ticks both end in
 * updatePositions, so thumb and masks are updated together.
 */
#include <SvgViews/slider/PathSlider.h>

#include <SvgViews/button/SVGButton.h>
#include <SvgViews/core/PropertyIds.h>
#include <SvgViews/core/SVGManager.h>
#include <SvgViews/slider/SliderColours.h>
#include <SvgViews/slider/SliderIds.h>

#include <cmath>

namespace Tandrel
{
namespace
{
// Length and point lookup share this flattening tolerance, so that trackLength, handed to pointAt,
// lands on the end of the path.
constexpr float pathTolerance = 0.6f;
} // namespace

juce::DrawablePath* findFirstDrawablePath (juce::Component* component)
{
    if (component == nullptr)
        return nullptr;
    if (auto* path = dynamic_cast<juce::DrawablePath*> (component))
        return path;
    for (auto* child : component->getChildren())
        if (dynamic_cast<juce::Drawable*> (child) != nullptr)
            if (auto* found = findFirstDrawablePath (child))
                return found;
    return nullptr;
}

bool isSingleOpenPath (const juce::Path& path)
{
    if (path.isEmpty())
        return false;
    // One start is allowed; a second one, or a closing element anywhere, rejects the path because
    // it would have no single start and end.
    int starts = 0;
    for (juce::Path::Iterator i (path); i.next();)
    {
        if (i.elementType == juce::Path::Iterator::startNewSubPath && ++starts > 1)
            return false;
        if (i.elementType == juce::Path::Iterator::closePath)
            return false;
    }
    return true;
}

PathSlider::PathSlider (const SVGManager& m, const std::shared_ptr<juce::XmlElement>& genre,
                        const juce::XmlElement* instance)
    : SVGSliderBase (m, genre, instance)
{
    if (genre == nullptr)
        return;

    setTextBoxStyle (NoTextBox, false, 0, 0);
    // Any other value, such as "hlin", keeps the slider style that is already set.
    const auto style = propertyTree[SliderIds::style].toString();
    if (style == "v")
        setSliderStyle (RotaryVerticalDrag);
    else if (style == "h")
        setSliderStyle (RotaryHorizontalDrag);
    else if (style == "r")
        setSliderStyle (Rotary);

    const auto trackGroup = loadTrack (*genre, background);
    if (auto pathDrawable = m.createLayerDrawable (*trackGroup, "path"))
    {
        if (auto* drawablePath = findFirstDrawablePath (pathDrawable.get()))
        {
            track = drawablePath->getPath();
            // A closed or divided path is kept but its length stays 0, so pointAt is asked for
            // distance 0 whatever the value and the thumb rests at the path's start.
            if (isSingleOpenPath (track))
            {
                trackLength = track.getLength (juce::AffineTransform(), pathTolerance);
                if (SVGManager::varToBool (propertyTree[SliderIds::showTrackPath]))
                {
                    trackPathDrawable = std::move (pathDrawable);
                    addAndMakeVisible (trackPathDrawable.get());
                }
            }
        }
    }

    if (auto thumbDrawable = m.createLayerDrawable (*genre, "thumb"))
    {
        // Centred on the origin, so that the plain translation in updatePositions puts the thumb's
        // middle, not its corner, on the track.
        thumbDrawable->setCentrePosition (0, 0);
        thumb = std::move (thumbDrawable);
        addAndMakeVisible (thumb.get());
    }
    loadFillLayers (*genre, maskedTrack, activeTrack);

    // The flags and the fill layers have to be in place before the first updatePositions, which
    // reads both.
    reversed = SVGManager::varToBool (propertyTree[SliderIds::reversed]);
    centred = SVGManager::varToBool (propertyTree[SliderIds::centred]);
    inverted = SVGManager::varToBool (propertyTree[SliderIds::inverted]);
    updatePositions();

    startTimer (timerPeriodMs);
    createHitArea (genre);
}

PathSlider::~PathSlider()
{
    // Ends the ticks before the drawables and paths they work on are destroyed.
    stopTimer();
}

juce::Point<float> PathSlider::pointAt (float distance) const
{
    return track.getPointAlongPath (distance, juce::AffineTransform(), pathTolerance);
}

void PathSlider::updatePositions()
{
    // Without a thumb or a track the masks are not built, and paint stops after the background.
    if (thumb == nullptr || track.isEmpty())
        return;

    const bool animated = SVGManager::varToBool (propertyTree[SliderIds::animate]);
    // While animating, the drawn position follows fancyValue; if that is not a finite number, the
    // real value is used.
    const auto v = animated ? finiteOr (propertyTree[SliderIds::fancyValue], getValue()) : getValue();
    const auto p = proportionOf (v);

    const bool extendStart = SVGManager::varToBool (propertyTree[SliderIds::extendStart]) && activeTrack != nullptr;
    const bool extendEnd = SVGManager::varToBool (propertyTree[SliderIds::extendEnd]) && activeTrack != nullptr;
    // An extended end uses a top corner of the active track's bounds instead of the path's own
    // end, so the circle can start outside the path and take in artwork that reaches beyond it.
    const auto start = extendStart ? activeTrack->getPosition().toFloat() : pointAt (0.0f);
    const auto end = extendEnd ? juce::Point<float> ((float) activeTrack->getRight(), (float) activeTrack->getY())
                               : pointAt (trackLength);

    // Reversing moves both thumb and anchor, inverting moves the anchor alone. On a track of
    // length 200 with p = 0.25 the thumb stands at 50, or at 150 when reversed; inverted, it stays
    // at 50 while the circle grows from the end.
    auto anchor = (reversed || inverted) ? end : start;
    const auto thumbPoint = pointAt ((reversed ? 1.0f - p : p) * trackLength);

    centreMask.clear();
    // A circle around the middle would fill both sides, so a second circle around the end on the
    // value's side, reaching back to the middle, cuts one half away. On a straight track from 0 to
    // 200 with p = 0.75 the value circle covers 50 to 150 and the other one 100 to 300, which
    // leaves 100 to 150.
    if (centred)
    {
        const auto mid = pointAt (trackLength / 2.0f);
        const bool towardsEnd = (p >= 0.5f && ! reversed) || (p < 0.5f && reversed);
        const auto far = towardsEnd ? end : start;
        const auto r = far.getDistanceFrom (mid);
        centreMask.addCentredArc (far.x, far.y, r, r, 0.0f, 0.0f, juce::MathConstants<float>::twoPi, true);
        anchor = mid;
    }

    valueMask.clear();
    // With the thumb on the anchor the radius is 0, the arc adds nothing and the mask stays empty,
    // so paint shows no fill.
    const auto radius = anchor.getDistanceFrom (thumbPoint);
    valueMask.addCentredArc (anchor.x, anchor.y, radius, radius, 0.0f, 0.0f, juce::MathConstants<float>::twoPi, true);

    thumb->setTransform (juce::AffineTransform::translation (thumbPoint));
    repaint();
}

void PathSlider::paint (juce::Graphics& g)
{
    if (background != nullptr)
        background->draw (g, 1.0f);
    if (valueMask.isEmpty() || maskedTrack == nullptr)
        return;

    // Successive clips intersect, so the fill shows where both circles and the slider's bounds
    // overlap. The background is drawn before this because the clip stays in force for the rest of
    // the paint call.
    g.reduceClipRegion (valueMask);
    if (! centreMask.isEmpty())
        g.reduceClipRegion (centreMask);
    g.reduceClipRegion (getLocalBounds());

    drawFill (g, maskedTrack.get(), activeTrack.get());
}

void PathSlider::valueChanged()
{
    const auto value = getValue();
    if (propertyTree.hasProperty (SliderIds::visibleMin))
    {
        // A limit that is not a finite number falls back to the value itself, so the comparison
        // fails and nothing is moved.
        const auto low = finiteOr (propertyTree[SliderIds::visibleMin], value);
        if (low > value)
            setValue (low, juce::sendNotificationAsync);
    }
    if (propertyTree.hasProperty (SliderIds::visibleMax))
    {
        // Reads the value again, since the lower limit may just have raised it.
        const auto high = finiteOr (propertyTree[SliderIds::visibleMax], getValue());
        if (high < getValue())
            setValue (high, juce::sendNotificationAsync);
    }
    updatePositions();
}

void PathSlider::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    if (tree == propertyTree)
    {
        // A null identifier becomes a null name, which stands for all properties. In the colour
        // rows below, the name test comes first, so recolouring is tried for a matching property
        // and a repaint follows when it returns true.
        const auto* name = property.isNull() ? nullptr : &property;
        centred = SVGManager::varToBool (propertyTree[SliderIds::centred]);
        if (propertyMatches (SliderIds::isOver, name))
            repaint();
        if (propertyMatches (SliderIds::replaceColour, name)
            && replaceColourPair (propertyTree[SliderIds::replaceColour], activeTrack.get()))
            repaint();
        if (propertyMatches (SliderIds::replaceSliderMaskColour, name)
            && recolourWithSecond (propertyTree[SliderIds::replaceSliderMaskColour], maskedTrack.get()))
            repaint();
        if (propertyMatches (SliderIds::replaceSliderThumbColour, name)
            && recolourWithSecond (propertyTree[SliderIds::replaceSliderThumbColour], thumb.get()))
            repaint();
        if (propertyMatches (SliderIds::replaceSliderBackgroundColour, name)
            && recolourWithSecond (propertyTree[SliderIds::replaceSliderBackgroundColour], background.get()))
            repaint();
    }
    SVGSliderBase::valueTreePropertyChanged (tree, property);
}

void PathSlider::showValuePopup()
{
    if (valuePopup == nullptr || SVGManager::isDisabledInHierarchy (this))
        return;

    SVGControl::setProperty (*valuePopup, SliderIds::label, getValueText (inverted));

    const bool horizontal = propertyTree[SliderIds::style].toString() == "hlin";
    float offset = 0.0f;
    // The transform's translation is the thumb's point on the track, as updatePositions set it.
    if (thumb != nullptr)
        offset = horizontal ? thumb->getTransform().getTranslationX() : thumb->getTransform().getTranslationY();
    const auto popupPos = propertyTree[SliderIds::popupPos];
    const bool left = popupPos.toString() == "left";
    // Any popupPos other than "left" replaces the thumb's offset by a share of the slider's width,
    // even for a vertical slider: 0.5 at a width of 200 gives 100. Text that is no number counts
    // as 0.
    if (propertyTree.hasProperty (SliderIds::popupPos) && ! left)
        offset = static_cast<float> (finiteOr (popupPos, 0.0)) * static_cast<float> (getWidth());

    const auto base = SVGManager::getPositionInBase (this);
    offset += static_cast<float> (horizontal ? base.x : base.y);
    const auto shift = finiteInt (propertyTree[SliderIds::popupShift], 0);

    const auto popupWidth = valuePopup->getWidth();
    const auto popupHeight = valuePopup->getHeight();
    int x = 0;
    int y = 0;
    if (horizontal)
    {
        // Centred on the offset: 150 with a popup 40 wide gives x = 130.
        x = (thumb != nullptr ? static_cast<int> (offset) : base.x) - popupWidth / 2;
        y = base.y + getHeight() + shift;
    }
    else
    {
        const bool rotary = isRotary();
        const auto maxPosition = rotary ? 0 : static_cast<int> (getPositionOfValue (getMaximum()));
        y = (thumb != nullptr ? static_cast<int> (offset) : base.y) - maxPosition;
        // On the left the popup keeps a gap of a quarter of the slider's width: with base x 100,
        // width 40, popup width 30 and no shift, x is 100 - 10 - 30 = 60.
        x = left ? base.x - getWidth() / 4 - popupWidth + shift : base.x + getWidth() + shift;
    }
    valuePopup->setBounds (x, y, popupWidth, popupHeight);
    attachOrShowPopup();
}

void PathSlider::timerCallback()
{
    if (SVGManager::varToBool (propertyTree[SliderIds::animate])
        && propertyTree[SliderIds::fancyValue] != propertyTree[Ids::value])
    {
        const auto f = static_cast<float> (finiteOr (propertyTree[SliderIds::fancyValue], 0.0));
        const auto v = static_cast<float> (finiteOr (propertyTree[Ids::value], 0.0));
        // Each tick covers a fifth of what is left: from 0 towards 100 the shown value goes 20,
        // 36, 48.8. The steps shrink as it gets closer, and value itself is not touched, so
        // updatePositions is called directly.
        propertyTree.setProperty (SliderIds::fancyValue, f + (v - f) / 5.0f, nullptr);
        updatePositions();
    }

    // Runs on every tick, whether or not an animation is in progress.
    tickValuePopup (true, true);
}
} // namespace Tandrel
