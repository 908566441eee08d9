#pragma once

#include <SvgViews/core/SVGControl.h>

#include <functional>

namespace Tandrel
{
class NoteRangeCurveComponent;

/** One draggable handle of a note-range curve: a note on the curve's axis (20 to 110 across the curve area)
    at a fixed level (0 or 1). Every change of its note goes through update: the level is kept in its range,
    the note passes the constraint callback (unless the bypass flag is set), is rounded to a whole note and
    kept within the note limits ("min", "max"), and the curve is laid out again.

    The bypass flag is set when the handle is made and cleared by every setNote, so a first value can be
    placed before the neighbours exist in their final places; the curve sets it again for its own moves.

    Properties: "value" sets the note; "min" and "max" set the note limits (the other limit follows when they
    would cross). setNote writes the note back into "value" without telling the handle itself.

    Threading: message thread only. @see NoteRangeCurveComponent */
class NoteRangeCurveNodeComponent : public juce::Component, public SVGControl
{
public:
    using Constraint = std::function<float (float)>;
    using TextFunction = std::function<juce::String (float)>;

    /** The notes the curve area spans from left to right. */
    static constexpr float axisStart = 20.0f;
    static constexpr float axisEnd = 110.0f;

    NoteRangeCurveNodeComponent (const SVGManager& manager, NoteRangeCurveComponent& curve, const juce::String& name,
                                 float level, float note);
    ~NoteRangeCurveNodeComponent() override;

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;

    /** Sets the note through update, then clears the bypass flag and writes "value". */
    void setNote (float newNote);
    /** Applies the level range, the constraint, rounding and the note limits, then lays the curve out. */
    void update();

    float getNote() const noexcept { return note; }
    float getLevel() const noexcept { return level; }
    /** The note's place on the axis, 0 at the left edge of the curve area and 1 at the right. */
    float getNoteFraction() const noexcept { return (note - axisStart) / (axisEnd - axisStart); }
    juce::Range<float> getNoteLimits() const noexcept { return noteLimits; }
    juce::String getText() const { return textFunction != nullptr ? textFunction (note) : juce::String(); }
    const juce::String& getNodeName() const noexcept { return nodeName; }

    void setConstraint (Constraint c) { constraint = std::move (c); }
    void setTextFunction (TextFunction f) { textFunction = std::move (f); }
    void setBypassConstraint (bool shouldBypass) noexcept { bypassConstraint = shouldBypass; }
    bool isBypassingConstraint() const noexcept { return bypassConstraint; }

    /** The note that a drag of dx pixels from the press point gives (the curve area spans the axis). */
    float noteForDrag (float dragStart, int dx) const;

    void paint (juce::Graphics& g) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

private:
    void layOutCurve();

    juce::Component::SafePointer<NoteRangeCurveComponent> curve;
    juce::String nodeName;
    float level = 0.0f;
    float note = 0.0f;
    juce::Range<float> levelRange { 0.0f, 1.0f };
    juce::Range<float> axisRange { axisStart, axisEnd };
    juce::Range<float> noteLimits { axisStart, axisEnd };
    Constraint constraint;
    TextFunction textFunction;
    float dragStartNote = -1.0f;
    bool bypassConstraint = true;

    JUCE_DECLARE_NON_COPYABLE (NoteRangeCurveNodeComponent)
};
} // namespace Tandrel
