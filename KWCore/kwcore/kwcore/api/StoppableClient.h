#pragma once

#include <kwcore/api/ClientInterface.h>
#include <kwcore/http/Cancellation.h>

#include <vector>

namespace kwcore::Api
{
/** The cancellations that cut short the web-API calls of the current thread, for as long as a scope lives.
    A StoppableClient opens one around each call it forwards, so the cancellations reach the transfer of
    exactly that call; Client::send reads them. Scopes nest (a stoppable client in front of another). */
class CallStops
{
public:
    explicit CallStops (Http::Cancellation& stop);
    ~CallStops();

    CallStops (const CallStops&) = delete;
    CallStops& operator= (const CallStops&) = delete;

    /** The cancellations of the scopes of this thread, outermost first. */
    static const std::vector<Http::Cancellation*>& current();
};

/** A web-API client in front of another whose calls a cancellation also ends: a call under way ends at once
    with a stopped outcome (never repeated, never taken for a failure of the service), and a later call ends
    so before it is sent, until the cancellation is reset. Every call is the other client's call in every
    other way. The owner of a task (a library run, a part loop, the signed-in session) gives the task such a
    client, so that the owner's stop reaches the task's calls.

    Safe to call from several threads at once, as the client behind it is. The client and the cancellation
    must outlive it. */
class StoppableClient final : public ClientInterface
{
public:
    StoppableClient (ClientInterface& client, Http::Cancellation& stop) : client (client), stop (stop) {}

    AdminGetLibraryResponse adminGetLibrary (uint64_t libraryId) override;
    AdminGetLibraryFilePartUrlResponse adminGetLibraryFilePartUrl (uint64_t partId) override;
    AdminStageManifestResponse adminStageManifest (const std::vector<ManifestFile>& files, uint64_t libraryId,
                                                   const juce::String& versionNumber, bool ignoreDeleted) override;
    void finishLibraryInstall (uint64_t mapId, const juce::String& installLocation) override;
    GetLibraryResponse getLibrary (uint64_t mapId) override;
    GetLibraryFilePartUrlResponse getLibraryFilePartUrl (uint64_t mapId, uint64_t partId, int contentSource) override;
    GetTandrelSettingsResponse getTandrelSettings (uint64_t mapId) override;
    HelloReply hello() override;
    GetPrivResponse getPrivileges() override;
    LoginResponse login (const juce::String& emailAddress, const juce::String& password) override;
    LoginResponse loginFromToken (const juce::String& loginToken) override;
    void pauseLibraryDownload (uint64_t mapId) override;
    GetLibrariesResponse getLibraries() override;
    GetLibrariesResponse resetLibrary (uint64_t mapId, bool resetEntireLibrary) override;
    void resumeLibraryDownload (uint64_t mapId) override;
    void startLibraryDownload (uint64_t mapId, DownloadType type) override;
    void startLibraryInstall (uint64_t mapId) override;
    void updateLibraryDownloadPercentage (uint64_t mapId, uint64_t percentage) override;
    GetNksMacRegFileNameResponse getNksMacRegFileName (uint64_t mapId) override;
    RequestTovikLibraryResponse requestTovikLibrary (uint64_t productId) override;

private:
    ClientInterface& client;
    Http::Cancellation& stop;
};
} // namespace kwcore::Api
