/*
 * Takes one library from the first notice to installed files on the calling thread, while other
 * threads steer and watch it. The outer class forwards to Impl, whose runStages works through
 * request, file list, location check, download and install, and repeats the last two once when the
 * install does not complete. Two atomics carry the state: runStateValue (0 idle, 1 running, 2
 * paused, 4 stopped) and stageValue (7 done, 8 failed). Objects shared between threads, downloads
 * and retry, are replaced under their own mutex; pause and stop set runStateValue before taking
 * it, so a request that arrives during the replacement is not lost.
 */
#include <kwcore/tasks/DownloadAndInstallLibrary.h>

#include <kwcore/api/StoppableClient.h>
#include <kwcore/assessment/InstallLocationAssessor.h>
#include <kwcore/http/Cancellation.h>
#include <kwcore/pools/SleepPreventer.h>
#include <kwcore/settings/AppData.h>
#include <kwcore/tasks/Checksum.h>
#include <kwcore/tasks/DownloadFiles.h>
#include <kwcore/tasks/LibraryApiNotifier.h>
#include <kwcore/tasks/RequestLibraryRetry.h>

#include <CoreLib/crash/CrashReporter.h>
#include <platform/LinuxOpenFileProbe.h>
#include <platform/LinuxVolumeInfo.h>
#include <CoreLib/hash/MD5Hasher.h>

#include <spdlog/spdlog.h>

#include <set>
#include <thread>

namespace kwcore::Tasks
{
// library, downloadType and manifest have no mutex: the run's thread writes them, and the control
// and status calls leave them alone. Only one run may be in progress at a time.
class DownloadAndInstallLibrary::Impl
{
public:
    // Members are initialised in the order of their declaration, not of this list: runStop before
    // runClient, client before notifier, options before installer. Moving a declaration can hand a
    // later member something not yet constructed. The notifier also gets the plain apiClient,
    // which is not tied to runStop, so a notice can still go out after a stop.
    Impl (Api::ClientInterface& apiClient, HttpMaker& httpMaker, AppData& store, Options given)
        : runClient (apiClient, runStop), client (runClient), maker (httpMaker), settings (store),
          options (std::move (given)), notifier (client, apiClient), installer (store, options.install),
          partsOnly (store.downloadPartsOnly())
    {
    }

    ~Impl() { keepAwake.allowSleep(); }

    // Both handlers turn an exception into stage 8 with a message, so the lines after them are
    // reached on every path. They return the state to 0, which also clears a stop's 4, and release
    // the machine's wakefulness.
    void run (const OwnedLibrary& record, DownloadType type)
    {
        try
        {
            runStages (record, type);
        }
        catch (const std::exception& e)
        {
            failWith (std::string ("the run failed - ") + e.what());
            stageValue = 8;
        }
        catch (...)
        {
            failWith ("the run failed - unknown error");
            stageValue = 8;
        }
        runStateValue = 0;
        allowSleep();
    }

    // The state is set before the lock is taken. If downloadStage has not yet published its
    // DownloadFiles, the lambda finds nothing or the old one, and downloadStage then sees the 2
    // under the same lock and pauses the new one itself.
    int32_t pause()
    {
        runStateValue = 2;
        withDownloads ([] (DownloadFiles& d) { d.pause(); });
        notifier.paused();
        return allowSleep() ? 1 : 0;
    }

    void resume()
    {
        preventSleep();
        withDownloads ([] (DownloadFiles& d) { d.resume(); });
        notifier.resumed();
        runStateValue = 1;
    }

    // The 4 must come first: calls that runStop cuts short come back unsuccessful, and runStages
    // tells them from real failures by testing stopping(). The notice goes last, once the work has
    // been told to end.
    void stop()
    {
        runStateValue = 4;
        runStop.cancel(); // the run's web-API calls and transfers under way end at once
        withDownloads ([] (DownloadFiles& d) { d.stop(); });
        installer.stop();
        {
            const std::lock_guard guard (retryLock);
            if (retry != nullptr)
                retry->stop();
        }
        notifier.paused();
    }

    // Before the first download stage there is no DownloadFiles, and the result is all zeros.
    // Between two passes the figures of the earlier pass stay visible until it is replaced.
    DownloadProgress progress() const
    {
        const std::lock_guard guard (downloadsLock);
        return downloads ? downloads->progress() : DownloadProgress {};
    }

    bool isWaiting() const
    {
        const std::lock_guard guard (downloadsLock);
        return downloads && downloads->isWaiting();
    }

    // Answers true as long as no download has been set up.
    bool usesCdn() const
    {
        const std::lock_guard guard (downloadsLock);
        return ! downloads || downloads->usesCdn();
    }

