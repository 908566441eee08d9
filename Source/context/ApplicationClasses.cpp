#include <context/ApplicationClasses.h>

#include <SvgViews/layout/SVGGeneric.h>
#include <SvgViews/lookandfeel/SVGLookAndFeel.h>

#include <EmbeddedResources.h>

void registerApplicationClasses (Tandrel::SVGManager& manager)
{
    // The application's order; the classes the framework does not have yet join here in their places:
    // LedSlider, Button, IconButton, FileChooserButton, GradientLed, ListBox, DynamicIcon, DynamicGenre,
    // StandardSlider, PathSlider, RotaryDial, ArticulationRow, ExpressionDial, ComboBox, ProductCell.
    manager.registerClass<Tandrel::SVGGeneric>();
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
