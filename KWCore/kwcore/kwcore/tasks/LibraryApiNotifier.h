#pragma once

#include <kwcore/api/ClientInterface.h>
#include <kwcore/tasks/DownloadType.h>

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>

namespace kwcore::Tasks
{
/** Tells the web API about a library run: start, pause, resume, install start and finished install.
    Each call is one blocking request on the caller's thread; its reply is not looked at. The run's own
    notices (start, install start, finished install) go through the run's client, which the run's stop
    cuts short; pause and resume come from the run's controls, after such a stop, and go through the
    controls' client (a pause notice is bounded, Timeouts::pauseNoticeBound). */
class LibraryApiNotifier
{
public:
    explicit LibraryApiNotifier (Api::ClientInterface& clientToUse) : LibraryApiNotifier (clientToUse, clientToUse) {}
    LibraryApiNotifier (Api::ClientInterface& runClient, Api::ClientInterface& controlsClient)
        : client (runClient), controls (controlsClient)
    {
    }

    void setMapId (uint64_t id) { mapId = id; }
    uint64_t getMapId() const { return mapId; }

    void downloadStarted (DownloadType type) { client.startLibraryDownload (mapId, type); }
    void paused() { controls.pauseLibraryDownload (mapId); }
    void resumed() { controls.resumeLibraryDownload (mapId); }
    void installStarted() { client.startLibraryInstall (mapId); }
    void installFinished (const juce::String& installLocation) { client.finishLibraryInstall (mapId, installLocation); }

private:
    Api::ClientInterface& client;
    Api::ClientInterface& controls;
    std::atomic<uint64_t> mapId { 0 };
};
} // namespace kwcore::Tasks
