#pragma once

#include <kwcore/controller/LibraryControllerServices.h>
#include <kwcore/controller/LibraryDownloader.h>
#include <kwcore/controller/SetInstallLocationResponse.h>
#include <kwcore/library/OwnedLibrary.h>

#include <VECore/Filesystem/Path.h>

#include <memory>
#include <mutex>
#include <string>

namespace kwcore
{
namespace Api
{
    class ClientInterface;
}

/** The core's handle on one library the user owns: its record (with run status and install location) and
    its download-and-install run.

    The record is guarded by the controller's own lock, which is never held while a run thread is waited
    for, nor while the run or the web API is called; the run's finished notification takes it only to
    update the status. Operations that stop a run must not be called from the run thread. */
class LibraryController
{
public:
    LibraryController (const OwnedLibrary& library, Api::ClientInterface& api, HttpMaker& transport, AppData& settings,
                       Tandrel::SystemFolders& systemFolders, LibraryControllerServices services = {});
    ~LibraryController();

    LibraryController (const LibraryController&) = delete;
    LibraryController& operator= (const LibraryController&) = delete;

    /** Takes a refreshed record from a library refresh. While a run is active, a record that agrees with the
        run about being installed is ignored; one that disagrees stops the run first. */
    void updateLibrary (const OwnedLibrary& refreshed);

    /** A copy of the record. */
    OwnedLibrary getLibrary() const;

    /** The record, with its files asked from the web API first when it has none. */
    OwnedLibrary getLibraryWithFiles();

    /** A copy of the record's status (as of the last updateStatus). */
    LibraryDownloaderStatus getStatus() const;

    int32_t pauseDownload();
    void resumeDownload();
    void startDownload (DownloadType type);
    void stopDownload();

    /** Points the library's registrations at a folder that already holds it, then keeps that folder as the
        install location and rebuilds the content warnings. Exceptions leave the controller unchanged. */
    void relocate (const VECore::Filesystem::Path& location);

    /** Repairs the library at a location: an installed library is reset entirely first, a paused run is
        stopped, the library is relocated there and a repair run (type 2 for a full repair, else 1) starts. */
    void repair (const VECore::Filesystem::Path& location, bool fullRepair);

    /** Resets an installed, idle library with the web API and starts over with a fresh run. */
    void reset (bool entireLibrary);

    SetInstallLocationResponse setInstallLocation (const VECore::Filesystem::Path& location);

    /** Refreshes the record's installed flag and status from the run (the installed form for an installed
        record). */
    void updateStatus();

    /** The alive flag of the controller's own record: it turns false when the record is released with
        the controller, so a job that asked about the record can tell that its answer no longer applies. */
    std::weak_ptr<bool> getAliveFlag() const;

    /** Adds content categories to the record (each once) and rebuilds its content-folder warnings. */
    void addContentCategories (const juce::StringArray& categories);

    /** Makes a fresh run with the current settings, stopping the old one first. */
    void createDownloader();

    void log (const std::string& text) const;
    void logDownloadStart (DownloadType type) const;

    /** Replaces the record, keeping the install location. */
    void replaceLibrary (const OwnedLibrary& library);

    const std::string& getLogPrefix() const { return logPrefix; }

    /** "map <id>: " */
    static std::string makeLogPrefix (const OwnedLibrary& library);

    static constexpr const char* installedLocationMessage = "You can only set install location if the library is not yet installed.";
    static constexpr const char* runningLocationMessage = "You can only set install location before starting the download.";
    static constexpr const char* noLocationMessage = "You must set install location before starting download";
    static constexpr const char* repairWhileDownloadingMessage = "You can't repair the library while it's downloading";
    static constexpr const char* resetNotInstalledMessage = "You can only reset libraries that are already installed";
    static constexpr const char* resetWhileDownloadingMessage = "You can't reset a library while it's being downloaded";
    static constexpr const char* noResetsMessage =
        "You don't have any resets remaining for this library - please contact Vestrane customer support for further resets.";

private:
    std::shared_ptr<LibraryDownloader> currentDownloader() const;
    juce::File sharedPropertiesFile() const;

    OwnedLibrary library;
    Api::ClientInterface& api;
    HttpMaker& transport;
    AppData& settings;
    Tandrel::SystemFolders& systemFolders;
    const std::string logPrefix;
    LibraryControllerServices services;
    std::shared_ptr<LibraryDownloader> downloader;
    mutable std::mutex lock; // guards library and downloader (the pointer, not the run)
};
} // namespace kwcore
