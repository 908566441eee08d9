// Fuzz target: a view document (XML text) whose genres are sliders, dials and LED controls: each genre is built
// with the real classes, given the values 0, one half, 1 and a value that is not a number, and painted. Checks
// that nothing crashes, leaks or loops for ever.
#include <SvgViews/button/SVGButton.h>
#include <SvgViews/button/SVGDynamicIcon.h>
#include <SvgViews/core/PropertyIds.h>
#include <SvgViews/core/SVGManager.h>
#include <SvgViews/slider/ExpressionDial.h>
#include <SvgViews/slider/PathSlider.h>
#include <SvgViews/slider/RotaryDial.h>
#include <SvgViews/slider/SVGGradientLed.h>
#include <SvgViews/slider/SVGLedSlider.h>
#include <SvgViews/slider/StandardSlider.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // Never destroyed: the process ends without tearing JUCE down under a fuzzing engine's feet.
    static const auto* const gui = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (gui);

    Tandrel::SVGManager manager ({});
    manager.registerClass<Tandrel::SVGButton>();
    manager.registerClass<Tandrel::SVGDynamicIcon>();
    manager.registerClass<Tandrel::SVGLedSlider>();
    manager.registerClass<Tandrel::SVGGradientLed>();
    manager.registerClass<Tandrel::StandardSlider>();
    manager.registerClass<Tandrel::PathSlider>();
    manager.registerClass<Tandrel::RotaryDial>();
    manager.registerClass<Tandrel::ExpressionDial>();

    manager.addDocument (juce::String::createStringFromData (data, static_cast<int> (size)));
    juce::Image image (juce::Image::ARGB, 64, 64, true);
    for (const auto& name : manager.getGenreNames())
    {
        std::unique_ptr<juce::Component> component (manager.create (name));
        auto* control = dynamic_cast<Tandrel::SVGClass*> (component.get());
        if (control == nullptr)
            continue;
        for (const auto value : { 0.0, 0.5, 1.0, std::nan ("") })
        {
            control->propertyTree.setProperty (Tandrel::Ids::value, value, nullptr);
            if (auto* slider = dynamic_cast<juce::Slider*> (component.get()))
                slider->setValue (value);
            juce::Graphics g (image);
            component->paintEntireComponent (g, false);
        }
    }
    return 0;
}
