// Fuzz target: rich-text markup (dialogue messages, release notes and product pages from the vendor's service)
// written into a rich text view as "value": the clean-up, the scan before parsing, the XML parse, the
// attributed text with its style sheets, the layout and the link buttons, then a resize and a paint. Checks
// that nothing crashes, recurses without bound or leaks.
#include <SvgViews/core/PropertyIds.h>
#include <SvgViews/core/SVGManager.h>
#include <SvgViews/text/SVGHtml.h>

#include <platform/fakes/FakeShell.h>

#include <cstddef>
#include <cstdint>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // Never destroyed: the process ends without tearing JUCE down under a fuzzing engine's feet.
    static const auto* const gui = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (gui);

    static Tandrel::SVGManager manager ({});
    const auto instance = juce::parseXML (
        R"(<g id="view::genre:Html::leading:4::underlineGap:2::hAlign:centre">)"
        R"(<g id="text"><text x="0" y="16" font-size="16" fill="#ff8000">T</text></g>)"
        R"(<g id="h1"><text x="0" y="30" font-size="30" fill="#ffffff">H</text></g></g>)");
    std::unique_ptr<juce::Component> component (manager.createFromElement (*instance));
    auto* view = dynamic_cast<Tandrel::SVGHtml*> (component.get());
    if (view == nullptr)
        return 0;

    plat::fakes::FakeShell shell;
    view->setShell (shell);
    view->setSize (300, 200);
    view->propertyTree.setProperty (Tandrel::Ids::value, juce::String::createStringFromData (data, static_cast<int> (size)),
                                    nullptr);
    view->setSize (180, 120);

    juce::Image image (juce::Image::ARGB, 180, 120, true);
    juce::Graphics g (image);
    view->paintEntireComponent (g, true);
    return 0;
}
