#pragma once

#include <kwcore/logupload/LogServices.h>
#include <kwcore/logupload/LogUploaderBase.h>
#include <kwcore/pools/ThreadPoolHandlerBase.h>

#include <VECore/Filesystem/Path.h>

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>
#include <mutex>

namespace kwcore
{
class AppData;

/** Sends the vendor's diagnostic log files to its logs service after a sign-in, once per run.

    When the user agreed to crash reporting and the log folder changed after the last successful upload, a
    chain of five jobs runs on the uploader's own pool, each queueing the next from its completion:
    AuthJob (access token), CheckEnabledJob (uploads enabled?), FileListJob (log files changed since the last
    upload), ZipJob (into a private 0700 temporary folder) and FileUploadJob. Any failure ends the chain
    without a retry; only a successful upload stores the two log times (reaching kw.conf with the next save)
    and removes the zip, so the next run tries again with everything still unsent.

    Threads: startForPerson and stop may be called from any thread. The start checks and the queueing run
    under the uploader's lock, so two sign-ins at once start one chain. The jobs run on the pool's two
    threads; their completions queue the next job under the same lock, and never once the job that ran was
    asked to exit or the uploader stops. The zip path is read and written under the lock. stop (and the
    destructor) ends running requests through their exit listeners, so no thread is ever stopped by force.

    No log line shows the login token, the access token or the proxy password. */
class LogUploader final : public LogUploaderBase
{
public:
    /** The uploader over the settings store, the log folder and a pool it owns. */
    LogUploader (AppData& settings, juce::File logFolder, std::unique_ptr<ThreadPoolHandlerBase> pool,
                 LogServices services = LogServices::fromEnvironment());
    ~LogUploader() override;

    LogUploader (const LogUploader&) = delete;
    LogUploader& operator= (const LogUploader&) = delete;

    void startForPerson (uint64_t personId) override;

    /** Removes the pool's jobs (asking running ones to exit, waiting up to 1000 ms), removes the last zip,
        destroys the pool and then the private temporary folder. Later calls do nothing. */
    void stop() override;

    /** The zip of the current chain; empty until the file list named one. */
    VECore::Filesystem::Path getZipFile() const;

private:
    std::unique_ptr<juce::ThreadPoolJob> createAuthJob (uint64_t personId);
    std::unique_ptr<juce::ThreadPoolJob> createCheckJob (uint64_t personId, juce::String accessToken);
    std::unique_ptr<juce::ThreadPoolJob> createFileListJob (uint64_t personId, int64_t folderTime, juce::String accessToken);
    std::unique_ptr<juce::ThreadPoolJob> createZipJob (juce::Array<VECore::Filesystem::Path> files, int64_t folderTime,
                                                       int64_t newestFileTime, juce::String accessToken);
    std::unique_ptr<juce::ThreadPoolJob> createUploadJob (VECore::Filesystem::Path zipPath, int64_t folderTime,
                                                          int64_t newestFileTime, juce::String accessToken);

    /** Queues the next job of the chain, unless the job that ran was asked to exit or the uploader stops. */
    void queueNext (juce::ThreadPoolJob* finished, std::unique_ptr<juce::ThreadPoolJob> next);
    /** Names the zip of this chain inside the private temporary folder (made on first use). */
    juce::Result nameZipFile (uint64_t personId);
    /** Removes the last-named zip; the caller holds the lock. */
    void removeZipFile();

    AppData& settings;
    const juce::File logFolder;
    const LogServices services;

    mutable std::mutex lock; // guards started, stopping, zipFile and zipFolder, and every queueing
    VECore::Filesystem::Path zipFile;
    juce::File zipFolder; // the private 0700 folder of this uploader's zips; made on first use
    bool started = false;
    bool stopping = false;

    std::unique_ptr<ThreadPoolHandlerBase> pool; // used under the lock until stopping is set
};

/** The folder whose logs are uploaded: "com.vestrane.kestrow" in the user's roaming application-data folder
    ($XDG_CONFIG_HOME); an empty file when there is no home folder. */
juce::File getLogUploadFolder();

/** The core's uploader: over the settings store, the upload folder, a pool of two threads and the services
    named by the environment. */
std::unique_ptr<LogUploaderBase> makeLogUploader (AppData& settings);
} // namespace kwcore
