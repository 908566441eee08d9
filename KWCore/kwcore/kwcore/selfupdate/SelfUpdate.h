#pragma once

#include <kwcore/selfupdate/SelfUpdateTrigger.h>
#include <kwcore/selfupdate/UpdateFiles.h>
#include <kwcore/tasks/AppUpdate.h>

#include <VECore/Filesystem/Path.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace kwcore
{
namespace Tasks
{
class Download;
}

/** One offered update of the application: downloads the offer's file, verifies its MD5, unpacks it when it
    is an archive, and hands the installer to a trigger, after which the application quits.

    Always held by std::shared_ptr. prepare runs on a worker thread of the caller's; install and
    removeDownloadedArchive run on the message thread; cancel may come from any thread. Every callback runs on prepare's thread, except
    onDownloadProgress (the transport's thread) and onUnzipProgress (the unzipping thread); callbacks that
    touch the user interface post to the message thread. The callbacks are set before prepare.

    An offer whose names or checksum are refused (UpdateFiles) fetches, writes, deletes and starts nothing:
    prepare and install throw, removeDownloadedArchive deletes nothing. A prepare that fails leaves the
    object in state 1 or 2 and a new object is needed; its files stay for the next object to replace.
    @see SelfUpdateTrigger, UpdateFiles, launchInstaller */
class SelfUpdate
{
public:
    static constexpr int32_t notStarted = 0;
    static constexpr int32_t downloading = 1;
    static constexpr int32_t unzipping = 2;
    static constexpr int32_t readyToInstall = 3;
    static constexpr int32_t installTriggered = 4;

    /** Download attempts before prepare gives up. */
    static constexpr int downloadAttempts = 3;

    /** The offer's file stored as downloadFile. */
    SelfUpdate (const AppUpdate& update, const VECore::Filesystem::Path& downloadFile, std::shared_ptr<SelfUpdateTrigger> trigger);
    /** The offer's files where files says. Removes old installers from files.folder. */
    SelfUpdate (const AppUpdate& update, const UpdateFiles& files, std::shared_ptr<SelfUpdateTrigger> trigger);
    ~SelfUpdate();

    SelfUpdate (const SelfUpdate&) = delete;
    SelfUpdate& operator= (const SelfUpdate&) = delete;

    std::function<void()> onDownloadStarted;
    /** (bytes of the file on disk, the offer's file_size) */
    std::function<void (uint64_t, uint64_t)> onDownloadProgress;
    std::function<void()> onDownloadFinished;
    std::function<void()> onUnzipStarted;
    /** (bytes unzipped, the archive's uncompressed size) */
    std::function<void (uint64_t, uint64_t)> onUnzipProgress;
    std::function<void()> onUnzipFinished;
    std::function<void()> onReadyToInstall;

    /** Downloads (at most downloadAttempts times, until the digest matches), unpacks a compressed offer and
        marks the update ready. Only once, from state 0: otherwise std::logic_error "The KW update is not
        ready to install". A refused offer throws std::runtime_error naming its problem and stays in state 0;
        an unparsable or non-http(s) URL throws std::logic_error ("Malformed URL") from the first attempt;
        a download that never verifies throws std::runtime_error "Unable to download Update - See logs"; a
        failed unzip throws std::runtime_error "Unable to unzip Update - See logs". After cancel it throws
        std::runtime_error "Update cancelled" (see cancel). */
    void prepare();

    /** Ends a prepare for good, from any thread: the running transfer stops at once and its file is not
        verified, a wait between attempts ends, and no attempt follows; an unzip under way finishes first.
        prepare then throws std::runtime_error "Update cancelled", at once when it had not begun, and the
        state stays where it was, as after any failure. Once the update is ready it changes nothing. */
    void cancel();
    bool isCancelled() const { return cancelled.load(); }

    /** Hands the installer to the trigger, after checking that it is still the file that was verified
        (std::runtime_error "The update has changed since it was verified" otherwise). Only in state 3:
        otherwise std::logic_error "The KW update is not ready to install". When the trigger throws, the
        exception goes to the caller and the state stays 3; otherwise it becomes 4. */
    void install();

    /** Deletes a compressed offer's archive (true when it is gone, also when it was never there). An
        uncompressed offer's download is the installer: true, and it stays. A refused offer deletes nothing
        and gives false for a compressed offer. */
    bool removeDownloadedArchive();

    bool isInState (int32_t wanted) const { return state.load() == wanted; }
    bool isNotStarted() const { return isInState (notStarted); }
    bool isDownloading() const { return isInState (downloading); }
    bool isUnzipping() const { return isInState (unzipping); }
    bool isReadyToInstall() const { return isInState (readyToInstall); }
    bool isInstallTriggered() const { return isInState (installTriggered); }

    /** Where the offer's file is stored (empty for a refused offer). */
    const VECore::Filesystem::Path& getDownloadFile() const { return files.downloadFile; }
    /** Where a compressed offer is unpacked (empty for a refused offer). */
    const VECore::Filesystem::Path& getUnzipFolder() const { return files.unzipFolder; }
    /** The sum of the archive's uncompressed entry sizes; 0 until the unzip has begun. */
    uint64_t getUncompressedSize() const { return uncompressedSize.load(); }

    /** The relay through which the download reports progress: it reaches onDownloadProgress while this
        object lives and does nothing once it is gone. */
    std::function<void (uint64_t, uint64_t)> downloadProgressRelay();

    /** The pause between download attempts. */
    static constexpr std::chrono::milliseconds retryPause { 5000 };
    /** Waits out a pause between download attempts: waitUnlessCancelled unless a test replaces it. */
    std::function<void (std::chrono::milliseconds)> waitBetweenAttempts;
    /** Waits for the pause or until cancel, whichever comes first. */
    void waitUnlessCancelled (std::chrono::milliseconds pause);

private:
    void download();
    void unzip();
    void markReady();
    void removeOldInstallers();
    void setState (int32_t next);
    /** Throws "Update cancelled" once cancel has come. */
    void throwIfCancelled() const;
    /** True when the download file's MD5 matches the offer; otherwise logs the attempt's failure. */
    bool verifyAttempt (int attempt, const std::string& transferProblem);

    std::atomic<int32_t> state { notStarted };
    const AppUpdate update;
    const UpdateFiles files;
    std::shared_ptr<SelfUpdateTrigger> trigger;
    std::atomic<uint64_t> uncompressedSize { 0 };
    /** The installer's MD5 right after the unzip; empty when it was not there. */
    std::optional<std::string> unpackedInstallerDigest;
    std::shared_ptr<std::atomic<bool>> aliveFlag = std::make_shared<std::atomic<bool>> (true);

    std::atomic<bool> cancelled { false };
    /** Guards runningDownload and wakes the wait between attempts. */
    std::mutex cancelLock;
    std::condition_variable cancelWake;
    Tasks::Download* runningDownload = nullptr;
};
} // namespace kwcore
