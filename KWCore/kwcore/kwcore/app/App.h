/*
 * Offers the core to the UI as one object whose calls follow an order: greet, sign in, then work
 * on libraries. Operations that change a library, and the switch of download source, throw
 * std::logic_error with a text for the user until the core is greeted, up to date and signed in.
 * Results come back as return values, a future or callbacks.
 */
#pragma once

#include <kwcore/app/AppImpl.h>

#include <memory>

namespace kwcore
{
/** The core as the UI facade sees it: a thin layer that owns the implementation and forwards every call. */
class App
{
public:
    // Start-up runs inside the constructor: the settings folder, migration, settings file, crash
    // reporting and log are dealt with before it returns.
    explicit App (const std::string& uiVersion);
    /** The same core with another diagnostic-log uploader in place of makeLogUploader's. */
    App (const std::string& uiVersion, const AppImpl::LogUploaderFactory& makeUploader);
    ~App();

    // Deleting the copies also leaves the class without moves, so the object that owns the core's
    // settings and pools stays where it was made.
    App (const App&) = delete;
    App& operator= (const App&) = delete;

    void hello (std::function<void (HelloResponse)> callback);
    void login (const juce::String& email, const juce::String& password, std::function<void (SimpleResponse)> callback,
                bool refreshAfterLogin);
    void loginFromToken (std::function<void (SimpleResponse)> callback, bool refreshAfterLogin);
    void logout();
    void refreshLibraries (std::function<void()> callback);

    bool isGreeted() const;
    bool isUpdateRequired() const;
    bool isLoggedIn() const;
    bool haveLibrariesBeenReceived() const;
    // Calling get() on the future straight away blocks the caller until the answer is there, which
    // matters on a UI thread.
    std::future<bool> isAdmin();

    bool hasLoginToken() const;
    juce::String getEmailAddress() const;
    // The reference is to the live settings store and must not be used after this object is gone.
    // Call saveSettings to write changes out.
    AppData& getAppData();
    void saveSettings();
    bool isCloudFrontSelected() const;
    void setCloudFrontSelected (bool selected);
    void setApiServer (const Http::Endpoint& endpoint);
    std::string getStaticAssetBaseUrl() const;

    OwnedLibrary getLibrary (uint64_t libraryVersionId);
    std::vector<OwnedLibrary> getLibraries();
    std::vector<OwnedLibrary> getNotInstalledLibraries();
    std::vector<OwnedLibrary> getInstalledLibraries();

    // An unknown library is reported through the callback, while a core that is not ready throws
    // here and the callback is not called.
    void setInstallLocation (const OwnedLibrary& library, const VECore::Filesystem::Path& location,
                             std::function<void (SetInstallLocationResponse)> callback);
    Tasks::AssessInstallLocationResponse assessInstallLocation (const OwnedLibrary& library, const VECore::Filesystem::Path& location);
    Tasks::AssessInstallLocationResponse assessInstallLocationForLibraries (const std::vector<uint64_t>& libraryVersionIds,
                                                                            const VECore::Filesystem::Path& location);
    void startLibraryDownload (const OwnedLibrary& library, DownloadType type);
    void pauseLibraryDownload (uint64_t libraryVersionId);
    void resumeLibraryDownload (uint64_t libraryVersionId);
    void repairLibrary (const OwnedLibrary& library, const VECore::Filesystem::Path& location, bool fullRepair);
    void resetLibrary (const OwnedLibrary& library, bool entireLibrary);
    void relocateLibrary (const OwnedLibrary& library, const VECore::Filesystem::Path& location);
    bool libraryNeedsOptimising (const OwnedLibrary& library, const SharedProperties& properties);
    // Each job calls progress with the zero-based index of its container and the total before
    // working on it: for 3 containers (0, 3), (1, 3) and (2, 3), unless a failure cancels the
    // later ones. With several threads in the pool the order is not fixed.
    void optimiseVestranes (const juce::Array<VECore::Filesystem::Path>& containers, juce::ThreadPool& pool,
                            std::function<void (int, int)> progress, std::function<void (Tandrel::VestraneOptimiseResult)> done);
    /** See AppImpl::setLibraryStatusUpdateCallback: the callback runs under the core's controller lock, so
        it must post the status to another thread and return, never call back into the core. */
    void setLibraryStatusUpdateCallback (uint64_t intervalMs, AppImpl::StatusCallback callback);

    std::shared_ptr<HdFolderBuilder> makeHdFolderBuilder (uint64_t mapId, const VECore::Filesystem::Path& source,
                                                          const VECore::Filesystem::Path& destination,
                                                          HdFolderBuilder::CopyOrRename mode);
    std::shared_ptr<PreparePayload> makePreparePayload (uint64_t libraryId, const juce::String& versionNumber,
                                                        const VECore::Filesystem::Path& folder, bool ignoreDeleted);
    std::shared_ptr<SelfUpdate> makeSelfUpdate (const AppUpdate& update);
    // Both hooks are replaced together, so pass the pair again when only one changes.
    void setRefreshHooks (std::function<void()> before, std::function<void()> after);

private:
    // Set by both constructors and not replaced afterwards, which is why the methods use it
    // without a null test.
    std::unique_ptr<AppImpl> impl;
};
} // namespace kwcore
