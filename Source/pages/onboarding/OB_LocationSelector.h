#pragma once

#include <pages/onboarding/FolderCheck.h>
#include <pages/onboarding/OnboardingPage.h>

#include <functional>

namespace Tandrel
{
class SVGButton;
class SVGLabel;
} // namespace Tandrel

/** The wizard's folder page: a title, a subtitle, a text about the folder, a folder chooser whose caption
    shows the folder (white when it can be used, red with "[DOES NOT EXIST]" or "[NOT WRITABLE]" when not),
    and DEFAULT. It only reports: a usable folder goes to the location handler, DEFAULT to the default
    handler; the host stores the choice.

    The page is complete once a usable folder was chosen (or the initial folder is usable) and stays
    complete: a later unusable choice is shown in red but the host keeps the last good folder.

    The host calls, in this order: the constructor, the two setters, setup, setInitialPath.

    Threading: message thread only.
    @see OnboardingController, checkFolder */
class OB_LocationSelector : public OnboardingPage
{
public:
    using FolderCheck = std::function<FolderState (const juce::String& path)>;

    /** Stores the texts and loads the view "LocationSelector"; nothing else happens until setup. */
    OB_LocationSelector (KestrowContext& context, juce::String title, juce::String subtitle, juce::String locationText,
                         juce::String initialLocation);
    ~OB_LocationSelector() override;

    void setLocationChangedHandler (std::function<void (const juce::String&)> handler);
    void setDefaultHandler (std::function<void()> handler);
    /** Replaces the folder test (checkFolder by default); set it before setup. */
    void setFolderCheck (FolderCheck check);

    /** Finds the controls, shows the texts and checks the initial folder: a usable one is reported to the
        location handler at once and makes the page complete. */
    void setup();
    void setLocationText (const juce::String& text);
    /** Proposes a folder as if the chooser had returned it. */
    void setSelectedFilePath (const juce::String& path);
    /** Where the chooser opens. */
    void setInitialPath (const juce::File& folder);

    bool isComplete() override { return complete; }

    const juce::String& getCurrentLocation() const noexcept { return currentLocation; }
    Tandrel::SVGButton* getLocationSelector() const noexcept { return locationSelector; }

private:
    void setupLocationSelector();
    void setupDefaultButton();
    void locationChanged (const juce::String& path);
    /** Shows the folder in the chooser's caption, coloured by its state; true when it can be used. */
    bool showFolder (const juce::String& path);
    void setCaption (const juce::String& text);

    Tandrel::SVGButton* locationSelector = nullptr;
    Tandrel::SVGButton* defaultButton = nullptr;
    Tandrel::SVGLabel* titleLabel = nullptr;
    Tandrel::SVGLabel* subtitleLabel = nullptr;
    Tandrel::SVGLabel* locationLabel = nullptr;
    std::function<void (const juce::String&)> locationChangedHandler;
    std::function<void()> defaultHandler;
    juce::String currentLocation;
    bool complete = false;
    juce::String title, subtitle, locationText, initialLocation;
    FolderCheck folderCheck { checkFolder };
};
