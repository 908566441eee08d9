/*
 * Draws an instrument's note range as a stroked path through four handle centres and lets the user
 * reshape it. A handle's new note passes its constraint, which reads the neighbouring handles and
 * the split flag, and then comes back to layOutNodes, which recomputes the centres, moves handles
 * and labels and repaints; paint builds the path afresh from those centres and the two curvatures.
 * Curvature changes skip the layout and only repaint. The handles hold callbacks into the curve
 * and the labels hold references to the handles, so the curve owns them all.
 */
#include <SvgViews/extras/NoteRangeCurveComponent.h>

#include <SvgViews/core/FiniteNumber.h>
#include <SvgViews/core/PropertyIds.h>

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

namespace Tandrel
{
namespace
{
const juce::Identifier defaultValueId ("defaultValue");
const juce::Identifier minId ("min");
const juce::Identifier maxId ("max");
// The ramp formula divides by a term that goes to 0 with the curvature, so curvatures closer to 0
// than this are drawn as a straight line.
constexpr float straightBelow = 0.2f;
constexpr float rememberedInternalWidth = 6.0f;
// Ten pixels of drag change the curvature by 1, so the first limits, -10 and 10, are 200 pixels
// apart.
constexpr float curvaturePerPixel = 0.1f;
} // namespace

//==============================================================================================================
NoteRangeCurveComponent::CurveValueComponent::CurveValueComponent (const SVGManager& m, const juce::String& name,
                                                                   float initialValue)
    : SVGControl (m), value (initialValue)
{
    initialise (*this, m, nullptr, nullptr);
    setComponentID (name);
    setVisible (false);
}

NoteRangeCurveComponent::CurveValueComponent::~CurveValueComponent() = default;

void NoteRangeCurveComponent::CurveValueComponent::valueTreePropertyChanged (juce::ValueTree& tree,
                                                                              const juce::Identifier& property)
{
    // ValueTree listeners also hear of changes in child trees; only this control's own tree
    // counts.
    if (tree != propertyTree)
        return;
    const auto* name = property.isNull() ? nullptr : &property;
    if (name != nullptr)
    {
        const auto number = readFiniteNumber (propertyTree[*name]);
        if (*name == Ids::value || *name == defaultValueId)
        {
            // A value that is no number counts as absent: the one there is written back over it.
            setValue (number ? static_cast<float> (*number) : value);
        }
        else if (number && (*name == minId || *name == maxId))
        {
            const auto limit = static_cast<float> (*number);
            // The limit just set wins and pushes the other along when they would cross: "max" -12
            // on -10 to 10 gives -12 to -12. Setting the value again then clips it into the new
            // limits.
            range = *name == minId ? juce::Range<float> (limit, juce::jmax (limit, range.getEnd()))
                                   : juce::Range<float> (juce::jmin (limit, range.getStart()), limit);
            setValue (value);
        }
    }
    applyProperty (*this, name, true);
    // This control only carries a number, so a change of "visible" must not bring it on screen.
    if (name != nullptr && *name == Ids::visible)
        setVisible (false);
}

void NoteRangeCurveComponent::CurveValueComponent::setValue (float newValue)
{
    // Kept within its limits whenever it is set: the ramp's formula gives no number far outside them.
    value = range.clipValue (newValue);
    // The clipped number goes back into the tree without calling this listener, which would lead
    // straight back here. The parent repaints because it reads the curvature when it builds its
    // path.
    propertyTree.setPropertyExcludingListener (this, Ids::value, value, nullptr);
    if (auto* parent = getParentComponent())
        parent->repaint();
}

//==============================================================================================================
NoteRangeCurveComponent::NoteRangeCurveComponent (const SVGManager& m)
    : SVGControl (m)
{
    initialise (*this, m, nullptr, nullptr);

    nodes[fadeInStart] = std::make_unique<NoteRangeCurveNodeComponent> (m, *this, "fadeInStartNode", 0.0f, 12.0f);
    nodes[fadeInEnd] = std::make_unique<NoteRangeCurveNodeComponent> (m, *this, "fadeInEndNode", 1.0f, 24.0f);
    nodes[fadeOutStart] = std::make_unique<NoteRangeCurveNodeComponent> (m, *this, "fadeOutStartNode", 1.0f, 96.0f);
    nodes[fadeOutEnd] = std::make_unique<NoteRangeCurveNodeComponent> (m, *this, "fadeOutEndNode", 0.0f, 108.0f);

    // jlimit needs a lower bound no higher than its upper one, hence the jmax and jmin guards in
    // these four callbacks: a bypassed move can leave neighbours crossed for a while. The outer
    // handles are held by each other in split mode, when the hidden inner ones may have stale
    // notes, and by the inner ones otherwise.
    getNode (fadeInStart).setConstraint ([this] (float n) {
        return juce::jlimit (0.0f, juce::jmax (0.0f, noteOf (splitMode ? fadeOutEnd : fadeInEnd)), n);
    });
    getNode (fadeInEnd).setConstraint ([this] (float n) {
        return juce::jlimit (noteOf (fadeInStart), juce::jmax (noteOf (fadeInStart), noteOf (fadeOutStart)), n);
    });
    getNode (fadeOutStart).setConstraint ([this] (float n) {
        return juce::jlimit (noteOf (fadeInEnd), juce::jmax (noteOf (fadeInEnd), noteOf (fadeOutEnd)), n);
    });
    getNode (fadeOutEnd).setConstraint ([this] (float n) {
        return juce::jlimit (juce::jmin (127.0f, noteOf (splitMode ? fadeInStart : fadeOutStart)), 127.0f, n);
    });

    const char* labelNames[] = { "fadeInStartLabel", "fadeInEndLabel", "fadeOutStartLabel", "fadeOutEndLabel" };
    for (size_t i = 0; i < nodes.size(); ++i)
    {
        // With octave 3 for middle C, note 60 reads "C3" and note 20 reads "G#-1".
        nodes[i]->setTextFunction ([] (float n) {
            return juce::MidiMessage::getMidiNoteName (juce::roundToInt (n), true, true, 3);
        });
        addChildComponent (*nodes[i]);
        labels[i] = std::make_unique<NoteRangeCurveLabelComponent> (m, *this, *nodes[i]);
        labels[i]->setComponentID (labelNames[i]);
        labels[i]->setSize (36, 28);
        addChildComponent (*labels[i]);
    }

    fadeInCurve = std::make_unique<CurveValueComponent> (m, "fadeInCurve", -1.76f);
    fadeOutCurve = std::make_unique<CurveValueComponent> (m, "fadeOutCurve", 1.76f);
    addChildComponent (*fadeInCurve);
    addChildComponent (*fadeOutCurve);
    updateVisibility();
}

NoteRangeCurveComponent::~NoteRangeCurveComponent() = default;

void NoteRangeCurveComponent::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    if (tree != propertyTree)
        return;
    applyProperty (*this, property.isNull() ? nullptr : &property, true);
}

