// The lint's checks of the framework's own classes' artwork.
#include <SvgLint/LintRules.h>
#include <SvgViews/core/PropertyIds.h>
#include <SvgViews/core/SVGManager.h>
#include <SvgViews/layout/SVGGeneric.h>

namespace Tandrel::Lint
{
namespace
{
void checkGenericGenre (const GenreDefinition& genre, const SVGManager&, Report& report)
{
    const auto tag = genre.element->getTagNameWithoutNamespace();
    if (! tag.equalsIgnoreCase ("svg") && ! tag.equalsIgnoreCase ("g"))
    {
        report.add (genre.name, "the Generic genre " + genre.name + " has the root <" + tag
                                    + ">: only an <svg> or <g> root is cut into layers");
        return;
    }

    juce::ValueTree properties (Ids::svgProperties);
    SVGManager::parseId (genre.element->getStringAttribute (Ids::id), properties, nullptr);
    for (const auto* key : { "front", "ignore" })
        for (const auto& name : SVGGeneric::readNameList (properties[key]))
            if (SVGManager::findLayerElement (*genre.element, name, true) == nullptr)
                report.add (genre.name, juce::String (key) + " names \"" + name + "\", which is no layer of the genre "
                                            + genre.name);
}
} // namespace

void addFrameworkClassChecks (LintRules& rules)
{
    rules.addClassCheck ("Generic", checkGenericGenre);
}
} // namespace Tandrel::Lint
