/*
 * Sets the contract between the program and the web API, so that callers depend on this type and
 * not on how Client carries out the exchange. The sign-in operations change what later ones send,
 * since Client puts the credentials stored by the latest sign-in into its requests; the other
 * operations leave them as they are.
 */
#pragma once

#include <kwcore/api/AdminGetLibraryResponse.h>
#include <kwcore/api/AdminStageManifestResponse.h>
#include <kwcore/api/GetLibraryFilePartUrlResponse.h>
#include <kwcore/api/GetLibraryResponse.h>
#include <kwcore/api/GetNksMacRegFileNameResponse.h>
#include <kwcore/api/GetPrivResponse.h>
#include <kwcore/api/GetTandrelSettingsResponse.h>
#include <kwcore/api/HelloReply.h>
#include <kwcore/api/LoginResponse.h>
#include <kwcore/api/ManifestFile.h>
#include <kwcore/api/RequestTovikLibraryResponse.h>
#include <kwcore/library/GetLibrariesResponse.h>
#include <kwcore/tasks/DownloadType.h>

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

namespace kwcore::Api
{
/** The web API: one blocking operation per request. Operations without a result send the request and
    drop the reply. Safe to call from several threads at once. */
class ClientInterface
{
public:
    // Virtual, so that deleting an implementation through a pointer to this type runs its own
    // destructor.
    virtual ~ClientInterface() = default;

    virtual AdminGetLibraryResponse adminGetLibrary (uint64_t libraryId) = 0;
    virtual AdminGetLibraryFilePartUrlResponse adminGetLibraryFilePartUrl (uint64_t partId) = 0;
    // Client allows an hour for each attempt, so this doesn't belong on a thread that has to stay
    // responsive.
    virtual AdminStageManifestResponse adminStageManifest (const std::vector<ManifestFile>& files, uint64_t libraryId,
                                                           const juce::String& versionNumber, bool ignoreDeleted) = 0;
    virtual void finishLibraryInstall (uint64_t mapId, const juce::String& installLocation) = 0;
    virtual GetLibraryResponse getLibrary (uint64_t mapId) = 0;
    virtual GetLibraryFilePartUrlResponse getLibraryFilePartUrl (uint64_t mapId, uint64_t partId, int contentSource) = 0;
    // Client gives up far sooner here than elsewhere, after 3000 ms for each attempt.
    virtual GetTandrelSettingsResponse getTandrelSettings (uint64_t mapId) = 0;
    virtual HelloReply hello() = 0;
    virtual GetPrivResponse getPrivileges() = 0;
    virtual LoginResponse login (const juce::String& emailAddress, const juce::String& password) = 0;
    // Client keeps one set of credentials, so this replaces those from login, and the reverse.
    virtual LoginResponse loginFromToken (const juce::String& loginToken) = 0;
    virtual void pauseLibraryDownload (uint64_t mapId) = 0;
    virtual GetLibrariesResponse getLibraries() = 0;
    // Answers with the same reply type as getLibraries, not with the one library that was reset.
    virtual GetLibrariesResponse resetLibrary (uint64_t mapId, bool resetEntireLibrary) = 0;
    virtual void resumeLibraryDownload (uint64_t mapId) = 0;
    virtual void startLibraryDownload (uint64_t mapId, DownloadType type) = 0;
    virtual void startLibraryInstall (uint64_t mapId) = 0;
    virtual void updateLibraryDownloadPercentage (uint64_t mapId, uint64_t percentage) = 0;
    virtual GetNksMacRegFileNameResponse getNksMacRegFileName (uint64_t mapId) = 0;
    virtual RequestTovikLibraryResponse requestTovikLibrary (uint64_t productId) = 0;
};
} // namespace kwcore::Api