void NoteRangeCurveComponent::updateVisibility()
{
    for (auto node : { fadeInStart, fadeOutEnd })
    {
        getNode (node).setVisible (active);
        getLabel (node).setVisible (active);
    }
    for (auto node : { fadeInEnd, fadeOutStart })
    {
        getNode (node).setVisible (active && ! splitMode);
        getLabel (node).setVisible (active && ! splitMode);
    }
}

void NoteRangeCurveComponent::setActive (bool shouldBeActive)
{
    active = shouldBeActive;
    updateVisibility();
    // Labels are placed only while the curve is active, so without this layout they would reappear
    // where they last stood.
    layOutNodes();
}

void NoteRangeCurveComponent::setSplitMode (bool shouldSplit)
{
    if (splitMode == shouldSplit)
        return;
    // The constraints read this flag, so it has to change before the handles are updated below.
    splitMode = shouldSplit;
    if (active)
        updateVisibility();

    // Under internal setup neither branch runs: no widths are measured and no inner handle is
    // moved, so the widths of 6 set by setInternalSetup survive until a later mode change without
    // it.
    if (! internalSetup)
    {
        if (splitMode)
        {
            fadeInWidth = noteOf (fadeInEnd) - noteOf (fadeInStart);
            fadeOutWidth = noteOf (fadeOutEnd) - noteOf (fadeOutStart);
        }
        else if (fadeInWidth >= 0.0f && fadeOutWidth >= 0.0f)
        {
            // Both widths shrink by one factor when they no longer fit, which keeps their
            // proportion. Widths 4 and 12 with the outer handles now at 40 and 50: the span 10
            // over 16 gives 0.625, so 2.5 and 7.5, and both inner handles land on 42.5, rounded to
            // 43. A span of 0 makes both widths 0.
            auto inWidth = fadeInWidth;
            auto outWidth = fadeOutWidth;
            const auto span = noteOf (fadeOutEnd) - noteOf (fadeInStart);
            if (inWidth + outWidth > span)
            {
                const auto scale = span > 0.0f ? span / (inWidth + outWidth) : 0.0f;
                inWidth *= scale;
                outWidth *= scale;
            }
            // The inner handles still hold their notes from before, and each one's constraint
            // would stop it at the other's old place. A bypass lasts for one setNote, so it is set
            // right before each. The loop afterwards updates the handles against their final
            // neighbours.
            getNode (fadeInEnd).setBypassConstraint (true);
            getNode (fadeInEnd).setNote (noteOf (fadeInStart) + inWidth);
            getNode (fadeOutStart).setBypassConstraint (true);
            getNode (fadeOutStart).setNote (noteOf (fadeOutEnd) - outWidth);
            for (auto& node : nodes)
                node->update();
        }
    }
    layOutNodes();
}

