/*
 * Runs every folder choice through one gate: a path written to the chooser's selectedFilePath
 * property comes back through locationChanged, where showFolder judges it and paints the caption.
 * Only a usable path goes on to the host's handler and sets complete. setup sends a usable initial
 * folder the same way, so the handlers and a replaced folder check must be in place before it
 * runs. A control missing from the view is tolerated, and the steps that need it are skipped.
 */
#include <pages/onboarding/OB_LocationSelector.h>

#include <pagebase/ControlLookup.h>

#include <SvgViews/button/ButtonIds.h>
#include <SvgViews/button/SVGButton.h>
#include <SvgViews/core/PropertyIds.h>
#include <SvgViews/text/LabelIds.h>
#include <SvgViews/text/SVGLabel.h>

namespace
{
void setValue (Tandrel::SVGLabel* label, const juce::String& text)
{
    if (label != nullptr)
        Tandrel::SVGControl::setProperty (*label, Tandrel::Ids::value, text);
}
} // namespace

// Members are initialised in the order the header declares them, not the order written here:
// currentLocation comes before initialLocation, so it is copied before the parameter is moved
// from. Declared after it, currentLocation would start empty.
OB_LocationSelector::OB_LocationSelector (KestrowContext& c, juce::String titleText, juce::String subtitleText,
                                          juce::String locationTextIn, juce::String initialLocationIn)
    : OnboardingPage (c),
      currentLocation (initialLocationIn),
      title (std::move (titleText)),
      subtitle (std::move (subtitleText)),
      locationText (std::move (locationTextIn)),
      initialLocation (std::move (initialLocationIn))
{
    loadView ("LocationSelector");
}

OB_LocationSelector::~OB_LocationSelector() = default;

void OB_LocationSelector::setLocationChangedHandler (std::function<void (const juce::String&)> handler)
{
    locationChangedHandler = std::move (handler);
}

void OB_LocationSelector::setDefaultHandler (std::function<void()> handler) { defaultHandler = std::move (handler); }

// An empty function puts checkFolder back, so showFolder can call folderCheck without testing it
// first.
void OB_LocationSelector::setFolderCheck (FolderCheck check)
{
    folderCheck = check ? std::move (check) : FolderCheck (checkFolder);
}

void OB_LocationSelector::setup()
{
    titleLabel = findControl<Tandrel::SVGLabel> (getView(), "titleLabel");
    setValue (titleLabel, {});
    subtitleLabel = findControl<Tandrel::SVGLabel> (getView(), "subtitleLabel");
    setValue (subtitleLabel, getText ("SINGLE_INSTALLER_PLEASE_SELECT_LOCATION", juce::StringArray { juce::String() }));
    locationLabel = findControl<Tandrel::SVGLabel> (getView(), "locationLabel");
    setupLocationSelector();
    setupDefaultButton();
    // The constructor's texts go in last and replace the placeholders above; the location text
    // also overwrites the blank that setupLocationSelector writes for an unusable initial folder.
    setValue (titleLabel, title);
    setValue (subtitleLabel, subtitle);
    setLocationText (locationText);
}

void OB_LocationSelector::setupLocationSelector()
{
    locationSelector = findControl<Tandrel::SVGButton> (getView(), "locationSelector");
    if (locationSelector == nullptr)
        return;
    // The listener is registered before the initial folder is written below; the other way round,
    // that write would find no listener and the page would start incomplete.
    handlePropertyChange (Tandrel::SVGControl::getComponentURL (*locationSelector), false,
                          Tandrel::ButtonIds::selectedFilePath,
                          [this] (const juce::String&, const juce::var& value, juce::ValueTree&) { locationChanged (value.toString()); });
    // A usable initial folder goes through the location handler: the host hears it and the page starts complete.
    if (showFolder (currentLocation))
        setSelectedFilePath (currentLocation);
    else
        setValue (locationLabel, {});
}

void OB_LocationSelector::setupDefaultButton()
{
    defaultButton = findControl<Tandrel::SVGButton> (getView(), "defaultButton");
    if (defaultButton == nullptr)
        return;
    handleButtonClick (Tandrel::SVGControl::getComponentURL (*defaultButton), false, [this]
                       {
                           if (defaultHandler)
                               defaultHandler();
                       });
}

void OB_LocationSelector::setLocationText (const juce::String& text) { setValue (locationLabel, text); }

void OB_LocationSelector::setSelectedFilePath (const juce::String& path)
{
    if (locationSelector != nullptr)
        Tandrel::SVGControl::setProperty (*locationSelector, Tandrel::ButtonIds::selectedFilePath, path);
}

void OB_LocationSelector::setInitialPath (const juce::File& folder)
{
    if (locationSelector != nullptr)
        Tandrel::SVGControl::setProperty (*locationSelector, Tandrel::ButtonIds::initialPath, folder.getFullPathName());
}

void OB_LocationSelector::locationChanged (const juce::String& path)
{
    // Stored before the check, so getCurrentLocation returns the latest choice even when it is
    // empty or refused.
    currentLocation = path;
    // An empty choice brings the prompt back but leaves the caption's colour, complete and the
    // host's folder as they were.
    if (path.isEmpty())
    {
        setCaption (getText ("INSTALLER_SELECT_LOCATION"));
        return;
    }
    // An unusable folder stays on show in red; the host keeps what it had, and so does complete.
    if (! showFolder (path))
        return;
    setCaption (currentLocation);
    if (locationChangedHandler)
        locationChangedHandler (path);
    setInitialPath (juce::File (path));
    // Set before the callback, because the wizard's updateButtons asks isComplete and ignores the
    // value passed to it.
    complete = true;
    if (completionChanged)
        completionChanged (complete);
}

bool OB_LocationSelector::showFolder (const juce::String& path)
{
    // Empty text counts as missing without a call to folderCheck, so a replacement test never sees
    // it.
    const auto state = path.isEmpty() ? FolderState::missing : folderCheck (path);
    auto* caption = locationSelector != nullptr ? locationSelector->getLabel() : nullptr;
    if (caption == nullptr)
        return state == FolderState::usable;

    const bool usable = state == FolderState::usable;
    Tandrel::SVGControl::setProperty (*caption, Tandrel::LabelIds::textColour,
                                      getText (usable ? "LOCATION_VALID_COLOUR" : "LOCATION_INVALID_COLOUR"));
    // For "/Media/Kits" without write permission the caption reads that path, a space and the
    // LOCATION_NOT_WRITABLE text; if the folder is not there, LOCATION_DOES_NOT_EXIST follows the
    // path instead.
    if (usable)
        setValue (caption, path);
    else if (path.isEmpty())
        setValue (caption, getText ("INSTALLER_SELECT_LOCATION"));
    else
        setValue (caption, path + " "
                               + getText (state == FolderState::notWritable ? "LOCATION_NOT_WRITABLE" : "LOCATION_DOES_NOT_EXIST"));
    return usable;
}

void OB_LocationSelector::setCaption (const juce::String& text)
{
    if (locationSelector != nullptr)
        setValue (locationSelector->getLabel(), text);
}
