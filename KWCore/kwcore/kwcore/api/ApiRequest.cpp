/*
 * Builds the requests of the web API as plain values. Each maker calls makeRequest for the name
 * and the common fields, and adds the fields of its own call to the JSON data. Calls about one
 * library download pass through withMapId as well. Arguments are written as given, without any
 * range or emptiness check, so the caller is responsible for them.
 */
#include <kwcore/api/ApiRequest.h>

#include <kwcore/settings/AppData.h>

namespace kwcore::Api
{
namespace
{
// The JSON library expects UTF-8 strings and doesn't know juce::String, so text of that type is
// converted here before it is stored.
std::string utf8 (const juce::String& text) { return text.toStdString(); }

// Takes the request by value and returns it, so a maker can wrap makeRequest directly and still
// add fields to the result.
Request withMapId (Request request, uint64_t mapId)
{
    request.data["download_library_map_id"] = mapId;
    return request;
}
} // namespace

// The base of every request here. All three credentials are written each time, and one that is
// empty goes out as an empty string, not as a missing key.
Request makeRequest (const AppData& appData, const LoginCredentials& credentials, const std::string& name)
{
    Request request;
    request.name = name;
    auto& data = request.data;
    // Converted once because the same number is sent under two keys, "version" and
    // "app_api_version"; the two must stay equal.
    const auto apiVersion = static_cast<uint32_t> (appData.apiVersion);
    data["instance_guid"] = appData.instanceGuid.get();
    data["os"] = appData.operatingSystem;
    data["version"] = apiVersion;
    data["app_api_version"] = apiVersion;
    data["app_core_version"] = appData.coreVersion;
    data["app_ui_version"] = appData.uiVersion;
    data["email_address"] = utf8 (credentials.emailAddress);
    data["password"] = utf8 (credentials.password);
    data["login_token"] = utf8 (credentials.loginToken);
    return request;
}

Request makeAdminGetLibraryRequest (const AppData& a, const LoginCredentials& c, uint64_t libraryId)
{
    auto request = makeRequest (a, c, "adminGetLibrary");
    request.data["library_id"] = libraryId;
    return request;
}

Request makeAdminGetLibraryFilePartUrlRequest (const AppData& a, const LoginCredentials& c, uint64_t partId)
{
    auto request = makeRequest (a, c, "adminGetLibraryFilePartUrl");
    request.data["part_id"] = partId;
    return request;
}

Request makeAdminStageManifestRequest (const AppData& a, const LoginCredentials& c, const std::vector<ManifestFile>& files,
                                       uint64_t libraryId, const juce::String& versionNumber, bool ignoreDeleted)
{
    auto request = makeRequest (a, c, "adminStageManifest");
    // Created explicitly as an array so that an empty file list is sent as [] and not as null.
    auto list = nlohmann::json::array();
    // Five name and value pairs in braces become one JSON object, so each file adds a single
    // element. The order of files is kept, and duplicates are not merged.
    for (const auto& file : files)
        list.push_back ({ { "path", utf8 (file.path) },
                          { "checksum", file.checksum },
                          { "size_compressed", file.sizeCompressed },
                          { "size_uncompressed", file.sizeUncompressed },
                          { "is_compressed", file.isCompressed } });
    // The list is moved to avoid copying a long manifest; don't use it after this line.
    request.data["files"] = std::move (list);
    request.data["library_id"] = libraryId;
    request.data["version_number"] = utf8 (versionNumber);
    // Stays a JSON boolean, unlike the 0 and 1 flags of some other requests.
    request.data["ignore_deleted"] = ignoreDeleted;
    return request;
}

Request makeFinishLibraryInstallRequest (const AppData& a, const LoginCredentials& c, uint64_t mapId, const juce::String& installLocation)
{
    auto request = withMapId (makeRequest (a, c, "finishLibraryInstall"), mapId);
    request.data["install_location"] = utf8 (installLocation);
    return request;
}

Request makeGetLibraryRequest (const AppData& a, const LoginCredentials& c, uint64_t mapId)
{
    return withMapId (makeRequest (a, c, "getLibrary"), mapId);
}

// Needs the map id besides the part id, whereas the admin variant sends the part id alone.
Request makeGetLibraryFilePartUrlRequest (const AppData& a, const LoginCredentials& c, uint64_t mapId, uint64_t partId, int contentSource)
{
    auto request = withMapId (makeRequest (a, c, "getLibraryFilePartUrl"), mapId);
    request.data["part_id"] = partId;
    request.data["content_source"] = contentSource;
    return request;
}

Request makeGetTandrelSettingsRequest (const AppData& a, const LoginCredentials& c, uint64_t mapId)
{
    return withMapId (makeRequest (a, c, "getTandrelSettings"), mapId);
}

Request makeHelloRequest (const AppData& a, const LoginCredentials& c)
{
    auto request = makeRequest (a, c, "hello");
    // The setting is optional; when it has no value, false is sent.
    request.data["skip_updates"] = a.skipUpdates.get().value_or (false);
    return request;
}

Request makeGetPrivilegesRequest (const AppData& a, const LoginCredentials& c) { return makeRequest (a, c, "getPrivileges"); }

Request makeLoginRequest (const AppData& a, const LoginCredentials& c) { return makeRequest (a, c, "login"); }

Request makePauseLibraryDownloadRequest (const AppData& a, const LoginCredentials& c, uint64_t mapId)
{
    return withMapId (makeRequest (a, c, "pauseLibraryDownload"), mapId);
}

Request makeGetLibrariesRequest (const AppData& a, const LoginCredentials& c)
{
    auto request = makeRequest (a, c, "getLibraries");
    // These flags are sent as the numbers 0 and 1, not as JSON booleans.
    request.data["include_files"] = 0;
    request.data["include_all_tovik"] = 1;
    return request;
}

Request makeResetLibraryRequest (const AppData& a, const LoginCredentials& c, uint64_t mapId, bool resetEntireLibrary)
{
    auto request = withMapId (makeRequest (a, c, "resetLibrary"), mapId);
    request.data["include_files"] = 0;
    // Assigning the bool directly would store true or false; the conditional keeps this flag a
    // number like the one above.
    request.data["reset_entire_library"] = resetEntireLibrary ? 1 : 0;
    return request;
}

Request makeResumeLibraryDownloadRequest (const AppData& a, const LoginCredentials& c, uint64_t mapId)
{
    return withMapId (makeRequest (a, c, "resumeLibraryDownload"), mapId);
}

Request makeStartLibraryDownloadRequest (const AppData& a, const LoginCredentials& c, uint64_t mapId, DownloadType type)
{
    auto request = withMapId (makeRequest (a, c, "startLibraryDownload"), mapId);
    // Only downloadTypeFull gives 1; any other type, including one added later, gives 0.
    request.data["is_full_download"] = type == downloadTypeFull ? 1 : 0;
    return request;
}

Request makeStartLibraryInstallRequest (const AppData& a, const LoginCredentials& c, uint64_t mapId)
{
    return withMapId (makeRequest (a, c, "startLibraryInstall"), mapId);
}

Request makeUpdateLibraryDownloadPercentageRequest (const AppData& a, const LoginCredentials& c, uint64_t mapId, uint64_t percentage)
{
    auto request = withMapId (makeRequest (a, c, "updateLibraryDownloadPercentage"), mapId);
    // Sent unchanged as a whole number, so 42 goes out as 42; a fraction must be rounded by the
    // caller.
    request.data["percentage"] = percentage;
    return request;
}

Request makeGetNksMacRegFileNameRequest (const AppData& a, const LoginCredentials& c, uint64_t mapId)
{
    return withMapId (makeRequest (a, c, "getNksMacRegFileName"), mapId);
}

// Identifies the library by product id, so no map id is added.
Request makeRequestTovikLibraryRequest (const AppData& a, const LoginCredentials& c, uint64_t productId)
{
    auto request = makeRequest (a, c, "requestTovikLibrary");
    request.data["product_id"] = productId;
    return request;
}
} // namespace kwcore::Api
