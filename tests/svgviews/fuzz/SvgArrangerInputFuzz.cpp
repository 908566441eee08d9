// Fuzz target: what an auto-arranger takes from outside. The first line is the property part of its element id
// (instruments, genres, colours, modes, as a document writes them); every further line is typed into a note
// label and committed, then written as a handle's and a curvature's value. Everything is laid out and painted.
// Checks that nothing crashes, leaks or loops for ever, and that every handle's note stays within 0 to 127.
#include <SvgViews/button/SVGButton.h>
#include <SvgViews/core/PropertyIds.h>
#include <SvgViews/core/SVGManager.h>
#include <SvgViews/core/WideText.h>
#include <SvgViews/extras/AutoArrangerLayout.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    using Curve = Tandrel::NoteRangeCurveComponent;
    // Never destroyed: the process ends without tearing JUCE down under a fuzzing engine's feet.
    static const auto* const gui = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (gui);

    Tandrel::SVGManager manager ({});
    manager.registerClass<Tandrel::SVGButton>();
    manager.addDocument (R"(<svg id="TestFuzzButton::class:Button::toggle:true" width="40" height="20"><g id="normal"><rect width="40" height="20"/></g></svg>)");

    const auto text = juce::String::createStringFromData (data, static_cast<int> (size));
    auto lines = juce::StringArray::fromLines (text);
    juce::XmlElement element ("g");
    element.setAttribute ("id", "arranger::genre:AutoArrangerLayout::buttonGenre:TestFuzzButton::switchGenre:TestFuzzButton::"
                                    + lines[0]);
    std::unique_ptr<juce::Component> component (manager.createFromElement (element));
    auto* arranger = dynamic_cast<Tandrel::AutoArrangerLayout*> (component.get());
    if (arranger == nullptr)
        return 0;
    arranger->setSize (600, 240);

    juce::Image image (juce::Image::ARGB, 600, 240, true);
    const Curve::Node nodes[] = { Curve::fadeInStart, Curve::fadeInEnd, Curve::fadeOutStart, Curve::fadeOutEnd };
    for (int i = 1; i < lines.size(); ++i)
    {
        if (arranger->getNumCurves() == 0)
            break;
        auto& curve = arranger->getCurve (i % arranger->getNumCurves());
        const auto node = nodes[i % 4];
        curve.getLabel (node).commitText (lines[i]);
        Tandrel::SVGControl::setProperty (curve.getNode (node), Tandrel::Ids::value, Tandrel::SVGManager::parseValue (Tandrel::toWideText (lines[i])));
        Tandrel::SVGControl::setProperty (curve.getFadeOutCurve(), Tandrel::Ids::value, lines[i].getDoubleValue());
        Tandrel::SVGControl::setProperty (*arranger, "isPoly", i % 3 == 0);
        const auto notes = { curve.getNode (Curve::fadeInStart).getNote(), curve.getNode (Curve::fadeInEnd).getNote(),
                             curve.getNode (Curve::fadeOutStart).getNote(), curve.getNode (Curve::fadeOutEnd).getNote() };
        for (const auto note : notes)
            if (! (note >= 0.0f && note <= 127.0f))
                std::abort();
        juce::Graphics g (image);
        arranger->paintEntireComponent (g, false);
    }
    return 0;
}
