/*
 * Draws a ring with seven curved strokes inside it, whose opening follows the "value" property.
 * Property changes are turned into plain members, and paint works from those alone, so the tree is
 * not read while drawing. Each paint builds a single blade, cut where it meets its neighbour, and
 * stamps it round the centre.
 */
#include <SvgViews/extras/OcellanLogoAnim.h>

#include <SvgViews/core/PropertyIds.h>
#include <SvgViews/core/SVGManager.h>

#include <cmath>
#include <vector>

namespace Tandrel
{
namespace
{
const juce::Identifier lineColourId ("lineColour");
const juce::Identifier lineThicknessId ("lineThickness");
constexpr float degreesPerValue = 38.0f;
constexpr float closedDegrees = 9.0f;
// Times blades this makes one full turn, so the two constants must change together.
constexpr float bladeStep = 0.8975979685783386f; // 2 pi / 7
constexpr int blades = 7;

std::vector<juce::Line<float>> flatten (const juce::Path& path)
{
    std::vector<juce::Line<float>> segments;
    // The curve becomes short straight segments because the cut below is found by intersecting
    // lines.
    for (juce::PathFlatteningIterator i (path, {}, 0.6f); i.next();)
        segments.emplace_back (i.x1, i.y1, i.x2, i.y2);
    return segments;
}
} // namespace

OcellanLogoAnim::OcellanLogoAnim (const SVGManager& m, const std::shared_ptr<juce::XmlElement>& genre,
                                  const juce::XmlElement* instance)
    : SVGControl (m)
{
    initialise (*this, m, genre, instance);
    // The null identifier asks for a pass over all properties, so the members are filled before
    // the first paint.
    OcellanLogoAnim::valueTreePropertyChanged (propertyTree, juce::Identifier());
    createHitArea (genre);
}

OcellanLogoAnim::~OcellanLogoAnim() = default;

void OcellanLogoAnim::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    if (tree != propertyTree)
        return;
    const auto* name = property.isNull() ? nullptr : &property;
    if (propertyMatches (Ids::value, name))
    {
        const auto v = static_cast<double> (propertyTree[Ids::value]);
        // A value of 0.5 gives 19 degrees, from which makeBladePath takes 9, leaving a turn of 10.
        // NaN or infinity counts as 0.
        angle = std::isfinite (v) ? static_cast<float> (v) * degreesPerValue : 0.0f;
        repaint();
    }
    if (propertyMatches (lineColourId, name) && propertyTree.hasProperty (lineColourId))
        lineColour = manager.parseColour (propertyTree[lineColourId].toString());
    if (propertyMatches (lineThicknessId, name) && propertyTree.hasProperty (lineThicknessId))
    {
        const auto t = static_cast<double> (propertyTree[lineThicknessId]);
        // A thickness that is not finite is ignored and the last good one stays.
        if (std::isfinite (t))
            lineThickness = static_cast<float> (t);
    }
    applyProperty (*this, name, true);
}

juce::Path OcellanLogoAnim::makeBladePath (float cx, float cy, float r) const
{
    juce::Path curve;
    curve.startNewSubPath (cx, cy - r);
    curve.quadraticTo (cx - bladeBulge * r, cy - r / 4.0f, cx, cy + r);
    // The pivot is the curve's own start, so that end stays on the ring while the other swings.
    curve.applyTransform (juce::AffineTransform::rotation (juce::degreesToRadians (angle - closedDegrees), cx, cy - r));
    auto neighbour = curve;
    neighbour.applyTransform (juce::AffineTransform::rotation (-bladeStep, cx, cy));

    auto segments = flatten (curve);
    const auto others = flatten (neighbour);
    for (size_t s = 0; s < segments.size(); ++s)
    {
        bool cut = false;
        for (const auto& other : others)
        {
            juce::Point<float> crossing;
            if (segments[s].intersects (other, crossing))
            {
                // Segments run from the fixed top end, so the first hit ends the blade: this one
                // is shortened to the crossing and the later ones are dropped.
                segments[s] = { segments[s].getStart(), crossing };
                segments.resize (s + 1);
                cut = true;
                break;
            }
        }
        if (cut)
            break;
    }

    juce::Path blade;
    // front() needs at least one segment.
    if (segments.empty())
        return blade;
    blade.startNewSubPath (segments.front().getStart());
    for (const auto& segment : segments)
        blade.lineTo (segment.getEnd());
    return blade;
}

void OcellanLogoAnim::paint (juce::Graphics& g)
{
    // Leaves a margin of 4 on each side: a width of 108 gives w = 100, cx = 54 and r = 50.
    const auto w = static_cast<float> (getWidth() - 8);
    const auto h = static_cast<float> (getHeight() - 8);
    const auto cx = w / 2.0f + 4.0f;
    const auto cy = h / 2.0f + 4.0f;
    const auto r = static_cast<float> (static_cast<int> (w / 2.0f));

    g.setColour (lineColour);
    g.drawEllipse (4.0f, 4.0f, w, h, lineThickness);
    auto blade = makeBladePath (cx, cy, r);
    // A fixed tilt of about 6 degrees, applied about the centre after the cut, so it does not
    // alter the blade's shape.
    blade.applyTransform (juce::AffineTransform::rotation (bladeRotation, cx, cy));
    for (int i = 0; i < blades; ++i)
    {
        g.strokePath (blade, juce::PathStrokeType (lineThickness));
        // The turns add up on the same path, so each pass draws one step further round.
        blade.applyTransform (juce::AffineTransform::rotation (bladeStep, cx, cy));
    }
}
} // namespace Tandrel
