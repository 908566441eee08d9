/*
 * Turns a click into a request for a folder and the answer into a property. The property handler
 * keeps the settings in members, a click copies them into a request, and the launcher gets that
 * request together with a callback. The session it returns is held as long as the dialogue is in
 * use and doubles as the mark that one is open. The callback writes the path and leaves the
 * release of the session to a later message.
 */
#include <SvgViews/button/SVGFileChooserButton.h>
#include <SvgViews/core/SVGManager.h>

namespace Tandrel
{
namespace
{
namespace BIds = ButtonIds;

const char* const defaultTitle = "Please select the file you want to load...";

// One slot serves all buttons. It starts as an empty function, which buttonClicked takes as the
// call for the default launcher.
SVGFileChooserButton::Launcher& launcherSlot()
{
    static SVGFileChooserButton::Launcher launcher;
    return launcher;
}

/** Owns a JUCE chooser; its destruction closes the dialogue. */
struct JuceChooser : SVGFileChooserButton::ChooserSession
{
    std::unique_ptr<juce::FileChooser> chooser;
};
} // namespace

SVGFileChooserButton::SVGFileChooserButton (const SVGManager& m, const std::shared_ptr<juce::XmlElement>& genre,
                                            const juce::XmlElement* instance)
    : SVGButton (m, genre, instance), dialogTitle (defaultTitle)
{
    // These writes skip this button's own handler, so they do not reach the members. That is why
    // dialogTitle is also set in the initialiser list, while the two dialogue flags start with
    // matching values in the class.
    propertyTree.setPropertyExcludingListener (this, BIds::dialogTitle, dialogTitle, nullptr);
    propertyTree.setPropertyExcludingListener (this, BIds::filePatterns, "*.*", nullptr);
    propertyTree.setPropertyExcludingListener (this, BIds::nativeDiagBox, true, nullptr);
    propertyTree.setPropertyExcludingListener (this, BIds::packagesAsDirectories, false, nullptr);
    propertyTree.setPropertyExcludingListener (this, BIds::selectDirectories, false, nullptr);
}

SVGFileChooserButton::~SVGFileChooserButton()
{
    chooser.reset();
}

void SVGFileChooserButton::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    if (tree != propertyTree)
        return;
    const auto* name = property.isNull() ? nullptr : &property;
    applyProperty (*this, name, true);

    if (propertyMatches (BIds::dialogTitle, name))
        dialogTitle = propertyTree[BIds::dialogTitle].toString();
    // The folder is looked up when the property changes, not at the click: one created or removed
    // in between is not noticed until the property changes again.
    if (propertyMatches (BIds::initialPath, name))
        initialPath = findStartFolder (propertyTree[BIds::initialPath].toString());
    if (propertyMatches (BIds::filePatterns, name))
        filePatterns = propertyTree[BIds::filePatterns].toString();
    if (propertyMatches (BIds::nativeDiagBox, name))
        nativeDialog = static_cast<bool> (propertyTree[BIds::nativeDiagBox]);
    if (propertyMatches (BIds::packagesAsDirectories, name))
        packagesAsDirectories = static_cast<bool> (propertyTree[BIds::packagesAsDirectories]);
    if (propertyMatches (BIds::selectDirectories, name))
        selectDirectories = static_cast<bool> (propertyTree[BIds::selectDirectories]);
}

juce::File SVGFileChooserButton::findStartFolder (const juce::String& path)
{
    // juce::File asserts on relative texts and would resolve them against the working folder.
    if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
        return {};
    juce::File folder (path);
    // Climbs until a folder exists. With "/music/sets/live" and only "/music" on disk it passes
    // "live" and "sets" and stops at "/music"; the path of an existing file gives the folder that
    // holds it. A root is its own parent, which ends the loop even when the root itself is
    // missing; the home folder then steps in.
    while (! folder.isDirectory() && folder.getParentDirectory() != folder)
        folder = folder.getParentDirectory();
    // JUCE's own dialogue cannot confirm a preselected folder that does not exist.
    return folder.isDirectory() ? folder : juce::File::getSpecialLocation (juce::File::userHomeDirectory);
}

SVGFileChooserButton::Request SVGFileChooserButton::makeRequest() const
{
    // The values follow the field order of Request. The last two are both bool, so swapping them
    // would still compile.
    return { dialogTitle, initialPath, filePatterns, nativeDialog, packagesAsDirectories };
}

void SVGFileChooserButton::buttonClicked (juce::Button*)
{
    // The session stays set until the posted reset has run, so a click between the answer and that
    // reset is ignored as well.
    if (chooser != nullptr)
        return;
    const juce::Component::SafePointer<SVGFileChooserButton> self (this);
    auto answer = [self] (const juce::File& folder)
    {
        if (self == nullptr)
            return;
        // The chooser is released after its callback has returned, never from inside it.
        juce::MessageManager::callAsync ([self]
                                         {
                                             // Checked again, since the button can be deleted
                                             // between posting this message and its delivery.
                                             if (self != nullptr)
                                                 self->chooser.reset();
                                         });
        // This write comes last because a listener may delete the button in response; nothing
        // touches it afterwards. A cancelled dialogue leaves the previous path as it was.
        if (folder != juce::File())
            self->propertyTree.setProperty (BIds::selectedFilePath, folder.getFullPathName(), nullptr);
    };
    auto& launcher = launcherSlot();
    // Just one branch is evaluated, so the answer is moved once.
    chooser = launcher ? launcher (makeRequest(), std::move (answer)) : getDefaultLauncher() (makeRequest(), std::move (answer));
}

void SVGFileChooserButton::setLauncher (Launcher launcher)
{
    launcherSlot() = std::move (launcher);
}

SVGFileChooserButton::Launcher SVGFileChooserButton::getDefaultLauncher()
{
    return [] (const Request& request, Answer answer) -> std::unique_ptr<ChooserSession>
    {
        auto owner = std::make_unique<JuceChooser>();
        // The chooser is stored in its owner before the launch, because it has to stay alive while
        // the dialogue is open; returning the owner passes that duty to the button.
        owner->chooser = std::make_unique<juce::FileChooser> (request.title, request.startFolder, request.patterns,
                                                              request.nativeDialog, request.packagesAsDirectories);
        // JUCE's zenity path changes the process's working folder.
        const auto workingFolder = juce::File::getCurrentWorkingDirectory();
        // Without the flag for selecting files, folders alone can be chosen. The result is an
        // empty File on cancel.
        owner->chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
                                     [answer = std::move (answer)] (const juce::FileChooser& fc) { answer (fc.getResult()); });
        workingFolder.setAsCurrentWorkingDirectory();
        return owner;
    };
}
} // namespace Tandrel
