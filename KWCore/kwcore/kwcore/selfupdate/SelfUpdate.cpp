#include <kwcore/selfupdate/SelfUpdate.h>

#include <kwcore/http/Http.h>
#include <kwcore/http/HttpMaker.h>
#include <kwcore/http/Outcome.h>
#include <kwcore/tasks/Checksum.h>
#include <kwcore/tasks/Download.h>
#include <kwcore/tasks/Unzipper.h>

#include <VECore/Filesystem/Filesystem.h>

#include <spdlog/spdlog.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <sys/stat.h>

namespace kwcore
{
namespace
{
constexpr const char* notReadyText = "The KW update is not ready to install";

std::filesystem::path systemPath (const VECore::Filesystem::Path& path) { return VECore::Filesystem::toLibraryPath (path.getFullPathName()); }

/** The MD5 of a readable regular file (links followed); empty when it cannot be read to its end. */
std::string md5Of (const VECore::Filesystem::Path& file)
{
    std::ifstream in (systemPath (file), std::ios::binary);
    if (! in)
        return {};
    Tasks::Checksum checksum;
    checksum.calculate (in);
    return checksum.isFinished() ? checksum.result() : std::string();
}

/** What lies at the path now: nothing (no value), or the MD5 of the file there (empty when it is no
    readable file, which matches no digest). */
std::optional<std::string> contentAt (const VECore::Filesystem::Path& path)
{
    std::error_code error;
    const auto status = std::filesystem::symlink_status (systemPath (path), error);
    if (status.type() == std::filesystem::file_type::not_found)
        return std::nullopt;
    return md5Of (path);
}

/** Why a transfer did not complete, or empty when it did. */
std::string transferProblem (const Http::Outcome& outcome)
{
    if (outcome.isCompleted())
        return {};
    if (outcome.isTimeout())
        return "it timed out";
    if (outcome.isStopped())
        return "it was stopped";
    return outcome.message().empty() ? std::string ("error ") + std::to_string (outcome.errorCode().value_or (0)) : outcome.message();
}

void call (const std::function<void()>& callback)
{
    if (callback)
        callback();
}
} // namespace

SelfUpdate::SelfUpdate (const AppUpdate& offer, const VECore::Filesystem::Path& downloadFile, std::shared_ptr<SelfUpdateTrigger> triggerToUse)
    : SelfUpdate (offer, UpdateFiles::forDownloadFile (offer, downloadFile), std::move (triggerToUse))
{
}

SelfUpdate::SelfUpdate (const AppUpdate& offer, const UpdateFiles& filesToUse, std::shared_ptr<SelfUpdateTrigger> triggerToUse)
    : waitBetweenAttempts ([this] (std::chrono::milliseconds pause) { waitUnlessCancelled (pause); }),
      update (offer),
      files (filesToUse),
      trigger (std::move (triggerToUse))
{
    removeOldInstallers();
}

SelfUpdate::~SelfUpdate() { aliveFlag->store (false); }

void SelfUpdate::prepare()
{
    if (! isNotStarted())
        throw std::logic_error (notReadyText);
    throwIfCancelled();
    if (! files.isUsable())
        throw std::runtime_error (files.problem);
    download();
    throwIfCancelled();
    if (update.file_is_compressed)
        unzip();
    throwIfCancelled();
    markReady();
}

void SelfUpdate::cancel()
{
    if (isReadyToInstall() || isInstallTriggered())
        return;
    std::lock_guard guard (cancelLock);
    cancelled = true;
    if (runningDownload != nullptr)
        runningDownload->stop();
    cancelWake.notify_all();
}

void SelfUpdate::waitUnlessCancelled (std::chrono::milliseconds pause)
{
    std::unique_lock guard (cancelLock);
    cancelWake.wait_for (guard, pause, [this] { return cancelled.load(); });
}

void SelfUpdate::throwIfCancelled() const
{
    if (cancelled.load())
    {
        spdlog::info ("self update: cancelled");
        throw std::runtime_error ("Update cancelled");
    }
}

void SelfUpdate::install()
{
    if (! isReadyToInstall())
        throw std::logic_error (notReadyText);
    if (! files.isUsable())
        throw std::runtime_error (files.problem);
    if (trigger == nullptr)
        throw std::logic_error ("The KW update has nothing to start it");

    // Checked again right before the start: the file may have been replaced since it was verified. A file
    // that is not there at all goes on to the trigger, which reports it.
    if (const auto now = contentAt (files.installer))
    {
        const auto verified = update.file_is_compressed ? unpackedInstallerDigest : std::optional<std::string> (update.file_checksum);
        if (! verified.has_value() || ! Tasks::digestsMatch (*now, *verified))
            throw std::runtime_error ("The update has changed since it was verified");
    }

    trigger->trigger (files.installer);
    setState (installTriggered);
}

bool SelfUpdate::removeDownloadedArchive()
{
    if (! update.file_is_compressed)
        return true; // the download is the installer itself
    if (! files.isUsable())
        return false;
    return VECore::Filesystem::remove (files.downloadFile.getFullPathName());
}

std::function<void (uint64_t, uint64_t)> SelfUpdate::downloadProgressRelay()
{
    std::weak_ptr<std::atomic<bool>> alive = aliveFlag;
    const auto total = update.file_size;
    return [this, alive, total] (uint64_t onDisk, uint64_t)
    {
        const auto flag = alive.lock();
        if (flag == nullptr || ! flag->load())
            return;
        if (onDownloadProgress)
            onDownloadProgress (onDisk, total);
    };
}

void SelfUpdate::download()
{
    setState (downloading);
    call (onDownloadStarted);

    // No proxy and the default transport choice: curl first, then the asio client. The user's connection
    // choices are not used for the update.
    HttpMaker maker ([] { return std::make_unique<Http::Http>(); });
    Tasks::Download task (maker);
    task.onProgress = downloadProgressRelay();
    // A run clears earlier stop requests as it starts: a cancel that came before is acted on here.
    task.onStarted = [this, &task]
    {
        if (cancelled.load())
            task.stop();
    };
    struct Running
    {
        SelfUpdate& owner;
        Running (SelfUpdate& o, Tasks::Download& t) : owner (o)
        {
            std::lock_guard guard (owner.cancelLock);
            owner.runningDownload = &t;
        }
        ~Running()
        {
            std::lock_guard guard (owner.cancelLock);
            owner.runningDownload = nullptr;
        }
    } running (*this, task);

    // A folder of our own, private to the user; an existing one stays as it is, and a failure shows in the download.
    std::error_code ignored;
    std::filesystem::create_directories (systemPath (files.folder).parent_path(), ignored);
    ::mkdir (systemPath (files.folder).c_str(), 0700);

    for (int attempt = 1; attempt <= downloadAttempts; ++attempt)
    {
        VECore::Filesystem::remove (files.downloadFile.getFullPathName()); // every attempt starts at byte 0
        throwIfCancelled();
        const auto outcome = task.run (update.download_from_url, files.downloadFile, update.file_size, "self update: ");
        throwIfCancelled(); // a transfer cut short is not verified
        if (verifyAttempt (attempt, transferProblem (outcome)))
        {
            call (onDownloadFinished);
            return;
        }
        VECore::Filesystem::removeAll (files.downloadFile.getFullPathName());
        if (attempt < downloadAttempts && waitBetweenAttempts)
            waitBetweenAttempts (retryPause);
        throwIfCancelled();
    }
    throw std::runtime_error ("Unable to download Update - See logs");
}

bool SelfUpdate::verifyAttempt (int attempt, const std::string& transferProblem)
{
    const auto digest = md5Of (files.downloadFile);
    if (Tasks::digestsMatch (digest, update.file_checksum))
        return true;

    std::string reason;
    if (! transferProblem.empty())
        reason = "the transfer failed (" + transferProblem + ")";
    else if (digest.empty())
        reason = "the downloaded file could not be read";
    else
        reason = "its MD5 " + digest + " is not the offer's " + update.file_checksum;
    spdlog::error ("self update: download attempt {} of {} failed: {}", attempt, downloadAttempts, reason);
    return false;
}

void SelfUpdate::unzip()
{
    setState (unzipping);
    call (onUnzipStarted);

    uncompressedSize = readZipSizes (files.downloadFile).uncompressed;
    VECore::Filesystem::removeAll (files.unzipFolder.getFullPathName());

    Unzipper unzipper;
    unzipper.progress = [this] (uint64_t done)
    {
        if (onUnzipProgress)
            onUnzipProgress (done, uncompressedSize.load());
    };
    if (unzipper.unzipToFolder (files.downloadFile, files.unzipFolder).outcome != Tasks::TaskOutcome::completed)
        throw std::runtime_error ("Unable to unzip Update - See logs");

    unpackedInstallerDigest = contentAt (files.installer);
    call (onUnzipFinished);
}

void SelfUpdate::markReady()
{
    setState (readyToInstall);
    call (onReadyToInstall);
}

void SelfUpdate::removeOldInstallers()
{
    bool allGone = true;
    for (const auto& old : files.folder.findChildFiles (juce::File::findFiles, false, "VaduzevuReviv*.run;VaduzevuReviv*.exe"))
        allGone = VECore::Filesystem::removeAll (old.getFullPathName()) && allGone;
    if (! allGone)
        spdlog::error ("Unable to delet all old update files - Some may be left over");
}

void SelfUpdate::setState (int32_t next) { state.exchange (next); }
} // namespace kwcore
