#include <root/NavigationViewController.h>
#include <window/WindowRules.h>

namespace
{
/** The placeholder's view: the design size, one colour. */
class PlainView final : public juce::Component
{
public:
    PlainView() { setSize (WindowRules::designWidth, WindowRules::designHeight); }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff1c3a5e)); }
};
} // namespace

NavigationViewController::NavigationViewController (KestrowContext& c) : KWViewControllerBase (c)
{
    loadView ("HomeView");
}

void NavigationViewController::loadView (const juce::String&)
{
    setView (std::make_unique<PlainView>());
}

void NavigationViewController::repopulate() { calls.add ("repopulate"); }
void NavigationViewController::showLoginView (bool) { calls.add ("showLoginView"); }
void NavigationViewController::hideLoginView (bool) { calls.add ("hideLoginView"); }
void NavigationViewController::showOnboardingController() { calls.add ("showOnboardingController"); }

bool NavigationViewController::handleUrlArguments (const juce::String& arguments)
{
    calls.add ("handleUrlArguments " + arguments);
    return linkAnswer;
}
