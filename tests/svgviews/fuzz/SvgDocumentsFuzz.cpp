// Fuzz target: registering a view document (XML text) with the SVG manager and building the controls of
// the genres it defines, as the application does with its compiled-in documents; attaching each to a control
// tree (paths, radio groups, bindings), forwarding, commands and info texts; then cutting layers out of each
// genre's artwork. Checks that nothing crashes or leaks.
#include <SvgViews/core/PlaceholderControl.h>
#include <SvgViews/core/SVGControlTree.h>
#include <SvgViews/core/SVGManager.h>
#include <SvgViews/core/UnclosedMarkup.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // Never destroyed: the process ends without tearing JUCE down under a fuzzing engine's feet.
    static const auto* const gui = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (gui);

    Tandrel::SVGManager manager ({});
    for (const auto* keyword : { "Generic", "Button", "DynamicIcon" })
        manager.registerClass (keyword, [] (const Tandrel::SVGManager& m, const std::shared_ptr<juce::XmlElement>& genre,
                                            const juce::XmlElement* instance) -> Tandrel::SVGClass* {
            return new Tandrel::PlaceholderControl (m, genre, instance);
        });

    const auto text = juce::String::createStringFromData (data, static_cast<int> (size));
    manager.addDocument (text);

    {
        Tandrel::SVGControlTree::Ptr tree = new Tandrel::SVGControlTree (manager);
        tree->setInfoEntry ("info", "Title,Body !$value!$ !$info!$");
        std::vector<std::unique_ptr<juce::Component>> built;
        for (const auto& name : manager.getGenreNames())
        {
            built.emplace_back (manager.create (name));
            built.emplace_back (manager.create ("instance::genre:" + name));
        }
        for (auto& component : built)
            if (component != nullptr)
                tree->attach (*component);
        for (auto& component : built)
            if (auto* control = dynamic_cast<Tandrel::SVGControl*> (component.get()))
            {
                control->forwardValue();
                control->sendCommand (1);
                tree->setInfoText (component->getName());
            }
        // The controls go first and leave the tree.
        built.clear();
    }

    // The manager refuses text left open before JUCE's reader sees it (that reader takes quadratic time on
    // it); so does this second reading.
    if (Tandrel::findUnclosedMarkup (text).isNotEmpty())
        return 0;
    if (auto root = juce::parseXML (text))
    {
        const auto genres = Tandrel::SVGManager::collectGenreNames (*root, true);
        Tandrel::SVGManager::extractLayers (*root, Tandrel::SVGManager::LayerMode::exclude, genres, true, true);
        Tandrel::SVGManager::extractLayers (*root, Tandrel::SVGManager::LayerMode::include, genres, false, true);
        for (const auto& name : genres)
            if (auto* instance = Tandrel::SVGManager::findLayerElement (std::as_const (*root), name, true))
                std::unique_ptr<juce::Component> (manager.createFromElement (*instance));
    }
    return 0;
}