    InstallStatus installStatus() const { return installer.installStatus(); }

    std::string errorMessage() const
    {
        const std::lock_guard guard (failureLock);
        return failure;
    }

    std::atomic<int32_t> runStateValue { 0 };
    std::atomic<int32_t> stageValue { 0 };

private:
    bool stopping() const { return runStateValue == 4; }

    // Reads library without a lock, so it belongs on the run's thread, or on the scan's workers
    // while that thread waits for them.
    void log (const std::string& text) const { spdlog::info ("map {}: {}", library.download_library_map_id, text); }

    /** Logs why the run fails and keeps it as the run's error message. */
    void failWith (const std::string& text)
    {
        log (text);
        const std::lock_guard guard (failureLock);
        failure = text;
    }

    void preventSleep()
    {
        keepAwake.preventSleep();
        awake = true;
    }

    /** True when the run held the machine awake. */
    bool allowSleep()
    {
        keepAwake.allowSleep();
        return awake.exchange (false);
    }

    // Holds downloadsLock during the call, so the object cannot be replaced or destroyed under fn.
    // The mutex is not recursive: fn must not call progress, isWaiting or usesCdn.
    template <typename Fn>
    void withDownloads (Fn&& fn)
    {
        const std::lock_guard guard (downloadsLock);
        if (downloads)
            fn (*downloads);
    }

    void runStages (const OwnedLibrary& record, DownloadType type)
    {
        library = record;
        downloadType = type;
        {
            // A message from an earlier run would otherwise survive a run that succeeds.
            const std::lock_guard guard (failureLock);
            failure.clear();
        }
        runStop.reset(); // before the test: a stop from now on is seen by the test or cancels the new run's calls
        // Test and change are one atomic step, so a stop cannot slip in between and be overwritten
        // unseen. For example, prepare sets 1, a stop makes it 4, and the exchange here returns 4:
        // the run ends with its stage as it was.
        if (runStateValue.exchange (1) == 4)
        {
            log ("stopped before the run began");
            return;
        }
        stageValue = 1;
        notifier.setMapId (library.download_library_map_id);
        notifier.downloadStarted (type);
        preventSleep();

        if (settings.cdn.get() == 1)
            ::Tandrel::CrashReporter::instance().captureMessage ({ "S3-Configured", "User has download CDN set to S3", 1, {} });

        bool fail = false;
        if (! stopping() && (library.download_library_map_id == 0 || library.is_tovik))
        {
            stageValue = 2;
            log ("requesting unowned library");
            {
                // Creation and the test for a stop share retryLock. A stop that came earlier is
                // caught by the test; one that comes later finds retry set and stops it directly.
                const std::lock_guard guard (retryLock);
                retry = std::make_unique<RequestLibraryRetry> (client, options.secondLength);
                if (stopping())
                    retry->stop();
            }
            // A request that a stop cut short is no failure: the run ends stopped at this stage.
            fail = ! requestUnownedLibrary (*retry, library, notifier) && ! stopping();
            if (fail)
            {
                failWith ("requesting the library failed");
                stageValue = 8;
            }
        }

        // A record that already carries files is used as it is; only an empty list costs a call to
        // the web API.
        if (! stopping() && ! fail && library.files.empty())
        {
            log ("requesting the library's file list");
            const auto reply = client.getLibrary (library.download_library_map_id);
            if (reply.isSuccess())
            {
                library.files = reply.library().files;
            }
            else if (! reply.outcome().isStopped() && ! stopping())
            {
                failWith ("requesting the library's file list failed - " + reply.errorMessage());
                stageValue = 8;
                fail = true;
            }
        }

        if (! stopping() && ! fail)
        {
            stageValue = 4;
            AssessInstallLocationResponse response;
            // A volumes service given in the options takes the place of the system's own.
            const auto& volumes = options.install.volumes ? *options.install.volumes : plat::LinuxVolumeInfo::instance();
            InstallLocationAssessor (settings, volumes, plat::LinuxOpenFileProbe::instance())
                .assess (response, library.installation_folder, library.installLocation, library.getBytesRequiredOnDisk(),
                         library.sampler, library.is_tovik, settings.ignoreDriveFormat.get().value_or (false));
            if (response.status == AssessInstallLocationResponse::error)
            {
                failWith ("the install location cannot be used - " + response.message);
                fail = true;
            }
        }

        // Only an error counts as failure. A stopped download leaves fail false, and the chain
        // below sorts it out through stopping().
        if (! stopping() && ! fail)
            fail = downloadStage() == TaskOutcome::error;

        // The order of these tests matters. A failure wins over a stop that arrives after it, so
        // its stage 8 and message are kept; a parts-only run is done without an install;
        // installStage is reached only when neither a failure nor a stop stands.
        if (partsOnly && ! fail && ! stopping())
            stageValue = 7;
        else if (stopping() && ! fail)
            return; // the stage stays where the stop took effect
        else if (fail)
            stageValue = 8;
        else if (installStage() == TaskOutcome::completed)
            stageValue = 7;
        else if (stopping())
            stageValue = 0; // a stop during the install: no second pass
        else
        {
            log ("the install failed - " + installer.failureMessage());
            log ("redownloading failed files");
            // This pass builds a new manifest and new File records, which look at the disk again,
            // so files already there at full size count as downloaded. In a full repair the damage
            // scan is repeated too. Its outcome is not tested here: the install that follows
            // decides the result.
            downloadStage();
            if (stopping())
                stageValue = 0;
            else if (installStage() == TaskOutcome::completed)
                stageValue = 7;
            else if (stopping())
                stageValue = 0;
            else
            {
                // The user learns that the install failed, and why: the install's own text stays.
                failWith ("the install failed - " + installer.failureMessage());
                stageValue = 8;
            }
        }
    }

