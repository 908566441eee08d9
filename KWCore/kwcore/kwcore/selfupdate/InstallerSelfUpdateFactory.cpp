/*
 * Puts together the self-update for an offer: its folder, the trigger that starts the installer,
 * and callbacks that log each step. Nothing is downloaded here; that happens in prepare, and
 * install later runs the trigger. Making the object does already delete old installers from the
 * folder, as the SelfUpdate constructor does that.
 */
#include <kwcore/selfupdate/InstallerSelfUpdateFactory.h>

#include <kwcore/properties/SettingsFolderFiles.h>
#include <kwcore/selfupdate/InstallerLauncher.h>
#include <kwcore/selfupdate/SelfUpdate.h>

#include <spdlog/spdlog.h>

#include <stdexcept>

namespace kwcore
{
std::unique_ptr<SelfUpdateFactory> makeSelfUpdateFactory() { return std::make_unique<InstallerSelfUpdateFactory>(); }

std::shared_ptr<SelfUpdate> InstallerSelfUpdateFactory::make (const AppUpdate& update)
{
    const auto settings = getSettingsFolder();
    if (settings == juce::File())
        throw std::runtime_error ("The update has nowhere to go: there is no settings folder");

    // launchInstaller throws when the start fails, so the second log line appears only after a
    // successful one.
    auto trigger = std::make_shared<SelfUpdateTriggerCallback> (
        [] (const VECore::Filesystem::Path& installer)
        {
            spdlog::info ("self update: triggering installation of {}", installer.getFullPathName().toStdString());
            launchInstaller (installer);
            spdlog::info ("self update: triggered, UI should quit");
        });

    // A folder of its own: the offer's names then never reach kw.conf, kw.log or Vestrane.properties.
    const VECore::Filesystem::Path folder (settings.getChildFile (folderName));
    auto selfUpdate = std::make_shared<SelfUpdate> (update, UpdateFiles::inFolder (update, folder), std::move (trigger));
    // These are plain members, so a caller that assigns its own callback replaces the log line
    // instead of adding to it.
    selfUpdate->onDownloadStarted = [] { spdlog::info ("self update: started downloading update"); };
    selfUpdate->onDownloadFinished = [] { spdlog::info ("self update: finished downloading update"); };
    selfUpdate->onUnzipStarted = [] { spdlog::info ("self update: started unzipping update"); };
    selfUpdate->onUnzipFinished = [] { spdlog::info ("self update: finished unzipping update"); };
    selfUpdate->onReadyToInstall = [] { spdlog::info ("self update: ready to install"); };
    return selfUpdate;
}
} // namespace kwcore
