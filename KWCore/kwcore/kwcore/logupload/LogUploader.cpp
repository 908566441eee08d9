/*
 * Uploads new diagnostic logs as a chain of pool jobs: token exchange, permission check, file
 * listing, zipping and upload. Each create function builds one job whose completion creates the
 * next and passes it to queueNext, carrying the access token and times along in its captures. A
 * step that fails or finds nothing to do queues no successor, which ends the chain. One lock
 * guards the started and stopping flags and the zip paths; stop() must finish before the
 * uploader's members go, because the completions use them through this.
 */
#include <kwcore/logupload/LogUploader.h>

#include <kwcore/folders/UserPaths.h>
#include <kwcore/logupload/AuthJob.h>
#include <kwcore/logupload/CheckEnabledJob.h>
#include <kwcore/logupload/FileListJob.h>
#include <kwcore/logupload/FileTimes.h>
#include <kwcore/logupload/FileUploadJob.h>
#include <kwcore/logupload/ZipJob.h>
#include <kwcore/pools/ThreadPoolHandler.h>
#include <kwcore/settings/AppData.h>

#include <VECore/Filesystem/Filesystem.h>

#include <platform/AppFolders.h>

#include <spdlog/spdlog.h>

#include <ctime>

namespace kwcore
{
namespace
{
constexpr const char* applicationIdentifier = "com.vestrane.kestrow";
constexpr int stopWaitMs = 1000;

/** "<person id>_<local time as %Y-%m-%d-%H-%M-%S>.zip". */
juce::String zipNameFor (uint64_t personId)
{
    const std::time_t now = std::time (nullptr);
    std::tm local {};
    // The reentrant form fills a local structure; this runs on a pool thread, where localtime's
    // shared result could be overwritten by another thread.
    localtime_r (&now, &local);
    char stamp[32] = {};
    std::strftime (stamp, sizeof (stamp), "%Y-%m-%d-%H-%M-%S", &local);
    return juce::String (personId) + "_" + juce::String (stamp) + ".zip";
}
} // namespace

juce::File getLogUploadFolder()
{
    const auto roaming = appFolders()->roamingDataFolder();
    // The empty file returned here has no modification time, so startForPerson gives up without
    // queuing a job.
    if (roaming.empty())
        return {};
    return juce::File (juce::String::fromUTF8 (roaming.c_str())).getChildFile (applicationIdentifier);
}

std::unique_ptr<LogUploaderBase> makeLogUploader (AppData& settings)
{
    return std::make_unique<LogUploader> (settings, getLogUploadFolder(), std::make_unique<ThreadPoolHandler> (2));
}

LogUploader::LogUploader (AppData& store, juce::File folder, std::unique_ptr<ThreadPoolHandlerBase> jobPool, LogServices logServices)
    : settings (store), logFolder (std::move (folder)), services (std::move (logServices)), pool (std::move (jobPool))
{
}

LogUploader::~LogUploader() { stop(); }

// Starts the chain at most once per uploader, as nothing here clears started again. Each early
// return leaves it false, so a later call tests the conditions anew.
void LogUploader::startForPerson (uint64_t personId)
{
    std::lock_guard guard (lock);
    if (started || stopping)
        return;
    // Any value other than 1 counts as no consent.
    if (settings.crashReportConsent.get() != 1)
        return;
    const auto folderTime = folderModificationTimeMs (logFolder);
    // Compared with the folder time stored after the last successful upload: a missing folder, or
    // one whose time is not later, has nothing to send.
    if (! folderTime || *folderTime <= settings.logDirectoryModified.get())
        return;
    const bool staging = settings.useStagingServer();
    if (! services.isConfigured (staging))
    {
        // Left unstarted: a later sign-in, with the switch or the configuration changed, may start.
        spdlog::warn ("Diagnostic logs are not uploaded: the {} token and logs services are not configured",
                      staging ? "staging" : "live");
        return;
    }
    // Added with the lock still held, so stop() cannot set its flag between the test above and
    // this call. release() gives the job up to the pool.
    pool->addJob (createAuthJob (personId).release(), true);
    started = true;
}

// Ends the chain and deletes the temporary files. A second call, such as the destructor's after an
// explicit stop, returns at once.
void LogUploader::stop()
{
    {
        std::lock_guard guard (lock);
        if (stopping)
            return;
        // Set in a scope of its own: the lock has to be free during the wait below, because
        // running completions take it in queueNext.
        stopping = true;
    }
    if (pool == nullptr)
        return;
    // From here on no completion touches the pool, so it is used without the lock.
    pool->removeAllJobs (true, stopWaitMs);
    {
        // The wait above is limited to stopWaitMs, so a job may still be running and write the
        // archive again; hence the second removal once the pool is gone.
        std::lock_guard guard (lock);
        removeZipFile();
    }
    pool.reset();
    // Every job has ended now: nothing can write into the private folder any more.
    std::lock_guard guard (lock);
    removeZipFile();
    // The folder is made only when a zip is first named; until then there is no path to hand to
    // removeAll.
    if (zipFolder != juce::File())
        VECore::Filesystem::removeAll (zipFolder.getFullPathName());
}

VECore::Filesystem::Path LogUploader::getZipFile() const
{
    std::lock_guard guard (lock);
    return zipFile;
}

// Passes the next job to the pool unless the uploader is stopping or the finished job was told to
// exit. In that case next is destroyed here, unqueued.
void LogUploader::queueNext (juce::ThreadPoolJob* finished, std::unique_ptr<juce::ThreadPoolJob> next)
{
    std::lock_guard guard (lock);
    if (stopping || finished->shouldExit())
        return;
    pool->addJob (next.release(), true);
}

// The caller must hold the lock. Does nothing until a zip has been named.
void LogUploader::removeZipFile()
{
    if (zipFile.getFullPathName().isNotEmpty())
        VECore::Filesystem::remove (zipFile.getFullPathName());
}

// Chooses the archive's path and creates the private folder on first use; later calls reuse that
// folder. It must run before createZipJob, which reads the path back through getZipFile.
juce::Result LogUploader::nameZipFile (uint64_t personId)
{
    std::lock_guard guard (lock);
    if (zipFolder == juce::File())
    {
        // A failure to make the folder becomes a Result, so that no exception leaves the
        // completion on the pool thread.
        try
        {
            const auto made = appFolders()->makePrivateTempFolder ("kestrow-logs");
            zipFolder = juce::File (juce::String::fromUTF8 (made.c_str()));
        }
        catch (const std::exception& e)
        {
            return juce::Result::fail ("Unable to write Zip file - " + juce::String::fromUTF8 (e.what()));
        }
    }
    zipFile = zipFolder.getChildFile (zipNameFor (personId));
    return juce::Result::ok();
}

// The login token and the staging switch are read now, when the job is created, not when it runs.
std::unique_ptr<juce::ThreadPoolJob> LogUploader::createAuthJob (uint64_t personId)
{
    auto completion = [this, personId] (juce::ThreadPoolJob* job, std::optional<juce::String> accessToken) {
        // No token ends the chain quietly; readAccessToken has already logged a body that could
        // not be parsed.
        if (job->shouldExit() || ! accessToken)
            return;
        queueNext (job, createCheckJob (personId, *accessToken));
    };
    return std::make_unique<AuthJob> (settings.loginToken.get(), personId, settings.useStagingServer(), std::move (completion), services);
}

std::unique_ptr<juce::ThreadPoolJob> LogUploader::createCheckJob (uint64_t personId, juce::String accessToken)
{
    auto completion = [this, personId, accessToken] (juce::ThreadPoolJob* job, bool enabled) {
        if (job->shouldExit() || ! enabled)
            return;
        // The folder's time now is what a successful upload stores.
        const auto folderTime = folderModificationTimeMs (logFolder).value_or (-1);
        // folderTime was taken before the files are listed, so a folder change made during the
        // upload has a later time than the stored one and is noticed by a later start.
        queueNext (job, createFileListJob (personId, folderTime, accessToken));
    };
    return std::make_unique<CheckEnabledJob> (settings.useStagingServer(), accessToken, std::move (completion), services);
}

std::unique_ptr<juce::ThreadPoolJob> LogUploader::createFileListJob (uint64_t personId, int64_t folderTime, juce::String accessToken)
{
    auto completion = [this, personId, folderTime, accessToken] (juce::ThreadPoolJob* job,
                                                                 const juce::Array<VECore::Filesystem::Path>& files,
                                                                 long long newestFileTime) {
        // With no new files the chain ends without storing any times.
        if (job->shouldExit() || files.isEmpty())
            return;
        if (const auto named = nameZipFile (personId); named.failed())
        {
            spdlog::error ("{}", named.getErrorMessage().toStdString());
            return;
        }
        queueNext (job, createZipJob (files, folderTime, newestFileTime, accessToken));
    };
    // The newest time of the last upload is the threshold: after 7000 was stored, only files at
    // 7001 or later are listed, so uploaded ones are not sent again.
    return std::make_unique<FileListJob> (logFolder, settings.latestFileModified.get(), std::move (completion));
}

std::unique_ptr<juce::ThreadPoolJob> LogUploader::createZipJob (juce::Array<VECore::Filesystem::Path> files, int64_t folderTime,
                                                                int64_t newestFileTime, juce::String accessToken)
{
    auto completion = [this, folderTime, newestFileTime, accessToken] (juce::ThreadPoolJob* job, const juce::Result& result,
                                                                       const VECore::Filesystem::Path& zipPath) {
        // The returned status is jobHasFinished on every path, so a failed zip is logged and not
        // tried again.
        if (job->shouldExit())
            return juce::ThreadPoolJob::jobHasFinished;
        if (result.failed())
        {
            spdlog::error ("{}", result.getErrorMessage().toStdString());
            return juce::ThreadPoolJob::jobHasFinished;
        }
        queueNext (job, createUploadJob (zipPath, folderTime, newestFileTime, accessToken));
        return juce::ThreadPoolJob::jobHasFinished;
    };
    return std::make_unique<ZipJob> (std::move (files), getZipFile(), std::move (completion));
}

std::unique_ptr<juce::ThreadPoolJob> LogUploader::createUploadJob (VECore::Filesystem::Path zipPath, int64_t folderTime,
                                                                   int64_t newestFileTime, juce::String accessToken)
{
    // Runs only after status 200. A failed upload leaves the stored times alone, so the same files
    // qualify again on a later run, and its archive stays until stop() removes it.
    auto uploaded = [this, folderTime, newestFileTime] {
        settings.setLogsModified (folderTime, newestFileTime);
        std::lock_guard guard (lock);
        removeZipFile();
    };
    // The job keeps a reference to settings, which must therefore outlive the pool.
    return std::make_unique<FileUploadJob> (std::move (zipPath), std::move (accessToken), settings, std::move (uploaded), services);
}
} // namespace kwcore
