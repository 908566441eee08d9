/*
 * Declares a pass-through layer between a caller and a shared target, with one override for each
 * forwarded operation. A call on the wrapper reaches a derived class's override first, if there is
 * one, and otherwise goes on to the target. Such an override can still get the real behaviour by
 * calling the ForwardingCore version or by using target directly. The target pointer is the only
 * state, so wrappers built on the same target see the same settings and libraries.
 */
#pragma once

#include <facade/KestrowInterface.h>

#include <memory>
#include <utility>

namespace kwtest
{
/** A KestrowInterface that forwards every operation to another one (a real KestrowCore in the tests), so that
    a test can replace single operations by overriding them in a class of its own and leave the rest real.

    Every operation runs on the thread that calls it, as the target's would. */
class ForwardingCore : public KestrowInterface
{
public:
    // The target must not be null, since the operations dereference it without a check. The
    // wrapper takes a share in its ownership, so the target lives at least as long as the wrapper
    // holds it.
    explicit ForwardingCore (std::shared_ptr<KestrowInterface> targetCore) : target (std::move (targetCore)) {}

    // Calls made through this reference skip the overrides of a derived class. It stays valid only
    // while some owner keeps the target alive, and it allows changes to the target even when the
    // wrapper is const.
    KestrowInterface& getTarget() const { return *target; }

    // The override keyword turns a changed signature in the interface into a compile error here. A
    // new operation needs a declaration here and a forwarding body: a pure virtual one left out
    // makes this class abstract, while one with a default body would silently run that body
    // instead of the target's.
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
    void optimiseLibraries (const std::vector<kwcore::OwnedLibrary>& libraries, OptimiseProgress progress, OptimiseCompletion completion) override;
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
    // Overriding just one of these overloads in a derived class hides the other from calls made
    // through that class's type. A using declaration brings it back; calls through the interface
    // are not affected.
    kwcore::Tasks::AssessInstallLocationResponse assessInstallLocation (const std::vector<std::uint64_t>& libraryIds, const VECore::Filesystem::Path& location) override;
    kwcore::Tasks::AssessInstallLocationResponse assessInstallLocation (const kwcore::OwnedLibrary& library, const VECore::Filesystem::Path& location) override;
    // No default arguments are given here, and overrides do not inherit them. A call through this
    // type must pass every argument, even where the interface might offer a default.
    void loginFromToken (SignInCallback callback, bool refreshAfterSignIn) override;
    void login (const juce::String& email, const juce::String& password, SignInCallback callback, bool refreshAfterSignIn) override;
    void logout() override;
    std::shared_ptr<kwcore::HdFolderBuilder> makeHdFolderBuilder (std::uint64_t mapId, const VECore::Filesystem::Path& source, const VECore::Filesystem::Path& destination, kwcore::HdFolderBuilder::CopyOrRename mode) override;
    std::shared_ptr<kwcore::PreparePayload> makePreparePayload (std::uint64_t libraryId, const juce::String& versionNumber, const VECore::Filesystem::Path& folder) override;
    std::shared_ptr<kwcore::SelfUpdate> makeSelfUpdate (const kwcore::AppUpdate& update) override;
    int pauseLibraryDownload (std::uint64_t libraryId) override;
    void refreshLibraries (std::function<void()> callback) override;
    void relocateLibrary (const kwcore::OwnedLibrary& library, const VECore::Filesystem::Path& location) override;
    void repairLibrary (const kwcore::OwnedLibrary& library, const VECore::Filesystem::Path& location, bool fullRepair) override;
    void resetLibrary (const kwcore::OwnedLibrary& library, bool entireLibrary) override;
    void resumeLibraryDownload (std::uint64_t libraryId) override;
    void setInstallLocation (const kwcore::OwnedLibrary& library, const VECore::Filesystem::Path& location, InstallLocationCallback callback) override;
    void setLibraryStatusUpdateCallback (std::uint64_t intervalMs, StatusCallback callback) override;
    void startLibraryDownload (const kwcore::OwnedLibrary& library, kwcore::DownloadType type) override;
    void runOnThreadPool (std::function<void()> function) override;
    std::string getStaticAssetBaseUrl() override;

protected:
    // Protected so that a derived class can call the real operation from inside its replacement,
    // for instance to change a result or to count calls before passing them on.
    std::shared_ptr<KestrowInterface> target;
};
} // namespace kwtest
