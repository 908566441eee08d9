#pragma once

#include <kwcore/api/ApiRequest.h>
#include <kwcore/api/ClientInterface.h>
#include <kwcore/api/LoginCredentials.h>
#include <kwcore/http/Cancellation.h>
#include <kwcore/http/Endpoint.h>

#include <chrono>
#include <mutex>
#include <optional>

namespace kwcore
{
class AppData;
class HttpMaker;
} // namespace kwcore

namespace kwcore::Api
{
/** The web-API client of the core. Every operation builds its request from the envelope and the stored
    credentials, sends it with its own timeout on a fresh engine, and decodes the reply.

    A call ends at once as stopped when stopAll is called, or when a cancellation that a StoppableClient in
    front of this client gave the calling thread is cancelled. Operations may run on several threads at
    once. */
class Client : public ClientInterface
{
public:
    Client (AppData* appData, HttpMaker* httpMaker, Http::Endpoint endpoint);

    /** Ends every call under way and makes every later call end as stopped at once: for the end of the core. */
    void stopAll();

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

    /** Sends a request on a fresh engine; a timeout of 0 takes the call's default (30000 ms). With a bound,
        the whole call, repeat included, ends as timed out once the bound has passed. */
    Response send (const Request& request, uint64_t timeoutMs, std::optional<std::chrono::milliseconds> bound = {});

    /** Replaces the endpoint (a test server given on the command line). */
    void setEndpoint (const Http::Endpoint& newEndpoint);
    Http::Endpoint getEndpoint() const;

    /** A copy of the stored credentials, taken under their lock. */
    LoginCredentials getCredentials() const;

private:
    void setCredentials (LoginCredentials newCredentials);

    template <typename Reply>
    Reply exchange (const Request& request, uint64_t timeoutMs);

    AppData* appData = nullptr;
    HttpMaker* httpMaker = nullptr;
    Http::Endpoint endpoint;
    LoginCredentials credentials;
    mutable std::mutex lock;       // guards endpoint and credentials
    Http::Cancellation everything; ///< cancelled by stopAll
};
} // namespace kwcore::Api
