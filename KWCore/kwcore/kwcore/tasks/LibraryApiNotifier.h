#pragma once

#include <kwcore/api/ClientInterface.h>
#include <kwcore/tasks/DownloadType.h>

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>

namespace kwcore::Tasks
{
/** Tells the web API about a library run: start, pause, resume, install start and finished install.
    Each call is one blocking request on the caller's thread; its reply is not looked at. */
class LibraryApiNotifier
{
public:
    explicit LibraryApiNotifier (Api::ClientInterface& clientToUse) : client (clientToUse) {}

    void setMapId (uint64_t id) { mapId = id; }
    uint64_t getMapId() const { return mapId; }

    void downloadStarted (DownloadType type) { client.startLibraryDownload (mapId, type); }
    void paused() { client.pauseLibraryDownload (mapId); }
    void resumed() { client.resumeLibraryDownload (mapId); }
    void installStarted() { client.startLibraryInstall (mapId); }
    void installFinished (const juce::String& installLocation) { client.finishLibraryInstall (mapId, installLocation); }

private:
    Api::ClientInterface& client;
    std::atomic<uint64_t> mapId { 0 };
};
} // namespace kwcore::Tasks
