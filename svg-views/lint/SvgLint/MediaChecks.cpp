// The lint's checks of rich text views and image views: their instances' layers and properties.
#include <SvgLint/LintRules.h>
#include <SvgViews/core/PropertyIds.h>
#include <SvgViews/core/SVGManager.h>

namespace Tandrel::Lint
{
namespace
{
// Searches the descendants at any depth and stops at the first hit; the element itself is not
// tested. A namespace prefix does not matter, so <svg:text> counts.
bool holdsText (const juce::XmlElement& element)
{
    for (const auto* child : element.getChildIterator())
        if (child->getTagNameWithoutNamespace() == "text" || holdsText (*child))
            return true;
    return false;
}

void checkHtmlInstance (const InstanceDefinition& instance, const SVGManager&, Report& report)
{
    for (const auto* layer : { "text", "h1", "h2", "h3", "h4" })
    {
        // The layers are looked for in the instance's own element, not in its genre's artwork, and
        // each missing one is a separate finding.
        const auto* element = SVGManager::findLayerElement (*instance.element, layer, true);
        if (element == nullptr || ! holdsText (*element))
            report.add (instance.path, "the rich text view has no \"" + juce::String (layer)
                                           + "\" layer holding a <text>: "
                                           + (juce::String (layer) == "text" ? "its body text would be transparent"
                                                                             : "that heading would show unstyled"));
    }
    if (instance.properties.hasProperty (Ids::value))
        report.add (instance.path, "the rich text view has a value in its id: it is laid out over the width it has "
                                   "then, before the page has placed it; pages write the markup");
}

void checkImageFileName (const juce::ValueTree& properties, const juce::String& path, const SVGManager& manager,
                         Report& report)
{
    static const juce::Identifier imageFileName ("imageFileName");
    if (! properties.hasProperty (imageFileName))
        return;
    const auto name = properties[imageFileName].toString();
    // An empty name counts as no picture, not as a missing resource.
    if (name.isEmpty())
        return;
    // Tested first, so the manager is asked only for names that can be resources. What is absolute
    // depends on the platform the lint runs on: "C:\pic.png" is absolute on Windows, but elsewhere
    // it goes on to the resource lookup.
    if (juce::File::isAbsolutePath (name))
        report.add (path, "imageFileName names the file " + name.quoted()
                              + ": a document names pictures of the resources, which every machine has");
    else if (manager.openStream (name) == nullptr)
        report.add (path, "imageFileName names " + name.quoted() + ", which is no resource");
}

void checkImageInstance (const InstanceDefinition& instance, const SVGManager& manager, Report& report)
{
    checkImageFileName (instance.properties, instance.path, manager, report);
}

void checkImageGenre (const GenreDefinition& genre, const SVGManager& manager, Report& report)
{
    // The definition has no parsed properties, so the genre's id is parsed here; an instance
    // brings its own.
    juce::ValueTree properties (Ids::svgProperties);
    SVGManager::parseId (genre.element->getStringAttribute (Ids::id), properties, nullptr);
    checkImageFileName (properties, genre.name, manager, report);
}
} // namespace

void addMediaChecks (LintRules& rules)
{
    // Html has no class check because its text layers are part of each instance. An ImageView may
    // name its picture in the genre's id or in the instance's, so both are checked.
    rules.addInstanceCheck ("Html", checkHtmlInstance);
    rules.addInstanceCheck ("ImageView", checkImageInstance);
    rules.addClassCheck ("ImageView", checkImageGenre);
}
} // namespace Tandrel::Lint