void NoteRangeCurveComponent::setInternalSetup (bool isInternal)
{
    internalSetup = isInternal;
    // A flag set here frees only the next setNote of each handle, which clears it again.
    for (auto& node : nodes)
        node->setBypassConstraint (isInternal);
    if (isInternal)
        fadeInWidth = fadeOutWidth = rememberedInternalWidth;
}

void NoteRangeCurveComponent::setCurveColour (juce::Colour colour)
{
    curveColour = colour;
    for (auto& label : labels)
        label->setOutlineColour (colour);
    repaint();
}

void NoteRangeCurveComponent::resized()
{
    auto bounds = getLocalBounds();
    topStrip = bounds.removeFromTop (juce::jmin (bounds.getHeight(), stripHeight));
    bottomStrip = bounds.removeFromBottom (juce::jmin (bounds.getHeight(), stripHeight));
    leftMargin = bounds.removeFromLeft (juce::jmin (bounds.getWidth(), marginWidth));
    rightMargin = bounds.removeFromRight (juce::jmin (bounds.getWidth(), marginWidth));
    // A handle's top left corner moves within this area, so one handle size comes off to keep the
    // whole handle inside. A curve of 400 by 200 leaves 352 by 128 between the strips and margins,
    // and 336 by 112 here, starting at (24, 36).
    curveArea = bounds.withSize (juce::jmax (0, bounds.getWidth() - handleSize), juce::jmax (0, bounds.getHeight() - handleSize));
    layOutNodes();
}

void NoteRangeCurveComponent::layOutNodes()
{
    const auto area = curveArea.toFloat();
    const auto half = static_cast<float> (handleSize) / 2.0f;
    for (size_t i = 0; i < nodes.size(); ++i)
    {
        const auto& node = *nodes[i];
        const auto dx = node.getNoteFraction() * area.getWidth();
        const auto dy = (1.0f - node.getLevel()) * area.getHeight();
        // The path uses these unrounded centres, while the handles get whole-pixel bounds. With an
        // area 336 wide starting at 24, note 65 has fraction 0.5 and its centre is at 24 + 168 + 8
        // = 200.
        centres[i] = { area.getX() + dx + half, area.getY() + dy + half };
        nodes[i]->setBounds (juce::Rectangle<float> (area.getX() + dx, area.getY() + dy, static_cast<float> (handleSize),
                                                     static_cast<float> (handleSize))
                                 .toNearestInt());
    }
    if (active)
    {
        // Offsets run from the handle's centre to the label's top left corner. With labels 36 by
        // 28, -38 and 2 leave 2 pixels beside the centre, 12 hangs the label 12 pixels below it
        // and -40 ends it 12 pixels above.
        placeLabel (fadeInStart, -38, 12);
        placeLabel (fadeOutEnd, 2, 12);
        if (! splitMode)
        {
            placeLabel (fadeInEnd, -38, -40);
            placeLabel (fadeOutStart, 2, -40);
        }
    }
    repaint();
}

