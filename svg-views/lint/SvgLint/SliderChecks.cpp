// The lint's checks of the artwork of sliders, dials and LED controls.
#include <SvgLint/LintRules.h>
#include <SvgViews/button/SVGDynamicIcon.h>
#include <SvgViews/core/PropertyIds.h>
#include <SvgViews/core/SVGManager.h>
#include <SvgViews/slider/PathSlider.h>

#include <set>

namespace Tandrel::Lint
{
namespace
{
// A rawId, if given, receives the id of the layer found, whose tokens the caller can then parse.
const juce::XmlElement* findLayer (const juce::XmlElement& element, const juce::String& name, juce::String* rawId = nullptr)
{
    return SVGManager::findLayerElement (element, name, true, rawId);
}

// What the checks of one genre share: its inputs, its parsed id and the wording of findings. It
// holds references, so it must not outlive the check that made it. The properties are initialised
// from genre, which therefore has to be declared before them.
struct SliderGenre
{
    const GenreDefinition& genre;
    const SVGManager& manager;
    Report& report;
    juce::ValueTree properties = parseIdProperties (genre.element->getStringAttribute (Ids::id));

    // Completes a sentence: for a RotaryDial genre named Knob, "has no ..." becomes "the
    // RotaryDial genre Knob has no ...".
    void add (const juce::String& message) const
    {
        report.add (genre.name, "the " + genre.keyword + " genre " + genre.name + " " + message);
    }

    void requireLayers (std::initializer_list<const char*> names) const
    {
        for (const auto* name : names)
            if (findLayer (*genre.element, name) == nullptr)
                add ("has no \"" + juce::String (name) + "\" layer");
    }

    /** "background" (and "path") are looked for inside "track" only. */
    void requireInTrack (std::initializer_list<const char*> names) const
    {
        const auto* track = findLayer (*genre.element, "track");
        // A missing track is already a finding of requireLayers, which the callers run first with
        // "track" among its names; one per inner layer would only repeat it.
        if (track == nullptr)
            return;
        for (const auto* name : names)
            if (findLayer (*track, name) == nullptr)
                add ("has no \"" + juce::String (name) + "\" layer inside \"track\"");
    }

    void checkStyle (const juce::StringArray& words) const
    {
        // A genre without a style passes; the words are compared with case.
        if (properties.hasProperty ("style") && ! words.contains (properties["style"].toString()))
            add ("has the style \"" + properties["style"].toString() + "\", which it does not know ("
                 + words.joinIntoString (", ") + ")");
    }

    void checkPopups() const
    {
        // Popups are optional, so only those present are checked. The id is parsed only if a
        // "label" was found, because otherwise rawId was never filled.
        for (const auto* layer : { "valuePopup", "valuePopupLeft" })
            if (const auto* popup = findLayer (*genre.element, layer))
            {
                juce::String rawId;
                if (findLayer (*popup, "label", &rawId) == nullptr || parseIdProperties (rawId)[Ids::genre].toString() != "Label")
                    add ("has a \"" + juce::String (layer) + "\" layer without a Label instance \"label\"");
            }
    }

    /** The LED instances: indices 0 to n - 1, each of an LED genre with "on", "off" and the highlight. */
    void checkLeds (const juce::String& highlight) const
    {
        std::set<int> indices;
        int leds = 0;
        juce::StringArray checkedGenres;
        std::function<void (const juce::XmlElement&)> walk = [&] (const juce::XmlElement& element) {
            for (const auto* child : element.getChildIterator())
            {
                const auto childProperties = parseIdProperties (child->getStringAttribute (Ids::id));
                // An element with both an index and a genre counts as an LED. The walk does not go
                // below it, so nothing inside an LED is counted as another one.
                if (childProperties.hasProperty ("index") && childProperties.hasProperty (Ids::genre))
                {
                    ++leds;
                    indices.insert (static_cast<int> (childProperties["index"]));
                    const auto ledGenre = childProperties[Ids::genre].toString();
                    // A genre is checked only at its first instance: sixteen LEDs of one genre
                    // create three components instead of forty-eight.
                    if (! checkedGenres.contains (ledGenre))
                    {
                        checkedGenres.add (ledGenre);
                        checkLedGenre (*child, ledGenre, highlight);
                    }
                    continue;
                }
                walk (*child);
            }
        };
        walk (*genre.element);
        // Artwork without LEDs is no finding, and the return also keeps begin and rbegin below
        // from being read on an empty set.
        if (leds == 0)
            return;
        // The set drops duplicates, so its size equals the count only if each index is used once;
        // with 0 as the lowest and n - 1 as the highest there is then no gap. Indices 0, 1, 1 fail
        // by size (2, not 3), and 0, 1, 3 fail by the highest (3, not 2).
        const bool consecutive = static_cast<int> (indices.size()) == leds && *indices.begin() == 0
                                 && *indices.rbegin() == leds - 1;
        if (! consecutive)
            add ("has LED indices other than 0 to " + juce::String (leds - 1) + ", each once");
    }