    // Returns error with the message already recorded, stopped when a stop came before the
    // transfer began, or else whatever the transfer reports.
    TaskOutcome downloadStage()
    {
        stageValue = 5;
        const auto installFolder = library.getInstallFolder();
        if (const auto made = installFolder.createDirectory(); made.failed())
        {
            failWith ("cannot create the install folder " + installFolder.getFullPathName().toStdString() + " - "
                      + made.getErrorMessage().toStdString());
            return TaskOutcome::error;
        }
        // The task is filled while still local. Other threads cannot see a half-built list, and a
        // long damage scan does not hold downloadsLock and block progress or stop.
        auto task = std::make_unique<DownloadFiles> (client, maker, settings.cdn.get(), options.secondLength);
        task->setPartsOnly (partsOnly);
        addDamagedVestranes (*task);
        {
            // Publishing the task and reading the state under one lock closes the gap with pause
            // and stop: either they find this task, or their 2 or 4 is seen here.
            const std::lock_guard guard (downloadsLock);
            downloads = std::move (task);
            if (runStateValue == 2)
                downloads->pause();
            if (stopping())
                return TaskOutcome::stopped;
        }
        // Runs without downloadsLock, since holding it would block pause, stop and progress for
        // the whole transfer. The pointer stays valid because only this thread replaces it.
        const auto outcome = downloads->start (library.download_library_map_id, library.getInstallFolder());
        if (outcome == TaskOutcome::error)
            failWith ("the download failed - " + downloads->errorMessage());
        return outcome;
    }

    TaskOutcome installStage()
    {
        stageValue = 6;
        notifier.installStarted();
        // The install takes what this pass downloaded: for a repair, the selection and the damaged files.
        auto record = library;
        // Works on a copy, since library must keep its full list for a second pass. With files 1,
        // 2 and 3 in the library and 2 in the manifest, the install gets file 2 alone.
        record.files.clear();
        for (const auto& file : library.files)
            if (manifest.count (file.file_id) != 0)
                record.files.push_back (file);
        const auto outcome = installer.install (record, downloadType);
        if (outcome == TaskOutcome::completed)
        {
            notifier.installFinished (library.installLocation.getFullPathName());
            log ("installed");
        }
        return outcome;
    }

    // Fills the task and the manifest together, so that installStage later picks the same files
    // that were given to the download.
    void addDamagedVestranes (DownloadFiles& task)
    {
        const auto installFolder = library.getInstallFolder();
        log ("download manifest follows");
        manifest.clear();
        for (auto file : library.getFiles (downloadType))
        {
            log (file.temporary_filename);
            manifest.insert (file.file_id);
            // The loop variable is a copy, so the changed name stays out of library. In a
            // parts-only run the record's destination becomes the path of the file's first part.
            if (partsOnly && ! file.parts.empty())
                file.temporary_filename = file.parts.front().temporary_filename;
            // The File constructor throws for a name that is not plain; the exception leaves
            // through run and ends it at stage 8.
            task.addFile (File (file, installFolder));
        }
        if (downloadType == downloadTypeFullRepair)
            scanForDamage (task, installFolder);
    }

