#include <root/AutoUpdateDialogue.h>
#include <window/WindowRules.h>

namespace
{
/** The placeholder's view: the design size, the offered version in the middle. */
class OfferView final : public juce::Component
{
public:
    explicit OfferView (juce::String text) : offer (std::move (text))
    {
        setSize (WindowRules::designWidth, WindowRules::designHeight);
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colour (0xff262626));
        g.setColour (juce::Colours::white);
        g.setFont (28.0f);
        g.drawText (offer, getLocalBounds(), juce::Justification::centred);
    }

private:
    juce::String offer;
};
} // namespace

AutoUpdateDialogue::AutoUpdateDialogue (KestrowContext& c, kwcore::AppUpdate offer) : KWViewControllerBase (c), update (std::move (offer))
{
    loadView ("AutoUpdateView");
}

void AutoUpdateDialogue::loadView (const juce::String&)
{
    setView (std::make_unique<OfferView> ("Update " + juce::String (update.version_number) + " required"));
}

void AutoUpdateDialogue::beginSelfUpdateProcess() { begun = true; }
