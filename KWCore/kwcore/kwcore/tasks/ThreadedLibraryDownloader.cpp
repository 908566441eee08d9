/*
 * Runs one download-and-install task on a background thread and reports its state to callers on
 * other threads. A start waits for the previous thread, prepares the task and launches the new
 * thread, which calls the started notification, the run and the finished notification in that
 * order. A stop signals the task and then joins the thread, so it blocks until the run has ended.
 * The lock guards the thread object only; status, pause and resume go straight to the task.
 */
#include <kwcore/tasks/ThreadedLibraryDownloader.h>

#include <kwcore/controller/LibraryController.h>
#include <kwcore/tasks/StatusText.h>

namespace kwcore
{
// A negative default size becomes 0; cast directly to unsigned, -1 would turn into an enormous
// total.
ThreadedLibraryDownloader::ThreadedLibraryDownloader (Api::ClientInterface& client, HttpMaker& maker, AppData& settings,
                                                      int64_t defaultSize, Tasks::DownloadAndInstallLibrary::Options options)
    : task (std::make_unique<Tasks::DownloadAndInstallLibrary> (client, maker, settings, std::move (options))),
      defaultTotalBytes (defaultSize > 0 ? static_cast<uint64_t> (defaultSize) : 0)
{
}

ThreadedLibraryDownloader::~ThreadedLibraryDownloader()
{
    // The join comes first, since the run thread uses this object and may still call the
    // notifications cleared below.
    stop();
    startedNotification = nullptr;
    finishedNotification = nullptr;
}

void ThreadedLibraryDownloader::start (const LibraryController& controller, DownloadType type) { start (controller.getLibrary(), type); }

void ThreadedLibraryDownloader::start (const OwnedLibrary& record, DownloadType type)
{
    downloadType = type;
    // Tells a run still under way to end, where the join below would just wait for it. It has to
    // precede the guard, because stop takes the same non-recursive mutex.
    if (record.status.stage == LibraryDownloaderStatus::stageFailed)
        stop();
    const std::lock_guard guard (threadLock);
    // Assigning to a std::thread that is still joinable would terminate the program.
    if (runThread.joinable())
        runThread.join(); // std::system_error (deadlock) on the run thread itself
    // The run works on its own copy, so the caller's record need not outlive this call.
    auto copy = std::make_shared<OwnedLibrary> (record);
    task->prepare(); // a stop from now on reaches the run, even before its thread has begun
    try
    {
        runThread = std::thread ([this, copy, type]
        {
            if (startedNotification)
                startedNotification();
            task->run (*copy, type);
            if (finishedNotification)
                finishedNotification();
        });
    }
    catch (...)
    {
        // Creating a thread can throw; with no run to follow, the prepare is taken back before the
        // caller gets the exception.
        task->unprepare();
        throw;
    }
}

void ThreadedLibraryDownloader::stop()
{
    // Signalled before taking the lock: a start may hold it while joining the old run, and the
    // signal is what lets that run end early.
    if (task->runState() != 0)
        task->stop();
    const std::lock_guard guard (threadLock);
    if (runThread.joinable())
        runThread.join();
}

int32_t ThreadedLibraryDownloader::pause() { return task->pause(); }

void ThreadedLibraryDownloader::resume() { task->resume(); }

LibraryDownloaderStatus ThreadedLibraryDownloader::getStatus() const
{
    const auto progress = task->progress();
    const auto install = task->installStatus();
    const auto runState = task->runState();
    const auto stage = task->stage();
    // Until the run knows its total, the default stands in for the ready text and the status
    // percentage; the progress lines get the run's own figure.
    const auto total = progress.totalBytes != 0 ? progress.totalBytes : defaultTotalBytes;

    Tasks::StatusText text;
    Tasks::StatusText::Progress figures;
    figures.downloadedBytes = progress.downloadedBytes;
    figures.checkedBytes = progress.checkedBytes;
    figures.mergedBytes = progress.mergedBytes;
    figures.totalBytes = progress.totalBytes;
    figures.speedMbps = progress.speedMbps;
    figures.fileCount = static_cast<uint32_t> (progress.fileCount);
    figures.filesDownloaded = static_cast<uint32_t> (progress.filesDownloaded);
    figures.filesMerged = static_cast<uint32_t> (progress.filesMerged);
    text.setTotalBytes (total);
    text.setProgress (figures);
    text.setInstallStatus (install);
    // Waiting to retry shows in the texts only; the status still reports the run as running.
    text.setRunState (runState == LibraryDownloaderStatus::runRunning && task->isWaiting() ? LibraryDownloaderStatus::runWaitingToRetry
                                                                                          : runState);
    text.setStage (stage);

    LibraryDownloaderStatus status;
    status.runState = runState;
    status.stage = stage;
    status.usesCdn = task->usesCdn();
    status.shortText = text.shortText();
    status.longText = text.longText();
    status.estimateText = text.estimateText();
    status.downloadedBytes = progress.downloadedBytes;
    status.totalBytes = total;
    status.downloadPercent = LibraryDownloaderStatus::statusPercent (status.downloadedBytes, total);
    status.installedBytes = install.unzippedBytes();
    status.installTotalBytes = install.totalBytes();
    status.installPercent = LibraryDownloaderStatus::statusPercent (status.installedBytes, status.installTotalBytes);
    return status;
}

LibraryDownloaderFactory ThreadedLibraryDownloader::factory (Tasks::DownloadAndInstallLibrary::Options options)
{
    return [options] (Api::ClientInterface& api, HttpMaker& transport, AppData& settings, Tandrel::SystemFolders&, int64_t defaultSize)
    { return std::make_unique<ThreadedLibraryDownloader> (api, transport, settings, defaultSize, options); };
}
} // namespace kwcore