    /** Hashes every installed file on up to four threads; damaged ones are downloaded again. */
    void scanForDamage (DownloadFiles& task, const juce::File& installFolder)
    {
        // Takes the full list, not the repair's selection, so damage outside the selection is
        // found as well.
        const auto files = library.getFiles (downloadTypeFull);
        std::atomic<size_t> next { 0 };
        std::mutex addLock;
        const auto worker = [&]
        {
            // Each worker claims the next index from the shared counter, so no file is hashed
            // twice and a slow one does not hold up the others. A stop takes effect between files,
            // not in the middle of a hash.
            for (auto i = next++; i < files.size() && ! stopping(); i = next++)
            {
                const auto& file = files[i];
                juce::File path;
                try
                {
                    path = library.getInstalledPath (file);
                }
                catch (const std::invalid_argument& e)
                {
                    log (std::string ("not scanning ") + file.filename + " - " + e.what());
                    continue;
                }
                // A missing file or a symbolic link is passed over: the scan adds only files that
                // are present and differ.
                if (! path.existsAsFile() || path.isSymbolicLink())
                    continue;
                // The size is compared first because it is cheap: a file of 900 bytes where 1000
                // are expected is damaged without being read. Only a matching size leads to the
                // MD5.
                const bool damaged = static_cast<uint64_t> (path.getSize()) != file.bytes_uncompressed
                                  || ! digestsMatch (VECore::MD5Hasher::ofFile (path), file.checksum);
                if (damaged)
                {
                    log ("Found corrupt sample file - " + path.getFullPathName().toStdString() + " - " + file.temporary_filename);
                    // Guards both the task and the manifest, which all workers share. Hashing
                    // happens outside it and stays parallel.
                    const std::lock_guard guard (addLock);
                    task.addFile (File (file, installFolder));
                    manifest.insert (file.file_id);
                }
            }
        };
        std::vector<std::thread> threads;
        // Two files get two threads, ten get four, and an empty list none.
        for (size_t t = 0; t < std::min<size_t> (4, files.size()); ++t)
            threads.emplace_back (worker);
        // The workers hold references to files, next and addLock, so they must end before this
        // function returns.
        for (auto& thread : threads)
            thread.join();
    }

    Http::Cancellation runStop; ///< cancelled by stop, reset when a run begins
    Api::StoppableClient runClient;
    Api::ClientInterface& client; ///< the run's calls: runClient, which stop cuts short
    HttpMaker& maker;
    AppData& settings;
    const Options options;
    LibraryApiNotifier notifier;
    InstallFiles installer;
    // Read once at construction; a later change of the setting does not reach this object.
    const bool partsOnly;
    SleepPreventer keepAwake;
    // Whether the run currently holds the machine awake; this is what pause reports.
    std::atomic<bool> awake { false };
    // The run's own copy, which gains the file list when the given record had none.
    OwnedLibrary library;
    DownloadType downloadType = 0;
    std::set<uint32_t> manifest; ///< ids of the files the current pass downloads
    mutable std::mutex downloadsLock;
    std::unique_ptr<DownloadFiles> downloads;
    std::mutex retryLock;
    std::unique_ptr<RequestLibraryRetry> retry;
    mutable std::mutex failureLock; // guards failure
    std::string failure;
};

DownloadAndInstallLibrary::DownloadAndInstallLibrary (Api::ClientInterface& client, HttpMaker& maker, AppData& settings, Options options)
    : impl (std::make_unique<Impl> (client, maker, settings, std::move (options)))
{
}

DownloadAndInstallLibrary::~DownloadAndInstallLibrary() = default;

// Overwrites a 4 left by a stop that came while nothing ran; without this, the next run would take
// it for its own and end at once.
void DownloadAndInstallLibrary::prepare() { impl->runStateValue = 1; }
void DownloadAndInstallLibrary::unprepare() { impl->runStateValue = 0; }
void DownloadAndInstallLibrary::run (const OwnedLibrary& library, DownloadType type) { impl->run (library, type); }
int32_t DownloadAndInstallLibrary::pause() { return impl->pause(); }
void DownloadAndInstallLibrary::resume() { impl->resume(); }
void DownloadAndInstallLibrary::stop() { impl->stop(); }
int32_t DownloadAndInstallLibrary::runState() const { return impl->runStateValue; }
int32_t DownloadAndInstallLibrary::stage() const { return impl->stageValue; }
DownloadProgress DownloadAndInstallLibrary::progress() const { return impl->progress(); }
bool DownloadAndInstallLibrary::isWaiting() const { return impl->isWaiting(); }
bool DownloadAndInstallLibrary::usesCdn() const { return impl->usesCdn(); }
InstallStatus DownloadAndInstallLibrary::installStatus() const { return impl->installStatus(); }
std::string DownloadAndInstallLibrary::errorMessage() const { return impl->errorMessage(); }
} // namespace kwcore::Tasks
