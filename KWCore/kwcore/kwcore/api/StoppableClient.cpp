/*
 * Forwards web-API calls to another client while making a cancellation known to the code that runs
 * on the calling thread. Each forwarding method opens a CallStops scope, calls the same method of
 * the wrapped client and lets the scope end on return. The scope keeps the cancellation on a
 * thread-local stack, which the sending side reads through CallStops::current(). The cancellation
 * is not passed as an argument, so the sending code must ask for it on the calling thread.
 */
#include <kwcore/api/StoppableClient.h>

namespace kwcore::Api
{
namespace
{
// One stack per thread needs no lock and keeps calls on different threads from seeing each other's
// cancellations. The pointers are not owned.
thread_local std::vector<Http::Cancellation*> threadStops;
} // namespace

CallStops::CallStops (Http::Cancellation& stop) { threadStops.push_back (&stop); }

// Removes the last entry, whichever it is, so scopes must end in reverse order on the thread that
// opened them, as local variables do.
CallStops::~CallStops() { threadStops.pop_back(); }

// Refers to the live stack of the calling thread: its content changes as scopes open and close, so
// it must not be handed to another thread.
const std::vector<Http::Cancellation*>& CallStops::current() { return threadStops; }

AdminGetLibraryResponse StoppableClient::adminGetLibrary (uint64_t libraryId)
{
    // The local scope is destroyed after the return value is built, so the cancellation stays
    // listed for the whole forwarded call.
    const CallStops scope (stop);
    return client.adminGetLibrary (libraryId);
}

AdminGetLibraryFilePartUrlResponse StoppableClient::adminGetLibraryFilePartUrl (uint64_t partId)
{
    const CallStops scope (stop);
    return client.adminGetLibraryFilePartUrl (partId);
}

AdminStageManifestResponse StoppableClient::adminStageManifest (const std::vector<ManifestFile>& files, uint64_t libraryId,
                                                                const juce::String& versionNumber, bool ignoreDeleted)
{
    const CallStops scope (stop);
    return client.adminStageManifest (files, libraryId, versionNumber, ignoreDeleted);
}

void StoppableClient::finishLibraryInstall (uint64_t mapId, const juce::String& installLocation)
{
    const CallStops scope (stop);
    client.finishLibraryInstall (mapId, installLocation);
}

GetLibraryResponse StoppableClient::getLibrary (uint64_t mapId)
{
    const CallStops scope (stop);
    return client.getLibrary (mapId);
}

GetLibraryFilePartUrlResponse StoppableClient::getLibraryFilePartUrl (uint64_t mapId, uint64_t partId, int contentSource)
{
    const CallStops scope (stop);
    return client.getLibraryFilePartUrl (mapId, partId, contentSource);
}

GetTandrelSettingsResponse StoppableClient::getTandrelSettings (uint64_t mapId)
{
    const CallStops scope (stop);
    return client.getTandrelSettings (mapId);
}

LoginResponse StoppableClient::login (const juce::String& emailAddress, const juce::String& password)
{
    const CallStops scope (stop);
    return client.login (emailAddress, password);
}

LoginResponse StoppableClient::loginFromToken (const juce::String& loginToken)
{
    const CallStops scope (stop);
    return client.loginFromToken (loginToken);
}

void StoppableClient::pauseLibraryDownload (uint64_t mapId)
{
    const CallStops scope (stop);
    client.pauseLibraryDownload (mapId);
}

GetLibrariesResponse StoppableClient::resetLibrary (uint64_t mapId, bool resetEntireLibrary)
{
    const CallStops scope (stop);
    return client.resetLibrary (mapId, resetEntireLibrary);
}

void StoppableClient::resumeLibraryDownload (uint64_t mapId)
{
    const CallStops scope (stop);
    client.resumeLibraryDownload (mapId);
}

void StoppableClient::startLibraryDownload (uint64_t mapId, DownloadType type)
{
    const CallStops scope (stop);
    client.startLibraryDownload (mapId, type);
}

void StoppableClient::startLibraryInstall (uint64_t mapId)
{
    const CallStops scope (stop);
    client.startLibraryInstall (mapId);
}

void StoppableClient::updateLibraryDownloadPercentage (uint64_t mapId, uint64_t percentage)
{
    const CallStops scope (stop);
    client.updateLibraryDownloadPercentage (mapId, percentage);
}

GetNksMacRegFileNameResponse StoppableClient::getNksMacRegFileName (uint64_t mapId)
{
    const CallStops scope (stop);
    return client.getNksMacRegFileName (mapId);
}

RequestTovikLibraryResponse StoppableClient::requestTovikLibrary (uint64_t productId)
{
    const CallStops scope (stop);
    return client.requestTovikLibrary (productId);
}

HelloReply StoppableClient::hello()
{
    const CallStops scope (stop);
    return client.hello();
}

GetPrivResponse StoppableClient::getPrivileges()
{
    // An exception, such as the std::logic_error of GetPrivResponse, passes to the caller, and
    // unwinding still removes the scope's entry.
    const CallStops scope (stop);
    return client.getPrivileges();
}

GetLibrariesResponse StoppableClient::getLibraries()
{
    const CallStops scope (stop);
    return client.getLibraries();
}

} // namespace kwcore::Api
