#include "UiTestEnvironment.h"

#include <SvgViews/lookandfeel/EmbeddedFaces.h>

#include <dlfcn.h>

namespace kwtest
{
juce::Typeface::Ptr EmbeddedFacesLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    auto family = font.getTypefaceName();
    if (! Tandrel::EmbeddedFaces::isEmbeddedFamily (family))
        family = family == juce::Font::getDefaultMonospacedFontName() ? "OxygenMono-Regular" : "ProximaNova-Regular";

    auto& typeface = typefaces[family];
    if (typeface == nullptr)
        typeface = Tandrel::EmbeddedFaces::createTypeface (family);
    return typeface;
}

namespace
{
juce::JUCEApplicationBase* noApplication()
{
    return nullptr;
}
} // namespace

void UiTestEnvironment::SetUp()
{
    // JUCE sets X up as for the application only in a standalone program (a JUCEApplication's factory is
    // set): Xlib's thread support, and error handlers that ignore a refused request instead of ending the
    // process. The tests run that way too; the factory is never called.
    juce::JUCEApplicationBase::createInstance = &noApplication;

    // JUCE loads the X libraries itself and unloads them at shutdown, before the leak check runs, which then
    // cannot name the frames of what libX11 keeps until exit (its locale and error-text databases). Loaded
    // here for good, they keep their names.
    for (const auto* library : { "libX11.so.6", "libXext.so.6", "libXcursor.so.1", "libXinerama.so.1",
                                 "libXrender.so.1", "libXrandr.so.2" })
        dlopen (library, RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);

    juceGui = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    lookAndFeel = std::make_unique<EmbeddedFacesLookAndFeel>();
    juce::LookAndFeel::setDefaultLookAndFeel (lookAndFeel.get());
}

void UiTestEnvironment::TearDown()
{
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    lookAndFeel.reset();
    juceGui.reset();
    juce::JUCEApplicationBase::createInstance = nullptr;
}
} // namespace kwtest