    void checkLedGenre (const juce::XmlElement& instance, const juce::String& ledGenre, const juce::String& highlight) const
    {
        for (const auto& layer : { juce::String ("on"), juce::String ("off"), highlight })
        {
            // Each layer gets a component of its own, so an icon set for the previous layer cannot
            // be taken for this one's.
            std::unique_ptr<juce::Component> led (manager.createFromElement (instance));
            // The cast gives null for another class as well as for a component that was not
            // created. The return then avoids repeating the same message for the other layers.
            auto* icon = dynamic_cast<SVGDynamicIcon*> (led.get());
            if (icon == nullptr)
            {
                add ("has LEDs of the genre " + ledGenre + ", which is no dynamic icon");
                return;
            }
            icon->setIcon (layer);
            if (icon->getIcon() == nullptr)
                add ("has LEDs of the genre " + ledGenre + ", which has no \"" + layer + "\" layer");
        }
    }
};

const juce::StringArray sliderStyles { "hlin", "vlin", "hbar", "vbar", "dial", "vdial", "hdial" };

void checkPathSlider (const GenreDefinition& genre, const SVGManager& manager, Report& report)
{
    const SliderGenre slider { genre, manager, report };
    slider.requireLayers ({ "track", "thumb" });
    slider.requireInTrack ({ "background", "path" });
    // A copy, so the three extra styles are accepted for path sliders only and the shared list
    // stays as it is.
    auto styles = sliderStyles;
    styles.addArray ({ "v", "h", "r" });
    slider.checkStyle (styles);
    slider.checkPopups();

    const auto* track = findLayer (*genre.element, "track");
    // Both absences are already reported above; what follows needs the path to exist.
    if (track == nullptr || findLayer (*track, "path") == nullptr)
        return;
    // Narrows the artwork to the track before the path is drawn, so that the shape tested comes
    // from the same layer in which requireInTrack looked for it.
    const auto trackGroup = SVGManager::extractLayers (*genre.element, SVGManager::LayerMode::include, { "track" }, false, true);
    auto pathDrawable = manager.createLayerDrawable (*trackGroup, "path");
    // The path found belongs to pathDrawable, which has to stay alive while it is tested.
    auto* path = findFirstDrawablePath (pathDrawable.get());
    if (path == nullptr || ! isSingleOpenPath (path->getPath()))
        slider.add ("has a \"path\" that is not one open sub-path (one M, no Z): the thumb would not move");
}

void checkDial (const GenreDefinition& genre, const SVGManager& manager, Report& report)
{
    const SliderGenre dial { genre, manager, report };
    dial.requireLayers ({ "track", "thumb", "anchor", "maskedTrack" });
    dial.requireInTrack ({ "background" });
    dial.checkStyle (sliderStyles);
    dial.checkPopups();
    // Both dial classes share this check, but only the expression dial has LEDs. The "led"
    // property names the highlight layer: with "glow", every LED genre needs "on", "off" and
    // "glow"; without the property the third is "active".
    if (genre.keyword == "ExpressionDial")
        dial.checkLeds (dial.properties.hasProperty ("led") ? dial.properties["led"].toString() : juce::String ("active"));
}

void checkLedSlider (const GenreDefinition& genre, const SVGManager& manager, Report& report)
{
    const SliderGenre slider { genre, manager, report };
    // No layer is required of the slider itself; beyond the style, only its LEDs are checked.
    slider.checkStyle (sliderStyles);
    slider.checkLeds (slider.properties.hasProperty ("led") ? slider.properties["led"].toString() : juce::String ("active"));
}

void checkStandardSlider (const GenreDefinition& genre, const SVGManager& manager, Report& report)
{
    const SliderGenre slider { genre, manager, report };
    slider.checkStyle (sliderStyles);
}

void checkGradientLed (const GenreDefinition& genre, const SVGManager& manager, Report& report)
{
    const SliderGenre led { genre, manager, report };
    bool pathUnderRoot = false;
    // Looks at direct children only. The id is decoded and cut at the first ":", so "led:x" counts
    // as "led", and an id without a colon is compared whole.
    for (const auto* child : genre.element->getChildIterator())
        if (child->hasTagNameIgnoringNamespace ("path")
            && SVGManager::decodeIllustratorName (child->getStringAttribute (Ids::id)).upToFirstOccurrenceOf (":", false, false) == "led")
            pathUnderRoot = true;
    if (! pathUnderRoot)
        led.add ("has no \"led\" layer that is a <path> directly under the root: only such a path is coloured");

    const auto stops = led.properties["colourArray"];
    if (! led.properties.hasProperty ("colourArray"))
        return;
    bool parses = stops.isArray();
    // Keys stand at the odd positions: in colour, 0, colour, 0.5 the loop tests entries 1 and 3.
    // The colours are not tested, and an array with fewer than two entries passes.
    for (int i = 1; parses && i < stops.size(); i += 2)
        parses = stops[i].isInt() || stops[i].isInt64() || stops[i].isDouble();
    if (! parses)
        led.add ("has a colourArray that is not colour, key, colour, key ... with numbers as keys");
}
/** A group genre draws nothing and is reported as such; its layers are not looked at. */
LintRules::ClassCheck documentsOnly (void (*check) (const GenreDefinition&, const SVGManager&, Report&))
{
    // Captures the plain function pointer and calls it only when the genre's element is an <svg>
    // root.
    return [check] (const GenreDefinition& genre, const SVGManager& manager, Report& report) {
        if (genre.element->hasTagNameIgnoringNamespace ("svg"))
            check (genre, manager, report);
    };
}

} // namespace

void addSliderClassChecks (LintRules& rules)
{
    // The keywords decide which check runs. The two dial classes register the same function, which
    // tells them apart by genre.keyword.
    rules.addClassCheck ("PathSlider", documentsOnly (checkPathSlider));
    rules.addClassCheck ("RotaryDial", documentsOnly (checkDial));
    rules.addClassCheck ("ExpressionDial", documentsOnly (checkDial));
    rules.addClassCheck ("LedSlider", documentsOnly (checkLedSlider));
    rules.addClassCheck ("StandardSlider", documentsOnly (checkStandardSlider));
    rules.addClassCheck ("GradientLed", documentsOnly (checkGradientLed));
}
} // namespace Tandrel::Lint
