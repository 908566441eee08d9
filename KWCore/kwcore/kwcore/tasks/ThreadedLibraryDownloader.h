#pragma once

#include <kwcore/controller/LibraryDownloader.h>
#include <kwcore/tasks/DownloadAndInstallLibrary.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

namespace kwcore
{
/** The library run of the core: each start runs a DownloadAndInstallLibrary on a thread of its own. */
class ThreadedLibraryDownloader final : public LibraryDownloader
{
public:
    ThreadedLibraryDownloader (Api::ClientInterface& client, HttpMaker& maker, AppData& settings, int64_t defaultSize,
                               Tasks::DownloadAndInstallLibrary::Options options = {});
    ~ThreadedLibraryDownloader() override;

    void start (const LibraryController& controller, DownloadType type) override;
    /** Starts a run of a copy of the record (the controller's start passes its record here). */
    void start (const OwnedLibrary& record, DownloadType type);
    void stop() override;
    int32_t pause() override;
    void resume() override;
    bool isIdle() const override { return task->isIdle(); }
    bool isPaused() const override { return task->isPaused(); }
    bool isInstalled() const override { return task->isInstalled(); }
    LibraryDownloaderStatus getStatus() const override;

    /** A factory of these runs for the library controllers. */
    static LibraryDownloaderFactory factory (Tasks::DownloadAndInstallLibrary::Options options = {});

private:
    std::unique_ptr<Tasks::DownloadAndInstallLibrary> task;
    std::thread runThread;
    std::mutex threadLock;
    std::atomic<DownloadType> downloadType { 0 };
    const uint64_t defaultTotalBytes;
};
} // namespace kwcore
