// The lint's checks of the framework's own classes' artwork.
#include <SvgLint/LintRules.h>
#include <SvgViews/button/ButtonIds.h>
#include <SvgViews/core/PropertyIds.h>
#include <SvgViews/core/SVGControl.h>
#include <SvgViews/core/SVGManager.h>
#include <SvgViews/layout/SVGGeneric.h>

namespace Tandrel::Lint
{
namespace
{
// Checks that the root can be cut into layers and that each name listed in front and ignore is one
// of them.
void checkGenericGenre (const GenreDefinition& genre, const SVGManager&, Report& report)
{
    const auto tag = genre.element->getTagNameWithoutNamespace();
    if (! tag.equalsIgnoreCase ("svg") && ! tag.equalsIgnoreCase ("g"))
    {
        report.add (genre.name, "the Generic genre " + genre.name + " has the root <" + tag
                                    + ">: only an <svg> or <g> root is cut into layers");
        // Stops at one finding, since looking for named layers in such a root would only add more
        // about the same cause.
        return;
    }

    juce::ValueTree properties (Ids::svgProperties);
    SVGManager::parseId (genre.element->getStringAttribute (Ids::id), properties, nullptr);
    // Each missing name gets its own finding, so one list can lead to several.
    for (const auto* key : { "front", "ignore" })
        for (const auto& name : SVGGeneric::readNameList (properties[key]))
            if (SVGManager::findLayerElement (*genre.element, name, true) == nullptr)
                report.add (genre.name, juce::String (key) + " names \"" + name + "\", which is no layer of the genre "
                                            + genre.name);
}

bool hasLayer (const GenreDefinition& genre, const juce::String& name)
{
    return SVGManager::findLayerElement (*genre.element, name, true) != nullptr;
}

// The checks are independent and none ends the others, so one genre can collect several findings.
// Registered for Button, IconButton and FileChooserButton alike.
void checkButtonGenre (const GenreDefinition& genre, const SVGManager&, Report& report)
{
    juce::ValueTree properties (Ids::svgProperties);
    SVGManager::parseId (genre.element->getStringAttribute (Ids::id), properties, nullptr);
    auto add = [&] (const juce::String& message) { report.add (genre.name, "the button genre " + genre.name + " " + message); };

    if (! hasLayer (genre, "normal"))
        add ("has no \"normal\" layer");
    // Both layers are optional here: a missing one passes, and one that is present must carry the
    // genre Label in its id. A missing "secondaryLabel" matters only with twoLabels, tested below.
    for (const auto* layer : { "label", "secondaryLabel" })
    {
        juce::String rawId;
        if (SVGManager::findLayerElement (*genre.element, layer, true, &rawId) != nullptr)
        {
            juce::ValueTree layerProperties (Ids::svgProperties);
            SVGManager::parseId (rawId, layerProperties, nullptr);
            if (layerProperties[Ids::genre].toString() != "Label")
                add ("has a \"" + juce::String (layer) + "\" layer that is no Label instance");
        }
    }
    if (SVGManager::varToBool (properties["twoLabels"]) && ! hasLayer (genre, "secondaryLabel"))
        add ("sets twoLabels without a \"secondaryLabel\" layer");
    if (SVGManager::varToBool (properties["hasHighlight"]))
    {
        bool found = hasLayer (genre, "highlight");
        // A direct child of the root whose id merely begins with "highlight" is enough, so
        // "highlightLeft" counts although no layer has the exact name.
        for (const auto* child : genre.element->getChildIterator())
            found = found || child->getStringAttribute (Ids::id).startsWith ("highlight");
        if (! found)
            add ("sets hasHighlight without a highlight layer");
    }
    if (properties.hasProperty (Ids::hit) && ! hasLayer (genre, properties[Ids::hit].toString()))
        add ("names the hit layer \"" + properties[Ids::hit].toString() + "\", which is no layer");
    // Leaving scaling out is fine. The comparison minds the case, so "Fitted" is reported.
    if (properties.hasProperty ("scaling")
        && ! juce::StringArray ({ "fitted", "raw", "stretched" }).contains (properties["scaling"].toString()))
        add ("has the scaling \"" + properties["scaling"].toString() + "\": buttons know fitted, raw and stretched");
    // Only the first element is compared with the two directions; later ones are not looked at.
    if (properties.hasProperty ("pageSwitcher")
        && ! juce::StringArray ({ "up", "down" }).contains (getArrayElement (properties["pageSwitcher"], 0).toString()))
        add ("has a pageSwitcher direction other than up or down");
    // The constructors write these after initialise: in a genre id they are lost.
    for (const auto* key : { "value", "dialogTitle", "filePatterns", "nativeDiagBox", "packagesAsDirectories", "selectDirectories" })
        if (properties.hasProperty (key))
            add ("sets " + juce::String (key) + " in its genre id, where the constructor replaces it; it belongs on the instance");
}

/** The genre of the icon button's "dynamicIcon" layer when that is a DynamicIcon genre, else null (after a
    finding when the report is given). */
const GenreDefinition* iconGenreOf (const GenreDefinition& button, Report* report)
{
    juce::String rawId;
    // A button without the layer is no mistake, so this returns null without a finding even when a
    // report is given.
    if (SVGManager::findLayerElement (*button.element, "dynamicIcon", true, &rawId) == nullptr)
        return nullptr;
    juce::ValueTree layerProperties (Ids::svgProperties);
    SVGManager::parseId (rawId, layerProperties, nullptr);
    const auto genre = layerProperties[Ids::genre].toString();
    const auto* icons = findGenre (button.allGenres, genre);
    // findGenre gives null for a name it does not find. That case and a genre of another class
    // share the finding below.
    if (icons != nullptr && icons->keyword == "DynamicIcon")
        return icons;
    // checkIconInstance passes no report, so a wrong layer is reported once for the genre and not
    // again for each of its instances.
    if (report != nullptr)
        report->add (button.name, "the icon button genre " + button.name + " has a \"dynamicIcon\" layer "
                                      + (genre.isEmpty() ? juce::String ("that is no instance")
                                                         : "of the genre " + genre + ", which is")
                                      + " no DynamicIcon genre");
    return nullptr;
}

/** "icon" must name a layer of the icon genre, or the icon keeps showing nothing. */
void checkIconName (const juce::ValueTree& properties, const GenreDefinition* icons, const juce::String& path, Report& report)
{
    // Without an icon genre there is nothing to look the name up in, and an unset icon is no
    // mistake.
    if (icons == nullptr || ! properties.hasProperty (ButtonIds::icon))
        return;
    const auto name = properties[ButtonIds::icon].toString();
    if (SVGManager::findLayerElement (*icons->element, name, true) == nullptr)
        report.add (path, "icon names " + name.quoted() + ", which is no layer of the icon genre " + icons->name);
}

// Checks the icon that the genre's own id sets. When the layer is wrong, iconGenreOf reports it
// and returns null, and checkIconName then adds nothing.
void checkIconButtonGenre (const GenreDefinition& genre, const SVGManager&, Report& report)
{
    juce::ValueTree properties (Ids::svgProperties);
    SVGManager::parseId (genre.element->getStringAttribute (Ids::id), properties, nullptr);
    checkIconName (properties, iconGenreOf (genre, &report), genre.name, report);
}

// Checks the icon an instance sets itself; one set in the genre's id is left to
// checkIconButtonGenre.
void checkIconInstance (const InstanceDefinition& instance, const SVGManager&, Report& report)
{
    if (instance.definition == nullptr)
        return;
    // For a DynamicIcon the definition is itself the icon genre; for an IconButton the icon genre
    // is found through the button's "dynamicIcon" layer.
    const auto* icons = instance.keyword == "DynamicIcon" ? instance.definition : iconGenreOf (*instance.definition, nullptr);
    checkIconName (instance.properties, icons, instance.path, report);
}

void checkDynamicIconGenre (const GenreDefinition& genre, const SVGManager&, Report& report)
{
    juce::ValueTree properties (Ids::svgProperties);
    SVGManager::parseId (genre.element->getStringAttribute (Ids::id), properties, nullptr);
    // className does not count as a property of the id. The first other one gives the finding and
    // ends the loop, so a genre is reported once however many it has.
    for (int i = 0; i < properties.getNumProperties(); ++i)
        if (properties.getPropertyName (i) != Ids::className)
        {
            report.add (genre.name, "the dynamic icon genre " + genre.name
                                        + " has properties in its id, which it never reads; they belong on the instance");
            return;
        }
}
} // namespace

// Ties each check to the class keyword it applies to, then lets the other groups of checks add
// theirs. A new check in this namespace takes effect only once it is registered here.
void addFrameworkClassChecks (LintRules& rules)
{
    rules.addClassCheck ("Generic", checkGenericGenre);
    for (const auto* keyword : { "Button", "IconButton", "FileChooserButton" })
        rules.addClassCheck (keyword, checkButtonGenre);
    rules.addClassCheck ("DynamicIcon", checkDynamicIconGenre);
    // IconButton already has the general button check from the loop above; this adds a second one
    // for its icon, and both are meant to run.
    rules.addClassCheck ("IconButton", checkIconButtonGenre);
    for (const auto* keyword : { "IconButton", "DynamicIcon" })
        rules.addInstanceCheck (keyword, checkIconInstance);
    addListChecks (rules);
    addComboBoxChecks (rules);
    addMediaChecks (rules);
    addSliderClassChecks (rules);
    addArrangerChecks (rules);
}
} // namespace Tandrel::Lint
