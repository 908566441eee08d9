/*
 * Keeps one library's record and its current run in step. Construction fills in default services,
 * makes a run and copies its state into the record; later calls act on the run, replace the
 * record, or do both in an order that matters. One non-recursive mutex guards the record and the
 * run pointer, so methods copy what they need under it and release it before calling the run, the
 * web API or another method that locks. A run that ends reports back through updateStatus, which
 * needs that same mutex.
 */
#include <kwcore/controller/LibraryController.h>

#include <kwcore/api/ClientInterface.h>
#include <kwcore/controller/IdleLibraryDownloader.h>
#include <kwcore/controller/LibraryRelocator.h>
#include <kwcore/controller/LibraryResetter.h>
#include <kwcore/library/ByteSize.h>
#include <kwcore/properties/SettingsFolderFiles.h>
#include <kwcore/settings/AppData.h>

#include <platform/FileContentDirRegistry.h>

#include <spdlog/spdlog.h>

#include <stdexcept>

namespace kwcore
{
LibraryController::LibraryController (const OwnedLibrary& record, Api::ClientInterface& client, HttpMaker& http, AppData& store,
                                      Tandrel::SystemFolders& folders, LibraryControllerServices given)
    : library (record), api (client), transport (http), settings (store), systemFolders (folders),
      logPrefix (makeLogPrefix (record)), services (std::move (given))
{
    // Defaults go in before createDownloader, which calls makeDownloader at once; an empty
    // std::function would throw std::bad_function_call there.
    if (! services.makeDownloader)
        services.makeDownloader = IdleLibraryDownloader::factory();
    if (services.contentDirs == nullptr)
    {
        const auto folder = settings.getSettingsFolder();
        services.contentDirs = std::make_shared<plat::FileContentDirRegistry> (
            folder.getFullPathName().isEmpty() ? std::filesystem::path()
                                               : std::filesystem::path (folder.getChildFile (plat::FileContentDirRegistry::fileName)
                                                                            .getFullPathName()
                                                                            .toStdString()));
    }

    createDownloader();
    updateStatus();
}

LibraryController::~LibraryController()
{
    log ("controller shutting down");
    // The pointer is taken under the lock but stopped outside it: stop waits for the run thread,
    // whose finished notification locks the same mutex in updateStatus, so holding it here would
    // deadlock.
    std::shared_ptr<LibraryDownloader> last;
    {
        const std::lock_guard guard (lock);
        last = std::move (downloader);
    }
    if (last != nullptr)
        last->stop();
}

std::string LibraryController::makeLogPrefix (const OwnedLibrary& record)
{
    return "map " + std::to_string (record.download_library_map_id) + ": ";
}

void LibraryController::log (const std::string& text) const { spdlog::info ("{} {}", logPrefix, text); }

// The returned shared pointer keeps the run alive for the caller even if createDownloader swaps in
// another meanwhile.
std::shared_ptr<LibraryDownloader> LibraryController::currentDownloader() const
{
    const std::lock_guard guard (lock);
    return downloader;
}

juce::File LibraryController::sharedPropertiesFile() const
{
    return services.sharedPropertiesFile.getFullPathName().isNotEmpty() ? services.sharedPropertiesFile
                                                                         : getSharedPropertiesFile (false);
}

void LibraryController::createDownloader()
{
    if (const auto old = currentDownloader())
        old->stop(); // waits for the run thread; no lock is held here

    // The record's size becomes the new run's default total, so a changed record must be stored
    // before this method is called.
    const auto size = static_cast<int64_t> (getLibrary().getBytesToDownload());
    std::shared_ptr<LibraryDownloader> fresh = services.makeDownloader (api, transport, settings, systemFolders, size);
    if (fresh == nullptr)
        throw std::logic_error ("The library's download could not be prepared");
    fresh->finishedNotification = [this] { updateStatus(); };

    std::shared_ptr<LibraryDownloader> old;
    {
        const std::lock_guard guard (lock);
        old = std::exchange (downloader, fresh);
    }
    // the old run was stopped above; it is released here, outside the lock
}

std::weak_ptr<bool> LibraryController::getAliveFlag() const
{
    const std::lock_guard guard (lock);
    return library.alive;
}

void LibraryController::addContentCategories (const juce::StringArray& categories)
{
    OwnedLibrary record;
    {
        const std::lock_guard guard (lock);
        // The comparison is case-sensitive, so "Drums" and "drums" would both be kept.
        for (const auto& category : categories)
            library.contentCategories.addIfNotAlreadyThere (category, false);
        record = library;
    }
    record.refreshContentWarnings (sharedPropertiesFile()); // the copy shares its warnings with the controller's record
}

void LibraryController::updateStatus()
{
    const auto run = currentDownloader();
    // The pointer is null while the destructor stops the run; a default status is used then.
    const auto snapshot = run != nullptr ? run->getStatus() : LibraryDownloaderStatus();

    const std::lock_guard guard (lock);
    // The installed flag is sticky: a record that has it keeps the installed status even when a
    // fresh run reports stage 0. Only replacing the record can clear it.
    if (library.is_installed)
    {
        library.status.setInstalled (library.getBytesToDownload());
        return;
    }
    library.is_installed = snapshot.stage == LibraryDownloaderStatus::stageInstalled;
    library.status = snapshot;
}

void LibraryController::updateLibrary (const OwnedLibrary& refreshed)
{
    const auto run = currentDownloader();
    if (! run->isIdle())
    {
        // A paused run is not idle, so it counts as active here. If it is not installed, a refresh
        // saying the same is dropped, while one saying installed stops it and is stored.
        if (refreshed.is_installed == run->isInstalled())
            return; // the run is working on this record
        run->stop();
    }
    replaceLibrary (refreshed);
    updateStatus();
}

OwnedLibrary LibraryController::getLibrary() const
{
    const std::lock_guard guard (lock);
    return library;
}

OwnedLibrary LibraryController::getLibraryWithFiles()
{
    if (getLibrary().files.empty())
    {
        auto reply = api.getLibrary (getLibrary().download_library_map_id);
        // A failed request is not reported: the caller gets the record with its files still empty,
        // and the next call asks again.
        if (reply.isSuccess())
        {
            replaceLibrary (reply.library());
            updateStatus();
        }
    }
    return getLibrary();
}

LibraryDownloaderStatus LibraryController::getStatus() const
{
    const std::lock_guard guard (lock);
    return library.status;
}

int32_t LibraryController::pauseDownload() { return currentDownloader()->pause(); }

void LibraryController::resumeDownload() { currentDownloader()->resume(); }

void LibraryController::stopDownload() { currentDownloader()->stop(); }

void LibraryController::startDownload (DownloadType type)
{
    {
        // The lock covers the check alone, because logDownloadStart takes it again through
        // getLibrary and start copies the record from this controller.
        const std::lock_guard guard (lock);
        if (library.installLocation.getFullPathName().isEmpty())
            throw std::logic_error (noLocationMessage);
    }
    logDownloadStart (type);
    currentDownloader()->start (*this, type);
}

void LibraryController::logDownloadStart (DownloadType type) const
{
    const auto record = getLibrary();
    const auto title = record.title_without_version_number.toStdString();
    const auto folder = record.getInstallFolder().getFullPathName().toStdString();
    if (type == downloadTypeFull)
        log ("starting download of " + title + " to " + folder);
    else if (type == downloadTypeFullRepair)
        log ("starting full repair of " + title + " in " + folder);
    else
        log ("starting repair of " + title + " in " + folder);
    log ("requires disk space of " + formatByteSize (record.bytes_required_on_disk));
}

void LibraryController::relocate (const VECore::Filesystem::Path& location)
{
    const auto propertiesFile = sharedPropertiesFile();
    LibraryRelocator relocator (api, logPrefix, *services.contentDirs, propertiesFile);
    relocator.relocate (getLibrary(), location, settings.is64BitSystem);

    OwnedLibrary record;
    {
        const std::lock_guard guard (lock);
        // Only the location is written to the live record, so changes made to its other fields
        // while the relocator worked on a copy survive.
        library.installLocation = location.file();
        record = library;
    }
    record.refreshContentWarnings (propertiesFile); // the copy shares its warnings with the controller's record
}

void LibraryController::repair (const VECore::Filesystem::Path& location, bool fullRepair)
{
    {
        const auto run = currentDownloader();
        if (! run->isIdle() && ! run->isPaused())
            throw std::logic_error (repairWhileDownloadingMessage);
    }
    log ("repairing library at " + location.getFullPathName().toStdString());

    // The reset comes first because it replaces both record and run, which is why the run is
    // fetched again below. Relocation precedes the start, which refuses an empty install location.
    if (getLibrary().is_installed)
        reset (true);
    if (currentDownloader()->isPaused())
        stopDownload();
    relocate (location);
    startDownload (fullRepair ? downloadTypeFullRepair : downloadTypeRepair);
}

void LibraryController::reset (bool entireLibrary)
{
    const auto record = getLibrary();
    if (! record.is_installed)
        throw std::logic_error (resetNotInstalledMessage);
    if (! currentDownloader()->isIdle())
        throw std::logic_error (resetWhileDownloadingMessage);
    if (entireLibrary && ! record.is_resettable)
        throw std::logic_error (noResetsMessage);

    LibraryResetter resetter (api, logPrefix);
    resetter.reset (*this, entireLibrary);

    // The new record goes in first so that createDownloader sizes the fresh run from it;
    // updateStatus then reads that fresh run.
    replaceLibrary (resetter.getLibrary());
    createDownloader();
    updateStatus();
}

SetInstallLocationResponse LibraryController::setInstallLocation (const VECore::Filesystem::Path& location)
{
    // The run is asked before the lock is taken, since it must not be called under it. An
    // installed library gets the installed message even if its run is busy.
    const bool idle = currentDownloader()->isIdle();

    const std::lock_guard guard (lock);
    if (library.is_installed)
        return { installedLocationMessage, false };
    if (idle)
    {
        library.installLocation = location.file();
        return { {}, true };
    }
    return { runningLocationMessage, false };
}

void LibraryController::replaceLibrary (const OwnedLibrary& replacement)
{
    const std::lock_guard guard (lock);
    const auto location = library.installLocation;
    library = replacement;
    library.installLocation = location;
}
} // namespace kwcore
