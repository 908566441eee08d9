#pragma once

#include <kwcore/tasks/DownloadType.h>
#include <kwcore/tasks/LibraryDownloaderStatus.h>

#include <cstdint>
#include <functional>
#include <memory>

namespace kwcore
{
class AppData;
class HttpMaker;
class LibraryController;

namespace Api
{
    class ClientInterface;
}

namespace Tandrel
{
    class SystemFolders;
}

/** One library's download-and-install run, as its controller drives it. A run is made idle; no thread runs
    until start. Implementations are safe to query from any thread while a run is active. */
class LibraryDownloader
{
public:
    /** Stops the run and waits for its thread. */
    virtual ~LibraryDownloader() = default;

    /** Starts a run of the given kind on a new thread with a copy of the controller's record; the run
        thread calls startedNotification (when set) before the run and finishedNotification (when set) at
        its end. A record whose stage is 8 (failed) has
        its old run stopped first, and a previous run thread is joined (std::system_error when called
        from that thread). A thread that cannot be started raises std::system_error. */
    virtual void start (const LibraryController& controller, DownloadType type) = 0;

    /** Asks a run that is not idle to stop, then waits for its thread. Never call it from the run thread. */
    virtual void stop() = 0;

    /** Pauses the run (run state 2) and lets the machine sleep again; returns the previous keep-awake
        state. */
    virtual int32_t pause() = 0;

    /** Resumes a paused run (run state 1) and keeps the machine awake again. */
    virtual void resume() = 0;

    virtual bool isIdle() const = 0;      ///< run state 0
    virtual bool isPaused() const = 0;    ///< run state 2
    virtual bool isInstalled() const = 0; ///< stage 7

    /** A fresh snapshot of the run; the download total is the default size while the run has none. */
    virtual LibraryDownloaderStatus getStatus() const = 0;

    /** Called on the run thread before every run begins. Set before start. */
    std::function<void()> startedNotification;

    /** Called on the run thread after every run. Set before start. */
    std::function<void()> finishedNotification;
};

/** Makes a library's run from the web-API client, the transport factory, the settings store, the system
    folders and the size the run's status shows while it has no total of its own. */
using LibraryDownloaderFactory = std::function<std::unique_ptr<LibraryDownloader> (
    Api::ClientInterface& api, HttpMaker& transport, AppData& settings, Tandrel::SystemFolders& systemFolders,
    int64_t defaultSize)>;
} // namespace kwcore
