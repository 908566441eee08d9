#pragma once

#include <SvgViews/core/SVGControl.h>
#include <SvgViews/extras/NoteRangeCurveLabelComponent.h>
#include <SvgViews/extras/NoteRangeCurveNodeComponent.h>

#include <array>
#include <memory>

namespace Tandrel
{
/** The note range of one instrument as a curve over the note axis: it rises from level 0 to level 1 between
    the fade-in start and end notes, stays at 1, and falls back to 0 between the fade-out start and end notes.
    Its four notes are handles with note-name labels (shown only while the curve is active); the curvature of
    each ramp is a hidden child control ("fadeInCurve", "fadeOutCurve") that an Alt-drag on the curve changes.

    In split mode the curve is drawn as a rectangle from the fade-in start to the fade-out end and only the
    outer handles show; the inner ones keep their distance to the outer ones, which the curve remembers when
    it enters split mode and restores (scaled down to fit) when it leaves it.

    Handles keep their order: fade-in start <= fade-in end <= fade-out start <= fade-out end (in split mode
    only the outer two are ordered), all within 0 and 127 and their own note limits.

    Threading: message thread only. @see AutoArrangerLayout */
class NoteRangeCurveComponent : public juce::Component, public SVGControl
{
public:
    /** A curvature: a number kept within "min" and "max" (-10 and 10 at first), set by "value" or
        "defaultValue" and written back into "value" without telling itself. */
    class CurveValueComponent : public juce::Component, public SVGControl
    {
    public:
        CurveValueComponent (const SVGManager& manager, const juce::String& name, float initialValue);
        ~CurveValueComponent() override;

        void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;

        void setValue (float newValue);
        float getValue() const noexcept { return value; }
        juce::Range<float> getRange() const noexcept { return range; }

    private:
        float value = 0.0f;
        juce::Range<float> range { -10.0f, 10.0f };

        JUCE_DECLARE_NON_COPYABLE (CurveValueComponent)
    };

    enum Node
    {
        fadeInStart = 0,
        fadeInEnd,
        fadeOutStart,
        fadeOutEnd
    };

    explicit NoteRangeCurveComponent (const SVGManager& manager);
    ~NoteRangeCurveComponent() override;

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;

    NoteRangeCurveNodeComponent& getNode (Node node) const { return *nodes[static_cast<size_t> (node)]; }
    NoteRangeCurveLabelComponent& getLabel (Node node) const { return *labels[static_cast<size_t> (node)]; }
    CurveValueComponent& getFadeInCurve() const { return *fadeInCurve; }
    CurveValueComponent& getFadeOutCurve() const { return *fadeOutCurve; }

    /** Shows the outer handles and their labels only when active, the inner ones only when active and not
        in split mode. */
    void setActive (bool shouldBeActive);
    bool isActive() const noexcept { return active; }

    /** Enters or leaves split mode; see the class comment. Nothing when the mode is already the same. */
    void setSplitMode (bool shouldSplit);
    bool isSplitMode() const noexcept { return splitMode; }

    /** Sets every handle's bypass flag; true also makes both remembered widths 6. */
    void setInternalSetup (bool isInternal);
    bool isInternalSetup() const noexcept { return internalSetup; }
    float getRememberedFadeInWidth() const noexcept { return fadeInWidth; }
    float getRememberedFadeOutWidth() const noexcept { return fadeOutWidth; }

    /** The colour of the curve and of its labels' outlines and texts. */
    void setCurveColour (juce::Colour colour);
    juce::Colour getCurveColour() const noexcept { return curveColour; }

    /** The area the handles' centres span (less the handle size), in the curve's coordinates. */
    juce::Rectangle<int> getCurveArea() const noexcept { return curveArea; }
    juce::Point<float> getNodeCentre (Node node) const { return centres[static_cast<size_t> (node)]; }

    /** Places the handles and (while active) the labels, and repaints. Every change of a handle ends here. */
    void layOutNodes();

    /** The curve's outline as painted. */
    juce::Path createCurvePath() const;
    /** Appends the ramp from a to b (a straight line when |curvature| < 0.2). */
    static void addRamp (juce::Path& path, juce::Point<float> a, juce::Point<float> b, float curvature);

    static constexpr int handleSize = 16;
    static constexpr int stripHeight = 36;
    static constexpr int marginWidth = 24;

    void resized() override;
    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;

private:
    void updateVisibility();
    void placeLabel (Node node, int dx, int dy);
    float noteOf (Node node) const { return getNode (node).getNote(); }

    std::array<std::unique_ptr<NoteRangeCurveNodeComponent>, 4> nodes;
    juce::Rectangle<int> topStrip, bottomStrip, leftMargin, rightMargin, curveArea;
    std::array<juce::Point<float>, 4> centres;
    std::array<std::unique_ptr<NoteRangeCurveLabelComponent>, 4> labels;
    std::unique_ptr<CurveValueComponent> fadeInCurve;
    std::unique_ptr<CurveValueComponent> fadeOutCurve;
    int lastDragY = 0;
    bool active = false;
    bool splitMode = false;
    bool internalSetup = false;
    float fadeInWidth = -1.0f;
    float fadeOutWidth = -1.0f;
    juce::Colour curveColour { 0xffaea486 };

    JUCE_DECLARE_NON_COPYABLE (NoteRangeCurveComponent)
};
} // namespace Tandrel
