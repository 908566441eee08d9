#pragma once

#include <SvgViews/core/SVGControl.h>
#include <SvgViews/layout/ResizeToFitContent.h>

namespace Tandrel
{
/** An area that shows one control whose genre is chosen at run time, registered as "DynamicGenre".

    "source" names the genre (a plain genre name, or a name with a genre token); empty or "<empty>" shows
    nothing and deletes the control shown until then. A control that is replaced is hidden and kept, by its
    component ID, for when its source comes back; the cache only grows. The shown control is registered in
    the area's control tree and fitted into the area by its transform only ("scaling": "fill", "centre",
    "raw" or "stretched"); its own bounds stay as made. With "forward" every property change but "bounds"
    is copied to the child controls.

    Threading: message thread only.
    @see SVGManager::create, ResizeToFitContent */
class SVGDynamicGenre : public juce::Component,
                        public SVGControl,
                        public ResizeToFitContent<SVGDynamicGenre>
{
public:
    static constexpr auto keyword = "DynamicGenre";

    SVGDynamicGenre (const SVGManager& manager, const std::shared_ptr<juce::XmlElement>& genre,
                     const juce::XmlElement* instance);
    ~SVGDynamicGenre() override;

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;

    /** A scaling word (placementForScaling); any other text keeps the placement. Refits the control. */
    void setScaling (const juce::String& text);
    /** Shows the control of that source (see the class comment). */
    void setSource (const juce::String& text);

    juce::Component* getCurrentControl() const noexcept { return currentControl.get(); }
    juce::RectanglePlacement getPlacement() const noexcept { return placement; }
    /** The keys of the cache in the order they were first stored; a key whose control is shown holds none. */
    juce::StringArray getCachedKeys() const;
    juce::Component* getCachedControl (const juce::String& key) const;

    void resized() override;

private:
    struct CacheEntry
    {
        juce::String key;
        std::unique_ptr<juce::Component> control;
    };

    std::unique_ptr<juce::Component> currentControl;
    std::vector<CacheEntry> controlCache;
    juce::RectanglePlacement placement { juce::RectanglePlacement::centred };
    bool forwardEnabled = false;

    JUCE_DECLARE_NON_COPYABLE (SVGDynamicGenre)
};
} // namespace Tandrel
