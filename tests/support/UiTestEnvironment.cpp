#include "UiTestEnvironment.h"

#include <SvgViews/lookandfeel/EmbeddedFaces.h>

#include <EmbeddedResources.h>

#include <dlfcn.h>

namespace kwtest
{
EmbeddedFacesLookAndFeel::EmbeddedFacesLookAndFeel()
{
    for (const auto& face : Tandrel::EmbeddedFaces::all())
    {
        int size = 0;
        if (const char* data = EmbeddedResources::findByName (face.resource, size); data != nullptr && size > 0)
            addTypeface (data, static_cast<size_t> (size), face.family, 0);
    }
}

juce::Typeface::Ptr EmbeddedFacesLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    const auto family = font.getTypefaceName();
    if (Tandrel::EmbeddedFaces::isEmbeddedFamily (family))
        return Tandrel::SVGLookAndFeel::getTypefaceForFont (font.withStyle (juce::Font::plain));
    return Tandrel::SVGLookAndFeel::getTypefaceForFont (
        juce::Font (family == juce::Font::getDefaultMonospacedFontName() ? "OxygenMono-Regular" : "ProximaNova-Regular",
                    font.getHeight(), juce::Font::plain));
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
    if (faceRegistration)
    {
        lookAndFeel = std::make_unique<Tandrel::SVGLookAndFeel>();
        faceRegistration (*lookAndFeel);
    }
    else
    {
        lookAndFeel = std::make_unique<EmbeddedFacesLookAndFeel>();
    }
    juce::LookAndFeel::setDefaultLookAndFeel (lookAndFeel.get());
    // JUCE keeps the typefaces it resolved through the earlier default.
    juce::Typeface::clearTypefaceCache();
}

void UiTestEnvironment::TearDown()
{
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    lookAndFeel.reset();
    juceGui.reset();
    juce::JUCEApplicationBase::createInstance = nullptr;
}
} // namespace kwtest
