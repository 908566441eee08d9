/*
 * Turns each web-API operation into one blocking exchange: a builder makes the request from the
 * app data and a copy of the credentials, send runs it through an engine and a Call of its own,
 * and exchange decodes the reply where the operation has a result. Endpoint and credentials share
 * one mutex, held for the copy or the assignment but not during the exchange, so calls can
 * overlap. The two sign-in operations fill the credentials; requests built before them carry the
 * empty ones.
 */
#include <kwcore/api/Client.h>

#include <kwcore/api/Call.h>
#include <kwcore/api/ResponseDecoding.h>
#include <kwcore/api/StoppableClient.h>
#include <kwcore/http/HttpMaker.h>
#include <kwcore/http/Log.h>

namespace kwcore::Api
{
namespace
{
/** The endpoint as the transports take it: its proxy address made a URL. */
Http::Endpoint forTransports (Http::Endpoint endpoint)
{
    // The constructor and setEndpoint both pass through here, so the stored endpoint has its proxy
    // in URL form and send can use it as it is.
    endpoint.connection = Http::withProxyUrl (endpoint.connection);
    return endpoint;
}
} // namespace

// Both pointers are kept, not owned, and are dereferenced without a check by the operations, so
// they must be non-null and outlive the client.
Client::Client (AppData* appDataToUse, HttpMaker* maker, Http::Endpoint endpointToUse)
    : appData (appDataToUse), httpMaker (maker), endpoint (forTransports (std::move (endpointToUse)))
{
}

// Reaches the calls under way because send hands this cancellation to each Call it makes.
void Client::stopAll() { everything.cancel(); }

void Client::setEndpoint (const Http::Endpoint& newEndpoint)
{
    // A call that has already taken its copy goes on with the old endpoint; the next send uses the
    // new one.
    std::lock_guard guard (lock);
    endpoint = forTransports (newEndpoint);
}

Http::Endpoint Client::getEndpoint() const
{
    std::lock_guard guard (lock);
    return endpoint;
}

LoginCredentials Client::getCredentials() const
{
    // The returned copy is made before the guard lets go, so a sign-in on another thread can't
    // change it halfway.
    std::lock_guard guard (lock);
    return credentials;
}

void Client::setCredentials (LoginCredentials newCredentials)
{
    std::lock_guard guard (lock);
    credentials = std::move (newCredentials);
}

Response Client::send (const Request& request, uint64_t timeoutMs, std::optional<std::chrono::milliseconds> bound)
{
    // Declared before the call, so it is destroyed after it: the call is given just the raw
    // pointer.
    auto engine = httpMaker->make();
    Call call (engine.get(), getEndpoint());
    // Zero leaves Call::defaultTimeoutMs in force.
    if (timeoutMs != 0)
        call.setTimeout (timeoutMs);
    if (bound)
        call.setBound (*bound);
    call.stopWith (everything);
    // Taken on the calling thread, since that is the thread the cancellations were given to.
    for (auto* cancellation : CallStops::current())
        call.stopWith (*cancellation);
    auto response = call.send (request);
    // Neither case throws: the response goes back with its outcome and the caller has to look at
    // it. A stop was asked for, so it is logged as information, not as an error.
    if (response.outcome().isTimeout())
        Http::httpLog()->error ("Request Timed out: {}", request.name);
    else if (response.outcome().isStopped())
        Http::httpLog()->info ("Request stopped: {}", request.name);
    return response;
}

template <typename Reply>
Reply Client::exchange (const Request& request, uint64_t timeoutMs)
{
    // Passes no bound, so a timeout can be spent twice: at 30000 ms, two attempts hold the caller
    // for about a minute.
    return decodeReply<Reply> (send (request, timeoutMs), request.name);
}

AdminGetLibraryResponse Client::adminGetLibrary (uint64_t libraryId)
{
    return exchange<AdminGetLibraryResponse> (makeAdminGetLibraryRequest (*appData, getCredentials(), libraryId), Timeouts::standard);
}

AdminGetLibraryFilePartUrlResponse Client::adminGetLibraryFilePartUrl (uint64_t partId)
{
    return exchange<AdminGetLibraryFilePartUrlResponse> (makeAdminGetLibraryFilePartUrlRequest (*appData, getCredentials(), partId),
                                                         Timeouts::standard);
}

AdminStageManifestResponse Client::adminStageManifest (const std::vector<ManifestFile>& files, uint64_t libraryId,
                                                       const juce::String& versionNumber, bool ignoreDeleted)
{
    // 3600000 ms is one hour for each attempt.
    return exchange<AdminStageManifestResponse> (
        makeAdminStageManifestRequest (*appData, getCredentials(), files, libraryId, versionNumber, ignoreDeleted),
        Timeouts::adminStageManifest);
}

void Client::finishLibraryInstall (uint64_t mapId, const juce::String& installLocation)
{
    // The response is dropped, so the caller isn't told of a failure; send logs a timeout or a
    // stop.
    send (makeFinishLibraryInstallRequest (*appData, getCredentials(), mapId, installLocation), Timeouts::standard);
}

GetLibraryResponse Client::getLibrary (uint64_t mapId)
{
    return exchange<GetLibraryResponse> (makeGetLibraryRequest (*appData, getCredentials(), mapId), Timeouts::standard);
}

GetLibraryFilePartUrlResponse Client::getLibraryFilePartUrl (uint64_t mapId, uint64_t partId, int contentSource)
{
    return exchange<GetLibraryFilePartUrlResponse> (
        makeGetLibraryFilePartUrlRequest (*appData, getCredentials(), mapId, partId, contentSource), Timeouts::standard);
}

GetTandrelSettingsResponse Client::getTandrelSettings (uint64_t mapId)
{
    return exchange<GetTandrelSettingsResponse> (makeGetTandrelSettingsRequest (*appData, getCredentials(), mapId),
                                                 Timeouts::getTandrelSettings);
}

HelloReply Client::hello() { return exchange<HelloReply> (makeHelloRequest (*appData, getCredentials()), Timeouts::standard); }

GetPrivResponse Client::getPrivileges()
{
    return exchange<GetPrivResponse> (makeGetPrivilegesRequest (*appData, getCredentials()), Timeouts::standard);
}

LoginResponse Client::login (const juce::String& emailAddress, const juce::String& password)
{
    const auto signIn = LoginCredentials::fromPassword (emailAddress, password);
    // Stored before the exchange and kept whatever the reply says. The request is built from the
    // local copy, so another sign-in at the same moment can't put its credentials into this one.
    setCredentials (signIn);
    return exchange<LoginResponse> (makeLoginRequest (*appData, signIn), Timeouts::standard);
}

LoginResponse Client::loginFromToken (const juce::String& loginToken)
{
    const auto signIn = LoginCredentials::fromToken (loginToken);
    // Replaces the stored credentials as a whole, those of an earlier password sign-in included.
    setCredentials (signIn);
    return exchange<LoginResponse> (makeLoginRequest (*appData, signIn), Timeouts::standard);
}

void Client::pauseLibraryDownload (uint64_t mapId)
{
    // The 5000 ms bound is shorter than the 10000 ms timeout, so with a silent server the bound
    // ends the first attempt and there is no repeat; send then logs it as timed out.
    send (makePauseLibraryDownloadRequest (*appData, getCredentials(), mapId), Timeouts::pauseLibraryDownload,
          std::chrono::milliseconds (Timeouts::pauseNoticeBound));
}

GetLibrariesResponse Client::getLibraries()
{
    return exchange<GetLibrariesResponse> (makeGetLibrariesRequest (*appData, getCredentials()), Timeouts::getLibraries);
}

GetLibrariesResponse Client::resetLibrary (uint64_t mapId, bool resetEntireLibrary)
{
    return exchange<GetLibrariesResponse> (makeResetLibraryRequest (*appData, getCredentials(), mapId, resetEntireLibrary),
                                           Timeouts::resetLibrary);
}

void Client::resumeLibraryDownload (uint64_t mapId)
{
    send (makeResumeLibraryDownloadRequest (*appData, getCredentials(), mapId), Timeouts::standard);
}

void Client::startLibraryDownload (uint64_t mapId, DownloadType type)
{
    send (makeStartLibraryDownloadRequest (*appData, getCredentials(), mapId, type), Timeouts::standard);
}

void Client::startLibraryInstall (uint64_t mapId)
{
    send (makeStartLibraryInstallRequest (*appData, getCredentials(), mapId), Timeouts::standard);
}

void Client::updateLibraryDownloadPercentage (uint64_t mapId, uint64_t percentage)
{
    // Waits for the exchange like the other operations, so a caller that reports progress is held
    // up by each report.
    send (makeUpdateLibraryDownloadPercentageRequest (*appData, getCredentials(), mapId, percentage), Timeouts::standard);
}

GetNksMacRegFileNameResponse Client::getNksMacRegFileName (uint64_t mapId)
{
    return exchange<GetNksMacRegFileNameResponse> (makeGetNksMacRegFileNameRequest (*appData, getCredentials(), mapId),
                                                   Timeouts::standard);
}

RequestTovikLibraryResponse Client::requestTovikLibrary (uint64_t productId)
{
    return exchange<RequestTovikLibraryResponse> (makeRequestTovikLibraryRequest (*appData, getCredentials(), productId),
                                                  Timeouts::requestTovikLibrary);
}
} // namespace kwcore::Api
