#pragma once

#include <kwcore/api/LoginCredentials.h>
#include <kwcore/api/ManifestFile.h>
#include <kwcore/tasks/DownloadType.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace kwcore
{
class AppData;
}

namespace kwcore::Api
{
/** One web-API request before it is sent: the JSON object of the "data" field (keys kept in ascending
    order, so its text is the same for the same content) and the request name. */
struct Request
{
    nlohmann::json data = nlohmann::json::object();
    std::string name;
};

/** The common envelope every request carries: the installation's identity, the program's versions and the
    stored credentials (empty before any sign-in). */
Request makeRequest (const AppData& appData, const LoginCredentials& credentials, const std::string& name);

// One builder per request name; each adds the request's own fields to the envelope.
Request makeAdminGetLibraryRequest (const AppData&, const LoginCredentials&, uint64_t libraryId);
Request makeAdminGetLibraryFilePartUrlRequest (const AppData&, const LoginCredentials&, uint64_t partId);
Request makeAdminStageManifestRequest (const AppData&, const LoginCredentials&, const std::vector<ManifestFile>& files,
                                       uint64_t libraryId, const juce::String& versionNumber, bool ignoreDeleted);
Request makeFinishLibraryInstallRequest (const AppData&, const LoginCredentials&, uint64_t mapId, const juce::String& installLocation);
Request makeGetLibraryRequest (const AppData&, const LoginCredentials&, uint64_t mapId);
Request makeGetLibraryFilePartUrlRequest (const AppData&, const LoginCredentials&, uint64_t mapId, uint64_t partId, int contentSource);
Request makeGetTandrelSettingsRequest (const AppData&, const LoginCredentials&, uint64_t mapId);
Request makeHelloRequest (const AppData&, const LoginCredentials&);
Request makeGetPrivilegesRequest (const AppData&, const LoginCredentials&);
Request makeLoginRequest (const AppData&, const LoginCredentials&);
Request makePauseLibraryDownloadRequest (const AppData&, const LoginCredentials&, uint64_t mapId);
Request makeGetLibrariesRequest (const AppData&, const LoginCredentials&);
Request makeResetLibraryRequest (const AppData&, const LoginCredentials&, uint64_t mapId, bool resetEntireLibrary);
Request makeResumeLibraryDownloadRequest (const AppData&, const LoginCredentials&, uint64_t mapId);
Request makeStartLibraryDownloadRequest (const AppData&, const LoginCredentials&, uint64_t mapId, DownloadType type);
Request makeStartLibraryInstallRequest (const AppData&, const LoginCredentials&, uint64_t mapId);
Request makeUpdateLibraryDownloadPercentageRequest (const AppData&, const LoginCredentials&, uint64_t mapId, uint64_t percentage);
Request makeGetNksMacRegFileNameRequest (const AppData&, const LoginCredentials&, uint64_t mapId);
Request makeRequestTovikLibraryRequest (const AppData&, const LoginCredentials&, uint64_t productId);

/** Timeouts of the catalogue, in milliseconds. */
namespace Timeouts
{
    constexpr uint64_t standard = 30000;
    constexpr uint64_t adminStageManifest = 3600000;
    constexpr uint64_t getTandrelSettings = 3000;
    constexpr uint64_t pauseLibraryDownload = 10000;
    constexpr uint64_t getLibraries = 60000;
    constexpr uint64_t resetLibrary = 300000;
    constexpr uint64_t requestTovikLibrary = 60000;
    /** The bound of the whole "pauseLibraryDownload" notice, repeat included: a stop or a pause sends it
        on the caller's thread and must not hold the caller longer. */
    constexpr uint64_t pauseNoticeBound = 5000;
} // namespace Timeouts
} // namespace kwcore::Api
