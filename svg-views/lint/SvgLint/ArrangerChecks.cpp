// The lint's checks of the auto-arranger: the genres it makes its instrument buttons and its switch of.
#include <SvgLint/LintRules.h>
#include <SvgViews/core/PropertyIds.h>
#include <SvgViews/extras/AutoArrangerLayout.h>

#include <functional>
#include <vector>

namespace Tandrel::Lint
{
namespace
{
/** The layout deletes a control of these genres that is no button, and then shows no buttons or no switch. */
void checkButtonGenres (const juce::ValueTree& own, const juce::ValueTree& fallback, const std::vector<GenreDefinition>* all,
                        const SVGManager& manager, const std::function<void (const juce::String&)>& add)
{
    const std::pair<const char*, const char*> keys[] = { { "buttonGenre", AutoArrangerLayout::defaultButtonGenre },
                                                         { "switchGenre", AutoArrangerLayout::defaultSwitchGenre } };
    for (const auto& [key, byDefault] : keys)
    {
        auto genre = own[key].toString();
        if (genre.isEmpty())
            genre = fallback[key].toString();
        const bool isDefault = genre.isEmpty();
        if (isDefault)
            genre = byDefault;
        const auto keyword = findGenreClass (all, manager, genre);
        if (juce::StringArray ({ "Button", "IconButton", "FileChooserButton" }).contains (keyword))
            continue;
        add (juce::String (key) + (isDefault ? " (by default) " : " ") + genre.quoted()
             + (keyword.isEmpty() ? " names no genre" : " is no Button genre") + ", so the auto-arranger shows no "
             + (juce::String (key) == "buttonGenre" ? "instrument buttons" : "switch"));
    }
}

void checkArrangerGenre (const GenreDefinition& genre, const SVGManager& manager, Report& report)
{
    checkButtonGenres (parseIdProperties (genre.element->getStringAttribute (Ids::id)), juce::ValueTree (Ids::svgProperties),
                       genre.allGenres, manager,
                       [&] (const juce::String& message) { report.add (genre.name, "the genre " + genre.name + ": " + message); });
}

void checkArrangerInstance (const InstanceDefinition& instance, const SVGManager& manager, Report& report)
{
    // A genre defined in a document is checked as a genre: its instances only for what they set themselves.
    const auto fallback = instance.definition != nullptr ? parseIdProperties (instance.definition->element->getStringAttribute (Ids::id))
                                                         : juce::ValueTree (Ids::svgProperties);
    if (instance.definition != nullptr && ! instance.properties.hasProperty ("buttonGenre")
        && ! instance.properties.hasProperty ("switchGenre"))
        return;
    checkButtonGenres (instance.properties, fallback, instance.allGenres, manager,
                       [&] (const juce::String& message) { report.add (instance.path, message); });
}
} // namespace

void addArrangerChecks (LintRules& rules)
{
    rules.addClassCheck (AutoArrangerLayout::keyword, checkArrangerGenre);
    rules.addInstanceCheck (AutoArrangerLayout::keyword, checkArrangerInstance);
}
} // namespace Tandrel::Lint
