/*
 * Holds the tables a lint consults (known keys, classes allowed as groups, font families, checks
 * by class keyword) and looks up genres for the checks. The constructor fills the tables with the
 * framework's entries, the add methods extend them, and the const methods read them back while the
 * lint runs. A check receives a definition or an instance, the manager and a Report, and follows
 * one genre into another through findGenre and findGenreClass.
 */
#include <SvgLint/LintRules.h>
#include <SvgViews/core/PropertyIds.h>
#include <SvgViews/core/SVGManager.h>
#include <SvgViews/lookandfeel/EmbeddedFaces.h>

namespace Tandrel::Lint
{
LintRules::LintRules()
{
    addFrameworkKeys (*this);
    addFrameworkClassChecks (*this);
    allowGroupGenre ("Label");
    allowGroupGenre ("DynamicIcon");
    for (const auto& face : EmbeddedFaces::all())
        addFontFamily (face.family);
}

void LintRules::addKeys (const juce::String& reader, const juce::StringArray& keys)
{
    // Appends, so a second call for the same reader extends its keys instead of replacing them.
    keysByReader[reader].addArray (keys);
}

bool LintRules::isKnownKey (const juce::String& key) const
{
    for (const auto& [reader, keys] : keysByReader)
        if (keys.contains (key))
            return true;
    return false;
}

juce::StringArray LintRules::readersOf (const juce::String& key) const
{
    juce::StringArray readers;
    // The map is sorted, so readers come out in name order, whatever the order they were added in.
    for (const auto& [reader, keys] : keysByReader)
        if (keys.contains (key))
            readers.add (reader);
    return readers;
}

void LintRules::allowGroupGenre (const juce::String& keyword)
{
    groupGenreClasses.addIfNotAlreadyThere (keyword);
}

bool LintRules::isGroupGenreAllowed (const juce::String& keyword) const
{
    return groupGenreClasses.contains (keyword);
}

void LintRules::addClassCheck (const juce::String& keyword, ClassCheck check)
{
    // A class may have several checks: emplace on a multimap keeps the earlier ones, and equal
    // keywords run in the order they were added.
    classChecks.emplace (keyword, std::move (check));
}

void LintRules::runClassChecks (const GenreDefinition& genre, const SVGManager& manager, Report& report) const
{
    const auto [first, last] = classChecks.equal_range (genre.keyword);
    for (auto i = first; i != last; ++i)
        i->second (genre, manager, report);
}

void LintRules::addInstanceCheck (const juce::String& keyword, InstanceCheck check)
{
    instanceChecks.emplace (keyword, std::move (check));
}

void LintRules::runInstanceChecks (const InstanceDefinition& instance, const SVGManager& manager, Report& report) const
{
    const auto [first, last] = instanceChecks.equal_range (instance.keyword);
    for (auto i = first; i != last; ++i)
        i->second (instance, manager, report);
}

const GenreDefinition* findGenre (const std::vector<GenreDefinition>* allGenres, const juce::String& name)
{
    if (allGenres == nullptr)
        return nullptr;
    // Searches from the back so that the last definition wins. The returned pointer points into
    // the vector and dies when the vector grows.
    for (auto i = allGenres->rbegin(); i != allGenres->rend(); ++i)
        if (i->name == name)
            return &*i;
    return nullptr;
}

juce::String findGenreClass (const std::vector<GenreDefinition>* allGenres, const SVGManager& manager,
                             const juce::String& name)
{
    if (const auto* definition = findGenre (allGenres, name))
        return definition->keyword;
    // Reached only by names without a definition, so a document's definition takes precedence over
    // a built-in genre of the same name.
    return manager.hasGenre (name) ? name : juce::String();
}

juce::ValueTree parseIdProperties (const juce::String& id)
{
    juce::ValueTree properties (Ids::svgProperties);
    SVGManager::parseId (id, properties, nullptr);
    return properties;
}

void LintRules::addFontFamily (const juce::String& family)
{
    fontFamilies.addIfNotAlreadyThere (family);
}

bool LintRules::isFontFamily (const juce::String& family) const
{
    return fontFamilies.contains (family);
}
} // namespace Tandrel::Lint
