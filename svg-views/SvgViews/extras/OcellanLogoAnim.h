#pragma once

#include <SvgViews/core/SVGControl.h>

namespace Tandrel
{
/** A vector logo, registered as "OcellanLogoAnim" (a built-in genre too): a circle and seven curved blades,
    like an iris, that open and close with "value" (each blade turned by "value" x 38 - 9 degrees about its
    top point, then cut where it first meets its neighbour). Drawn in "lineColour" (transparent when absent)
    with "lineThickness". It has no timer: whoever animates it writes "value".

    Threading: message thread only. */
class OcellanLogoAnim : public juce::Component, public SVGControl
{
public:
    static constexpr auto keyword = "OcellanLogoAnim";

    OcellanLogoAnim (const SVGManager& manager, const std::shared_ptr<juce::XmlElement>& genre,
                     const juce::XmlElement* instance);
    ~OcellanLogoAnim() override;

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void paint (juce::Graphics& g) override;

    /** One blade from (cx, cy - r) to (cx, cy + r), turned and cut at its neighbour. */
    juce::Path makeBladePath (float cx, float cy, float r) const;

    float getAngle() const noexcept { return angle; }

private:
    float angle = 0.0f;
    float lineThickness = 2.3f;
    float bladeRotation = 0.10471976f;
    float bladeBulge = 0.57f;
    juce::Colour lineColour;

    JUCE_DECLARE_NON_COPYABLE (OcellanLogoAnim)
};
} // namespace Tandrel
