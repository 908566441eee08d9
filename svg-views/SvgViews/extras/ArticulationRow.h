#pragma once

#include <SvgViews/core/SVGControl.h>

#include <memory>
#include <vector>

namespace Tandrel
{
/** A list row, registered as "ArticulationRow", that shows an instrument name ("instrumentText" into the
    "instrument" label), an articulation name ("articulationText" into "articulation") and a genre icon
    ("genreIcon" into the "genreIcon" dynamic icon) over the genre's static artwork. Its "highlight" layer
    shows while "value" is true (and until "value" is first written); a press writes "value" true. Every other
    child-control layer becomes a child control.

    Threading: message thread only. */
class ArticulationRow : public SVGControl, public juce::Component
{
public:
    static constexpr auto keyword = "ArticulationRow";

    ArticulationRow (const SVGManager& manager, const std::shared_ptr<juce::XmlElement>& genre,
                     const juce::XmlElement* instance);
    ~ArticulationRow() override;

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void mouseDown (const juce::MouseEvent&) override;

    juce::Component* getGenreIcon() const noexcept { return genreIcon.get(); }
    juce::Component* getInstrument() const noexcept { return instrument.get(); }
    juce::Component* getArticulation() const noexcept { return articulation.get(); }
    juce::Drawable* getHighlight() const noexcept { return highlight.get(); }
    const std::vector<std::unique_ptr<juce::Component>>& getOthers() const noexcept { return others; }

private:
    std::unique_ptr<juce::Component> genreIcon;
    std::unique_ptr<juce::Drawable> artwork;
    std::unique_ptr<juce::Component> instrument;
    std::unique_ptr<juce::Component> articulation;
    std::unique_ptr<juce::Drawable> highlight;
    std::vector<std::unique_ptr<juce::Component>> others;

    JUCE_DECLARE_NON_COPYABLE (ArticulationRow)
};
} // namespace Tandrel
