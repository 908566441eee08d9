#pragma once

#include <facade/KestrowInterface.h>

#include <kwcore/app/App.h>

#include <juce_core/juce_core.h>

#include <memory>
#include <string>

class OptimiseRun;
class PoolGate;

/** The production `KestrowInterface`: a facade over the core application `kwcore::App`.

    It forwards nearly every operation to the core or to its settings store, and adds its own two-thread job
    pool (for `runOnThreadPool`, the optimisation runs and their container jobs), a refresh mutex that the
    core's refresh hooks hold from the start to the end of every library refresh, the text forms of a few
    settings, the crash-report consent and id, the grouping of libraries into products and the optimisation
    run.

    Refreshes: the before-hook locks the refresh mutex and discards the pool's pending jobs (waiting up to
    1000 ms for running ones); the after-hook unlocks. So two refreshes never overlap between their hooks,
    and no facade job queued before a refresh starts after it began.

    Threads: one instance, made and destroyed on the message thread; operations as `KestrowInterface` says.
    Callbacks never come on the message thread, also when the message thread cut an optimisation run off.
    Destruction takes the hooks back first; a refresh that is still running in the core keeps what its hooks
    use alive and never reaches the destroyed pool. No optimisation completion is delivered once destruction
    has begun.

    @see KestrowInterface, OwnedProduct */
class KestrowCore final : public KestrowInterface
{
public:
    /** Starts the core (settings, log, web-API client, its pools) from the application's version text. */
    explicit KestrowCore (const std::string& versionText);
    ~KestrowCore() override;

    KestrowCore (const KestrowCore&) = delete;
    KestrowCore& operator= (const KestrowCore&) = delete;

    void setApiServer (const kwcore::Http::Endpoint& endpoint) override;
    kwcore::OwnedLibrary getLibrary (std::uint64_t libraryId) override;
    std::vector<kwcore::OwnedLibrary> getLibraries() override;
    std::vector<OwnedProduct> getOwnedProducts() override;
    juce::String getEmailAddress() override;
    juce::File getDefaultContentFolder() override;
    std::optional<juce::File> getContentPath() override;
    juce::File getSettingsFolder() override;
    void setContentPath (const juce::File& folder) override;
    juce::File getPluginInstallPath (int pluginType, bool is32Bit) override;
    void setPluginPathOverride (int pluginType, bool is32Bit, const juce::File& folder) override;
    std::optional<juce::File> getPluginPathOverride (int pluginType, bool is32Bit) override;
    bool is64BitSystem() override;
    bool isRememberMeEnabled() override;
    void setRememberMeEnabled (bool enabled) override;
    juce::Rectangle<int> getWindowBounds() override;
    void setWindowBounds (juce::Rectangle<int> bounds) override;
    bool isAdminPanelShown() override;
    void setAdminPanelShown (bool shown) override;
    bool getSkipUpdates() override;
    void setSkipUpdates (bool skip) override;
    void setAdminValue (const juce::String& key, const juce::String& value) override;
    juce::String getAdminValue (const juce::String& key) override;
    bool isGreeted() override;
    bool haveLibrariesBeenReceived() override;
    bool isUpdateRequired() override;
    bool librariesNeedOptimising (const std::vector<kwcore::OwnedLibrary>& libraries) override;
    void optimiseLibraries (const std::vector<kwcore::OwnedLibrary>& libraries, OptimiseProgress progress,
                            OptimiseCompletion completion) override;
    bool isCloudFrontSelected() override;
    void setCloudFrontSelected (bool selected) override;
    int getCrashReportConsent() override;
    void setCrashReportConsent (bool given) override;
    juce::String getCrashReportId() override;
    void regenerateCrashReportId() override;
    void hello (HelloCallback callback) override;
    std::future<bool> isAdmin() override;
    bool hasLoginToken() override;
    bool isLoggedIn() override;
    kwcore::Tasks::AssessInstallLocationResponse assessInstallLocation (const std::vector<std::uint64_t>& libraryIds,
                                                                        const VECore::Filesystem::Path& location) override;
    kwcore::Tasks::AssessInstallLocationResponse assessInstallLocation (const kwcore::OwnedLibrary& library,
                                                                        const VECore::Filesystem::Path& location) override;
    void loginFromToken (SignInCallback callback, bool refreshAfterSignIn) override;
    void login (const juce::String& email, const juce::String& password, SignInCallback callback, bool refreshAfterSignIn) override;
    void logout() override;
    std::shared_ptr<kwcore::HdFolderBuilder> makeHdFolderBuilder (std::uint64_t mapId, const VECore::Filesystem::Path& source,
                                                                  const VECore::Filesystem::Path& destination,
                                                                  kwcore::HdFolderBuilder::CopyOrRename mode) override;
    std::shared_ptr<kwcore::PreparePayload> makePreparePayload (std::uint64_t libraryId, const juce::String& versionNumber,
                                                                const VECore::Filesystem::Path& folder) override;
    std::shared_ptr<kwcore::SelfUpdate> makeSelfUpdate (const kwcore::AppUpdate& update) override;
    int pauseLibraryDownload (std::uint64_t libraryId) override;
    void refreshLibraries (std::function<void()> callback) override;
    void relocateLibrary (const kwcore::OwnedLibrary& library, const VECore::Filesystem::Path& location) override;
    void repairLibrary (const kwcore::OwnedLibrary& library, const VECore::Filesystem::Path& location, bool fullRepair) override;
    void resetLibrary (const kwcore::OwnedLibrary& library, bool entireLibrary) override;
    void resumeLibraryDownload (std::uint64_t libraryId) override;
    void setInstallLocation (const kwcore::OwnedLibrary& library, const VECore::Filesystem::Path& location,
                             InstallLocationCallback callback) override;
    void setLibraryStatusUpdateCallback (std::uint64_t intervalMs, StatusCallback callback) override;
    void startLibraryDownload (const kwcore::OwnedLibrary& library, kwcore::DownloadType type) override;
    void runOnThreadPool (std::function<void()> function) override;
    std::string getStaticAssetBaseUrl() override;

private:
    static void beforeRefreshHook (PoolGate& gate);
    static void afterRefreshHook (PoolGate& gate);
    /** The optimisation job: finds the containers and hands them to the core. */
    void startOptimising (const std::vector<kwcore::OwnedLibrary>& libraries, const std::shared_ptr<OptimiseRun>& run);
    kwcore::AppData& settings();
    /** Stores one staff value and saves; logs a failure without the value. */
    void storeAdminValue (const juce::String& key, const juce::String& value);

    std::unique_ptr<kwcore::App> core;
    juce::ThreadPool pool { 2 };
    /** The refresh mutex, with what the hooks and the optimisation runs reach of the pool; shared with them,
        so that a refresh still running in the core at destruction finds it alive. */
    std::shared_ptr<PoolGate> refreshGate;
};
