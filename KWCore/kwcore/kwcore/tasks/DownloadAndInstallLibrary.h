#pragma once

#include <kwcore/library/OwnedLibrary.h>
#include <kwcore/tasks/DownloadFileTable.h>
#include <kwcore/tasks/DownloadType.h>
#include <kwcore/tasks/InstallFiles.h>
#include <kwcore/tasks/InstallStatus.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace kwcore
{
class AppData;
class HttpMaker;
namespace Api
{
    class ClientInterface;
}
} // namespace kwcore

namespace kwcore::Tasks
{
/** What a library run uses besides the web API, the transport and the settings. */
struct LibraryRunOptions
{
    InstallFiles::Services install;
    /** The length of a second in the waits between retries (tests shorten it). */
    std::chrono::milliseconds secondLength = std::chrono::seconds (1);
};

/** One library's download and install, run on the caller's thread: tells the web API of its stages,
    requests a free library, fetches the file list when the record has none, assesses the location,
    downloads and merges every file, installs them, and tries the download and install once more when the
    install did not complete. pause, resume, stop and the status reads come from other threads. Any
    exception that reaches the run ends it as failed (stage 8) with a logged reason.

    stop cuts short the run's web-API calls and transfers under way (they end as stopped, and the run ends
    at the stage it had reached), then sends the pause notice on the caller's thread within its own bound. */
class DownloadAndInstallLibrary
{
public:
    using Options = LibraryRunOptions;

    DownloadAndInstallLibrary (Api::ClientInterface& client, HttpMaker& maker, AppData& settings, Options options = {});
    ~DownloadAndInstallLibrary();

    DownloadAndInstallLibrary (const DownloadAndInstallLibrary&) = delete;
    DownloadAndInstallLibrary& operator= (const DownloadAndInstallLibrary&) = delete;

    /** Run state 1 for a run that is about to begin on another thread, so that a stop which arrives
        before it begins reaches it: such a run then ends at once, its stage unchanged. */
    void prepare();
    /** Run state 0 again after prepare, when the run could not be started. */
    void unprepare();
    void run (const OwnedLibrary& library, DownloadType type);

    /** Run state 2; returns 1 when the run kept the machine awake until now, else 0. */
    int32_t pause();
    void resume();
    void stop();

    int32_t runState() const;
    int32_t stage() const;
    bool isIdle() const { return runState() == 0; }
    bool isPaused() const { return runState() == 2; }
    bool isInstalled() const { return stage() == 7; }

    DownloadProgress progress() const;
    bool isWaiting() const;
    bool usesCdn() const;
    InstallStatus installStatus() const;
    /** Why the last run failed (stage 8); empty after a run that did not fail. */
    std::string errorMessage() const;

    class Impl;

private:
    std::unique_ptr<Impl> impl;
};
} // namespace kwcore::Tasks
