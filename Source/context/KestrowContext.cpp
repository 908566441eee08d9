#include <context/AppVersion.h>
#include <context/KestrowContext.h>

KestrowContext::KestrowContext()
    : versionText (juce::String ("Version : ") + appVersion),
      svgManager (std::make_shared<Tandrel::SVGManager> (juce::String()))
{
}
