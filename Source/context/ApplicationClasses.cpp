#include <context/ApplicationClasses.h>

#include <SvgViews/button/SVGButton.h>
#include <SvgViews/button/SVGComboBox.h>
#include <SvgViews/button/SVGDynamicIcon.h>
#include <SvgViews/button/SVGFileChooserButton.h>
#include <SvgViews/button/SVGIconButton.h>
#include <SvgViews/layout/SVGGeneric.h>
#include <SvgViews/lookandfeel/SVGLookAndFeel.h>

#include <EmbeddedResources.h>

void registerApplicationClasses (Tandrel::SVGManager& manager)
{
    // The application's order; the classes the framework does not have yet join here in their places:
    // LedSlider (before Button), GradientLed and ListBox (after FileChooserButton), DynamicGenre,
    // StandardSlider, PathSlider, RotaryDial, ArticulationRow, ExpressionDial (all before ComboBox), ProductCell (after it).
    manager.registerClass<Tandrel::SVGGeneric>();
    manager.registerClass<Tandrel::SVGButton>();
    manager.registerClass<Tandrel::SVGIconButton>();
    manager.registerClass<Tandrel::SVGFileChooserButton>();
    manager.registerClass<Tandrel::SVGDynamicIcon>();
    manager.registerClass<Tandrel::SVGComboBox>();
}

void registerApplicationFaces (Tandrel::SVGLookAndFeel& lookAndFeel)
{
    lookAndFeel.addTypeface (EmbeddedResources::ProximaNovaRegular_otf,
                             static_cast<size_t> (EmbeddedResources::ProximaNovaRegular_otfSize),
                             "ProximaNova-Regular", 0);
    lookAndFeel.addTypeface (EmbeddedResources::OxygenMonoRegular_ttf,
                             static_cast<size_t> (EmbeddedResources::OxygenMonoRegular_ttfSize),
                             "OxygenMono-Regular", 0);
}
