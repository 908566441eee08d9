#include <SvgLint/WiringLint.h>
#include <SvgViews/core/PropertyIds.h>
#include <SvgViews/core/PropertyListener.h>
#include <SvgViews/core/SVGControl.h>
#include <SvgViews/core/SVGControlTree.h>
#include <SvgViews/core/SVGManager.h>

#include <map>
#include <memory>

namespace Tandrel::Lint
{
namespace
{
void collectControls (juce::Component& component, juce::Array<SVGControl*>& out)
{
    if (auto* control = dynamic_cast<SVGControl*> (&component))
        out.add (control);
    for (auto* child : component.getChildren())
        collectControls (*child, out);
}

juce::String quotedNames (const ListenGroup& group)
{
    return group.source.quoted() + " to " + group.destination.quoted();
}
} // namespace

WiringFindings lintViewWiring (SVGManager& manager, const std::vector<GenreDefinition>& views)
{
    WiringFindings result;
    SVGControlTree::Ptr tree = new SVGControlTree (manager);

    struct BuiltView
    {
        const GenreDefinition* definition;
        std::unique_ptr<juce::Component> component;
    };
    std::vector<BuiltView> built;
    for (const auto& view : views)
        if (std::unique_ptr<juce::Component> component { manager.create (view.name) })
        {
            tree->attach (*component);
            built.push_back ({ &view, std::move (component) });
        }

    juce::StringArray registered;
    for (const auto& child : tree->getRootTree())
        registered.add (child[Ids::absoluteURL].toString());

    for (const auto& view : built)
    {
        const auto report = [&] (const juce::String& path, const juce::String& message) {
            result.findings.push_back ({ view.definition->resource, path.substring (1), message });
        };

        juce::Array<SVGControl*> controls;
        collectControls (*view.component, controls);
        std::map<juce::String, int> controlsByPath;
        for (auto* control : controls)
        {
            const auto& state = control->propertyTree;
            const auto path = state[Ids::absoluteURL].toString();
            if (path.isEmpty())
                continue;
            if (++controlsByPath[path] == 2)
                result.sharedPaths.push_back ({ view.definition->resource, path.substring (1),
                                                "the path " + path + " is registered by more than one control; "
                                                                     "lookups find only the first" });

            const auto groups = SVGControl::PropertyListener::readListenGroups (path, state[Ids::listen]);
            for (size_t i = 0; i < groups.size(); ++i)
            {
                const auto& group = groups[i];
                const auto which = "the listen group " + juce::String (static_cast<int> (i) + 1);
                if (! group.hasTarget())
                    report (path, which + " has no target (a first \"!\", or a target that resolves to nothing): "
                                          "the bindings end there");
                else if (! group.hasValidNames())
                    report (path, which + " binds " + quotedNames (group)
                                      + ", which are not both identifiers: it is skipped at run time");
                else if (! registered.contains (group.target))
                    report (path, which + " binds to " + group.target + ", which is no registered path");
                if (group.script.isNotEmpty() && manager.openStream (group.script) == nullptr)
                    report (path, which + " names the script " + group.script + ", which is not a resource");
            }

            const auto* fwd = state[Ids::fwd].getArray();
            if (fwd != nullptr && fwd->size() == 3 && (*fwd)[0].toString() != "tree")
            {
                const auto target = SVGControl::resolveURL (path, (*fwd)[0].toString());
                if (! registered.contains (target))
                    report (path, "fwd targets " + target + ", which is no registered path");
            }
        }
    }

    // The views go before the tree, so that their controls leave it.
    built.clear();
    return result;
}
} // namespace Tandrel::Lint
