/*
 * Gives the SVG manager the control classes that documents may name, and the look-and-feel two
 * embedded typefaces. The two functions share no state and do not depend on each other; each has
 * to run before its registry is used. Classes are registered by type, so a new control needs both
 * its include and its line here.
 */
#include <context/ApplicationClasses.h>

#include <SvgViews/button/SVGButton.h>
#include <SvgViews/button/SVGComboBox.h>
#include <SvgViews/button/SVGDynamicIcon.h>
#include <SvgViews/button/SVGFileChooserButton.h>
#include <SvgViews/button/SVGIconButton.h>
#include <SvgViews/flex/SVGListBox.h>
#include <SvgViews/layout/SVGDynamicGenre.h>
#include <SvgViews/extras/ArticulationRow.h>
#include <SvgViews/layout/SVGGeneric.h>
#include <SvgViews/slider/ExpressionDial.h>
#include <SvgViews/slider/PathSlider.h>
#include <SvgViews/slider/RotaryDial.h>
#include <SvgViews/slider/SVGGradientLed.h>
#include <SvgViews/slider/SVGLedSlider.h>
#include <SvgViews/slider/StandardSlider.h>
#include <SvgViews/lookandfeel/SVGLookAndFeel.h>

#include <products/ProductCell.h>

#include <EmbeddedResources.h>

void registerApplicationClasses (Tandrel::SVGManager& manager)
{
    // The application's order.
    manager.registerClass<Tandrel::SVGGeneric>();
    manager.registerClass<Tandrel::SVGLedSlider>();
    manager.registerClass<Tandrel::SVGButton>();
    manager.registerClass<Tandrel::SVGIconButton>();
    manager.registerClass<Tandrel::SVGFileChooserButton>();
    manager.registerClass<Tandrel::SVGGradientLed>();
    manager.registerClass<Tandrel::SVGListBox>();
    manager.registerClass<Tandrel::SVGDynamicIcon>();
    manager.registerClass<Tandrel::SVGDynamicGenre>();
    manager.registerClass<Tandrel::StandardSlider>();
    manager.registerClass<Tandrel::PathSlider>();
    manager.registerClass<Tandrel::RotaryDial>();
    manager.registerClass<Tandrel::ArticulationRow>();
    manager.registerClass<Tandrel::ExpressionDial>();
    manager.registerClass<Tandrel::SVGComboBox>();
    // Unlike the classes above, this one comes from the products folder, but documents can name it
    // only after the same registration.
    manager.registerClass<Tandrel::ProductCell>();
}

void registerApplicationFaces (Tandrel::SVGLookAndFeel& lookAndFeel)
{
    // Data and size must belong to the same resource: the font is a plain block of bytes, and its
    // length cannot be found from the pointer.
    lookAndFeel.addTypeface (EmbeddedResources::ProximaNovaRegular_otf,
                             static_cast<size_t> (EmbeddedResources::ProximaNovaRegular_otfSize),
                             "ProximaNova-Regular", 0);
    lookAndFeel.addTypeface (EmbeddedResources::OxygenMonoRegular_ttf,
                             static_cast<size_t> (EmbeddedResources::OxygenMonoRegular_ttfSize),
                             "OxygenMono-Regular", 0);
}
