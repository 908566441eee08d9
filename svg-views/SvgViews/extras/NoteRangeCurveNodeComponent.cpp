/*
 * Keeps one handle's note valid whether it comes from a drag, a label, a property or the curve.
 * setNote stores the raw number and update corrects it in place, then calls the curve, which reads
 * the note back to place the handle. Until update has run, the note may break its constraint or
 * limits.
 */
#include <SvgViews/extras/NoteRangeCurveNodeComponent.h>

#include <SvgViews/core/FiniteNumber.h>
#include <SvgViews/core/PropertyIds.h>
#include <SvgViews/extras/NoteRangeCurveComponent.h>

#include <cmath>

namespace Tandrel
{
namespace
{
const juce::Identifier minId ("min");
const juce::Identifier maxId ("max");
} // namespace

NoteRangeCurveNodeComponent::NoteRangeCurveNodeComponent (const SVGManager& m, NoteRangeCurveComponent& c,
                                                          const juce::String& name, float initialLevel, float initialNote)
    : SVGControl (m), curve (&c), nodeName (name), level (initialLevel), note (initialNote)
{
    initialise (*this, m, nullptr, nullptr);
    setComponentID (name);
    // The start values are clipped directly rather than through update, which would lay out the
    // curve while it is still making its handles. A start note of 12 becomes 20 under the first
    // limits, 20 to 110.
    level = levelRange.clipValue (level);
    note = noteLimits.clipValue (note);
}

NoteRangeCurveNodeComponent::~NoteRangeCurveNodeComponent() = default;

void NoteRangeCurveNodeComponent::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    if (tree != propertyTree)
        return;
    const auto* name = property.isNull() ? nullptr : &property;
    if (name != nullptr && *name == Ids::value)
    {
        // A value that is no number counts as absent: the note there is written back over it.
        if (const auto v = readFiniteNumber (propertyTree[Ids::value]))
            setNote (static_cast<float> (*v));
        else
            propertyTree.setPropertyExcludingListener (this, Ids::value, note, nullptr);
    }
    else if (name != nullptr && *name == minId)
    {
        if (const auto v = readFiniteNumber (propertyTree[minId]))
        {
            const auto lower = static_cast<float> (*v);
            // The new limit wins: "min" 120 on 20 to 110 gives 120 to 120. The update then moves
            // the note inside.
            noteLimits = { lower, juce::jmax (lower, noteLimits.getEnd()) };
            update();
        }
    }
    else if (name != nullptr && *name == maxId)
    {
        if (const auto v = readFiniteNumber (propertyTree[maxId]))
        {
            const auto upper = static_cast<float> (*v);
            noteLimits = { juce::jmin (upper, noteLimits.getStart()), upper };
            update();
        }
    }
    applyProperty (*this, name, true);
}

void NoteRangeCurveNodeComponent::update()
{
    level = levelRange.clipValue (level);
    // The order gives the limits the last word: the constraint holds the handle between its
    // neighbours, rounding turns 64.5 into 65, and the limits then apply even against a neighbour.
    if (! bypassConstraint && constraint != nullptr)
        note = constraint (note);
    note = std::round (note);
    note = noteLimits.clipValue (note);
    layOutCurve();
}

void NoteRangeCurveNodeComponent::setNote (float newNote)
{
    // An infinity or NaN would spoil the handle's place and the curve's path, so the old note
    // stays.
    if (! std::isfinite (newNote))
        return;
    note = newNote;
    update();
    // Cleared only after update has used it, so a bypass covers exactly one accepted note. The
    // tree then gets the corrected note, not the one passed in.
    bypassConstraint = false;
    propertyTree.setPropertyExcludingListener (this, Ids::value, note, nullptr);
}

float NoteRangeCurveNodeComponent::noteForDrag (float dragStart, int dx) const
{
    // The handle follows the pointer: the curve area is as wide as the axis.
    const auto width = curve != nullptr ? curve->getCurveArea().getWidth() : 0;
    // Before the curve has a width there is no scale to divide by, so the note stays. At 180
    // pixels for the 90 notes of the axis, a drag of 30 pixels adds 15.
    if (width <= 0)
        return dragStart;
    return dragStart + (axisRange.getLength() * static_cast<float> (dx)) / static_cast<float> (width);
}

void NoteRangeCurveNodeComponent::layOutCurve()
{
    if (curve != nullptr)
        curve->layOutNodes();
}

void NoteRangeCurveNodeComponent::paint (juce::Graphics& g)
{
    const auto disc = getLocalBounds().toFloat().reduced (5.0f);
    g.setColour (juce::Colours::white);
    g.fillEllipse (disc);
    const bool highlighted = isMouseOverOrDragging();
    g.setColour (highlighted ? juce::Colours::black : juce::Colours::grey);
    g.drawEllipse (disc, 1.5f);
}

void NoteRangeCurveNodeComponent::mouseEnter (const juce::MouseEvent&)
{
    // The layout repaints the whole curve, this handle included, so the outline changes colour
    // with the pointer.
    layOutCurve();
}

void NoteRangeCurveNodeComponent::mouseExit (const juce::MouseEvent&)
{
    layOutCurve();
}

void NoteRangeCurveNodeComponent::mouseDown (const juce::MouseEvent&)
{
    // Handles can overlap, so the pressed one comes to the front, without taking keyboard focus.
    toFront (false);
    dragStartNote = note;
    layOutCurve();
}

void NoteRangeCurveNodeComponent::mouseDrag (const juce::MouseEvent& e)
{
    setNote (noteForDrag (dragStartNote, e.getDistanceFromDragStartX()));
}

void NoteRangeCurveNodeComponent::mouseUp (const juce::MouseEvent&)
{
    // The note is already set by the last drag; only the highlight may have to go.
    repaint();
}
} // namespace Tandrel
