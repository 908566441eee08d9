#pragma once

#include <kwcore/api/Client.h>
#include <kwcore/api/StoppableClient.h>
#include <kwcore/app/Responses.h>
#include <kwcore/app/StartupStep.h>
#include <kwcore/assessment/AssessInstallLocationResponse.h>
#include <kwcore/controller/SetInstallLocationResponse.h>
#include <kwcore/folders/LocalSystemFolders.h>
#include <kwcore/http/Cancellation.h>
#include <kwcore/http/HttpMaker.h>
#include <kwcore/library/OwnedLibrary.h>
#include <kwcore/optimiser/VestraneContainer.h>
#include <kwcore/pools/StatusPoller.h>
#include <kwcore/properties/SharedProperties.h>
#include <kwcore/logupload/LogUploader.h>
#include <kwcore/selfupdate/SelfUpdateFactory.h>
#include <kwcore/settings/AppData.h>
#include <kwcore/settings/LocalFilesystem.h>
#include <kwcore/settings/SettingsFile.h>
#include <kwcore/staff/HdFolderBuilder.h>
#include <kwcore/staff/PreparePayload.h>
#include <kwcore/tasks/DownloadType.h>
#include <kwcore/tasks/LibraryDownloaderStatus.h>

#include <VECore/Filesystem/Path.h>
#include <VECore/Logging/TandrelToVELogger.h>

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace kwcore
{
class LibraryController;

/** The core behind the UI facade: the settings, the web API, one controller per owned library, the request
    and worker pools and the status poller. Requests run as jobs on the request pool and answer through
    callbacks on its threads; per-library operations run on the caller's thread. Guards raise
    std::logic_error with a text for the user and change nothing. Sign-out cuts short the web-API calls of
    the session's jobs and stops every library run; the destructor cuts short every call of the core. */
class AppImpl
{
public:
    using StatusCallback = std::function<void (uint64_t, LibraryDownloaderStatus)>;
    /** Makes the diagnostic-log uploader over the settings store; the core's own is makeLogUploader. */
    using LogUploaderFactory = std::function<std::unique_ptr<LogUploaderBase> (AppData&)>;

    explicit AppImpl (const std::string& uiVersion, const LogUploaderFactory& makeUploader = makeLogUploader);
    ~AppImpl();

    AppImpl (const AppImpl&) = delete;
    AppImpl& operator= (const AppImpl&) = delete;

    // Greeting, sign-in and refresh.
    void hello (std::function<void (HelloResponse)> callback);
    void login (const juce::String& email, const juce::String& password, std::function<void (SimpleResponse)> callback,
                bool refreshAfterLogin);
    void loginFromToken (std::function<void (SimpleResponse)> callback, bool refreshAfterLogin);
    void logout();
    void refreshLibraries (std::function<void()> callback);

    bool isGreeted() const { return greeted.load(); }
    bool isUpdateRequired() const;
    bool isLoggedIn() const;
    bool haveLibrariesBeenReceived() const { return librariesReceived.load(); }
    std::future<bool> isAdmin();

    // Library lists.
    OwnedLibrary getLibrary (uint64_t libraryVersionId);
    std::shared_ptr<LibraryController> getController (uint64_t libraryVersionId);
    std::vector<OwnedLibrary> getLibraries();
    std::vector<OwnedLibrary> getNotInstalledLibraries();
    std::vector<OwnedLibrary> getInstalledLibraries();

    // Settings.
    AppData& getAppData() { return settings; }
    void saveSettings();
    void setRefreshHooks (std::function<void()> before, std::function<void()> after);

    // Per-library operations.
    void setInstallLocation (OwnedLibrary library, const VECore::Filesystem::Path& location,
                             std::function<void (SetInstallLocationResponse)> callback);
    Tasks::AssessInstallLocationResponse assessInstallLocation (const OwnedLibrary& library, const VECore::Filesystem::Path& location);
    Tasks::AssessInstallLocationResponse assessInstallLocation (const std::vector<uint64_t>& libraryVersionIds,
                                                                const VECore::Filesystem::Path& location);
    void startLibraryDownload (OwnedLibrary library, DownloadType type);
    void pauseLibraryDownload (uint64_t libraryVersionId);
    void resumeLibraryDownload (uint64_t libraryVersionId);
    void relocateLibrary (OwnedLibrary library, const VECore::Filesystem::Path& location);
    void repairLibrary (OwnedLibrary library, const VECore::Filesystem::Path& location, bool fullRepair);
    void resetLibrary (OwnedLibrary library, bool entireLibrary);
    void recreateDownloaders();
    bool libraryNeedsOptimising (const OwnedLibrary& library, const SharedProperties& properties);
    void optimiseVestranes (const juce::Array<VECore::Filesystem::Path>& containers, juce::ThreadPool& pool,
                            std::function<void (int, int)> progress, std::function<void (Tandrel::VestraneOptimiseResult)> done);

    /** Stores the download source (2 CloudFront, 1 S3) and rebuilds every library's run; requires the
        ready state, checked before anything changes. The caller saves. */
    void setCloudFrontSelected (bool selected);

    // Status.
    /** Polls every library's status each interval on the poller's thread and hands it to the callback.
        The callback is called while the core holds its controller lock: it must not call back into the
        core (that waits for the lock for ever) nor wait for anything that does. It should copy the status,
        post it to another thread (the message thread) and return. */
    void setLibraryStatusUpdateCallback (uint64_t intervalMs, StatusCallback callback);
    void pollLibraryStatuses (const StatusCallback& callback);

    // Staff tools and services.
    std::shared_ptr<HdFolderBuilder> makeHdFolderBuilder (uint64_t mapId, const VECore::Filesystem::Path& source,
                                                          const VECore::Filesystem::Path& destination,
                                                          HdFolderBuilder::CopyOrRename mode);
    std::shared_ptr<PreparePayload> makePreparePayload (uint64_t libraryId, const juce::String& versionNumber,
                                                        const VECore::Filesystem::Path& folder, bool ignoreDeleted);
    std::shared_ptr<SelfUpdate> makeSelfUpdate (const AppUpdate& update);
    void setApiServer (const Http::Endpoint& endpoint);
    std::string getStaticAssetBaseUrl() const;

    // Guards.
    void requireGreeted() const;
    void requireNoUpdateRequired() const;
    void requireLoggedIn() const;
    void requireLoggedOut() const;
    void requireReady() const;
    void requireCanLogIn() const;
    void requireAdmin();

    /** Queues a content-category job for every library of the vendor's own instrument family. */
    void updateLibraryContentKeys();

private:
    struct OptimiseData;
    class OptimiseJob;

    SimpleResponse signIn (const std::function<Api::LoginResponse()>& request, bool refreshAfterLogin);
    SimpleResponse onLoginResponse (const Api::LoginResponse& reply, bool refreshAfterLogin);
    bool doRefreshLibraries (uint64_t session);
    bool updateControllers (const std::vector<OwnedLibrary>& records, uint64_t session);
    void updateContentKeys (const std::shared_ptr<LibraryController>& controller);
    std::shared_ptr<LibraryController> findController (uint64_t libraryVersionId);
    std::shared_ptr<LibraryController> requireController (uint64_t libraryVersionId);
    std::vector<std::shared_ptr<LibraryController>> allControllers();
    std::vector<OwnedLibrary> sortedLibraries (bool installed);

    std::function<void()> beforeRefresh;
    std::function<void()> afterRefresh;
    Tandrel::LocalSystemFolders systemFolders;
    AppData settings;
    StartupStep settingsFolderCreated;
    StartupStep settingsMigrated;
    LocalFilesystem localFilesystem;
    SettingsFile settingsFile;
    StartupStep crashReportingConfigured;
    StartupStep logStarted;
    std::unique_ptr<VECore::TandrelToVELogger> logForwarder;
    std::unique_ptr<LogUploaderBase> logUploader;
    std::unique_ptr<SelfUpdateFactory> selfUpdateFactory;
    HttpMaker transport;
    Api::Client api;
    /** Cancelled by sign-out: ends the web-API calls of the session's jobs (refresh, content keys). */
    Http::Cancellation sessionStop;
    Api::StoppableClient sessionApi;
    std::atomic<int32_t> loginState { 0 };
    std::atomic<bool> greeted { false };
    std::atomic<bool> updateRequired { false };
    std::atomic<bool> librariesReceived { false };
    std::atomic<bool> adminCached { false };
    std::atomic<bool> privilegesKnown { false };
    std::atomic<uint64_t> personId { 0 };
    /** Advanced by every sign-out (under controllerLock): a refresh of an earlier session adds no controllers. */
    std::atomic<uint64_t> sessionGeneration { 0 };
    std::mutex hooksLock;
    std::mutex controllerLock;
    std::unordered_map<uint64_t, std::shared_ptr<LibraryController>> controllers;
    StatusPoller statusPoller;
    juce::ThreadPool workerPool { 2 };
    juce::ThreadPool requestPool { 2 };
};
} // namespace kwcore