void NoteRangeCurveComponent::placeLabel (Node node, int dx, int dy)
{
    auto& label = getLabel (node);
    const auto centre = getNodeCentre (node).roundToInt();
    label.setBounds (centre.x + dx, centre.y + dy, 36, 28);
    label.showText (getNode (node).getText());
}

void NoteRangeCurveComponent::addRamp (juce::Path& path, juce::Point<float> a, juce::Point<float> b, float curvature)
{
    if (std::abs (curvature) < straightBelow)
    {
        path.lineTo (b);
        return;
    }
    // Close to (1 - exp(s * t)) / (1 - exp(s)), which runs from 0 at a to 1 at b. Halfway along, a
    // curvature of -1.76 has covered about 0.71 of the height and 1.76 about 0.29, so at their
    // starting values the fade-in climbs early, the fade-out falls late and both bulge upwards.
    const double s = curvature;
    const double denominator = 1.0 - std::pow (1.0 + s / 256.0, 256.0);
    for (int step = 0; step <= 100; ++step)
    {
        const double t = step / 100.0;
        const double shape = (1.0 - std::pow (1.0 + s * t / 256.0, 256.0)) / denominator;
        path.lineTo (static_cast<float> (a.x + (b.x - a.x) * t), static_cast<float> (a.y + (b.y - a.y) * shape));
    }
}

juce::Path NoteRangeCurveComponent::createCurvePath() const
{
    juce::Path path;
    const auto p0 = getNodeCentre (fadeInStart);
    const auto p1 = getNodeCentre (fadeInEnd);
    const auto p2 = getNodeCentre (fadeOutStart);
    const auto p3 = getNodeCentre (fadeOutEnd);
    path.startNewSubPath (p0);
    if (splitMode)
    {
        // Only the height of p1 is used: the inner handles' places along the axis play no part in
        // the rectangle.
        path.lineTo (p0.x, p1.y);
        path.lineTo (p3.x, p1.y);
        path.lineTo (p3);
        return path;
    }
    addRamp (path, p0, p1, fadeInCurve->getValue());
    path.lineTo (p2);
    addRamp (path, p2, p3, fadeOutCurve->getValue());
    return path;
}

void NoteRangeCurveComponent::paint (juce::Graphics& g)
{
    g.setColour (curveColour);
    g.strokePath (createCurvePath(), juce::PathStrokeType (1.5f));
}

void NoteRangeCurveComponent::mouseDown (const juce::MouseEvent& e)
{
    // The drag measures from the press: a first drag event away from the press height is no jump.
    lastDragY = e.getMouseDownY();
}

void NoteRangeCurveComponent::mouseDrag (const juce::MouseEvent& e)
{
    if (! e.mods.isAltDown())
        return;
    if (e.y == e.getMouseDownY())
        lastDragY = e.y;
    const auto dy = static_cast<float> (e.y - lastDragY);
    lastDragY = e.y;
    // The press point, not the current one, picks the ramp, so a drag keeps to one ramp even when
    // it crosses the middle. The opposite signs make a downward drag lower both: 10 pixels down
    // turn -1.76 into -0.76 and 1.76 into 0.76.
    const auto midpoint = (getNodeCentre (fadeInEnd).x + getNodeCentre (fadeOutStart).x) / 2.0f;
    if (static_cast<float> (e.getMouseDownX()) < midpoint)
        fadeInCurve->setValue (fadeInCurve->getValue() + curvaturePerPixel * dy);
    else
        fadeOutCurve->setValue (fadeOutCurve->getValue() - curvaturePerPixel * dy);
    repaint();
}
} // namespace Tandrel
