#pragma once

#include <facade/OwnedProduct.h>

#include <kwcore/app/Responses.h>
#include <kwcore/assessment/AssessInstallLocationResponse.h>
#include <kwcore/controller/SetInstallLocationResponse.h>
#include <kwcore/http/Endpoint.h>
#include <kwcore/library/OwnedLibrary.h>
#include <kwcore/optimiser/VestraneContainer.h>
#include <kwcore/staff/HdFolderBuilder.h>
#include <kwcore/tasks/AppUpdate.h>
#include <kwcore/tasks/DownloadType.h>
#include <kwcore/tasks/LibraryDownloaderStatus.h>

#include <VECore/Filesystem/Path.h>

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kwcore
{
class PreparePayload;
class SelfUpdate;
} // namespace kwcore

/** The one way from the user interface to the core: every page, dialogue, the menu, the product state, the
    staff tools, the command line and the test fixture call this interface and nothing of the core directly.
    `KestrowCore` is the production implementation; the test fixture's mock core is the other.

    Threads: operations are called on the message thread, except `librariesNeedOptimising` and `isAdmin`,
    which may also run inside jobs given to `runOnThreadPool`. Callbacks never come on the message thread in
    production (they come on the core's request pool, its status poller or the facade pool), while the mock
    core calls them before the operation returns: a callback that touches components posts to the message
    thread and checks there that its page still lives. Because no callback needs the message thread, a
    caller may block the message thread while it waits for one.

    Guards: operations that need a greeted or signed-in core throw std::logic_error before doing anything:
    "Say hello first", the required-update text, "Login first", "Logout first" (a login while signed in) or
    "Access denied" (a staff operation without the rights). "Ready" means greeted, no update required and
    signed in.

    Library ids are the records' 64-bit `library_version_id`. The declaration order below is the order of
    the virtual table; keep it.

    @see KestrowCore, OwnedProduct */
class KestrowInterface
{
public:
    using HelloCallback = std::function<void (kwcore::HelloResponse)>;
    using SignInCallback = std::function<void (kwcore::SimpleResponse)>;
    using InstallLocationCallback = std::function<void (kwcore::SetInstallLocationResponse)>;
    using StatusCallback = std::function<void (std::uint64_t, kwcore::LibraryDownloaderStatus)>;
    using OptimiseProgress = std::function<void (int index, int count)>;
    using OptimiseCompletion = std::function<void (kwcore::Tandrel::VestraneOptimiseResult)>;

    /** Optimisation result codes: 0 done, 1 no container found, 2 unreadable container, 3 corrupt container,
        4 could not save, and this one: the run was cut off (its pending jobs were discarded, or it could not
        start, for example after a sign-out). */
    static constexpr std::int32_t optimiseCancelled = 5;

    virtual ~KestrowInterface() = default;

    /** Replaces the web-API endpoint (only when started with a test port). */
    virtual void setApiServer (const kwcore::Http::Endpoint& endpoint) = 0;
    /** A copy of the record held for that id; std::out_of_range for an unknown id. No guard. */
    virtual kwcore::OwnedLibrary getLibrary (std::uint64_t libraryId) = 0;
    /** Ready guard. Copies of every record, in the core's order. */
    virtual std::vector<kwcore::OwnedLibrary> getLibraries() = 0;
    /** No guard. Discards the facade pool's pending jobs first (waits up to 1000 ms for running ones, which
        may block the caller that long), then the libraries grouped by display group: see KestrowCore. */
    virtual std::vector<OwnedProduct> getOwnedProducts() = 0;
    virtual juce::String getEmailAddress() = 0;
    /** "Vestrane" in the (desktop session user's) home folder; computed, never stored. */
    virtual juce::File getDefaultContentFolder() = 0;
    virtual std::optional<juce::File> getContentPath() = 0;
    virtual juce::File getSettingsFolder() = 0;
    /** Stores the default content folder and saves. */
    virtual void setContentPath (const juce::File& folder) = 0;
    /** The default folder of plug-in type 1 AAX, 2 AU, 3 VST2 or 4 VST3 on this machine, without the user's
        override; an empty file when there is none (always for AU); std::out_of_range for other types. */
    virtual juce::File getPluginInstallPath (int pluginType, bool is32Bit) = 0;
    /** Stores the user's folder for VST2 (3) or VST3 (4); other types store nothing. Saves in every case. */
    virtual void setPluginPathOverride (int pluginType, bool is32Bit, const juce::File& folder) = 0;
    /** The stored override; always absent for types other than 3 and 4. */
    virtual std::optional<juce::File> getPluginPathOverride (int pluginType, bool is32Bit) = 0;
    virtual bool is64BitSystem() = 0;
    virtual bool isRememberMeEnabled() = 0;
    virtual void setRememberMeEnabled (bool enabled) = 0;
    /** The stored window bounds; all zero when none are stored. */
    virtual juce::Rectangle<int> getWindowBounds() = 0;
    virtual void setWindowBounds (juce::Rectangle<int> bounds) = 0;
    virtual bool isAdminPanelShown() = 0;
    /** Stores and saves; a failure is logged, not thrown. */
    virtual void setAdminPanelShown (bool shown) = 0;
    virtual bool getSkipUpdates() = 0;
    virtual void setSkipUpdates (bool skip) = 0;
    /** Stores a staff value and saves; an empty key or a failed save is logged (never with the value), not
        thrown. */
    virtual void setAdminValue (const juce::String& key, const juce::String& value) = 0;
    /** The staff value, or "" when there is none. */
    virtual juce::String getAdminValue (const juce::String& key) = 0;
    virtual bool isGreeted() = 0;
    virtual bool haveLibrariesBeenReceived() = 0;
    /** "Say hello first" before a successful greeting. */
    virtual bool isUpdateRequired() = 0;
    /** Called from facade pool jobs. Ready guard per library (an empty list gives false and never throws);
        true when any library has sample containers that are not in the optimised layout. */
    virtual bool librariesNeedOptimising (const std::vector<kwcore::OwnedLibrary>& libraries) = 0;
    /** Returns at once; the run works on the facade pool. Progress comes before each container (index from 0,
        container count); the completion comes exactly once: code 0 when every container is done, the code
        and path of the first container that failed, 1 when no container was found, or optimiseCancelled. */
    virtual void optimiseLibraries (const std::vector<kwcore::OwnedLibrary>& libraries, OptimiseProgress progress,
                                    OptimiseCompletion completion) = 0;
    virtual bool isCloudFrontSelected() = 0;
    /** Ready guard: a refusal changes and saves nothing. Otherwise rebuilds every library's run and saves. */
    virtual void setCloudFrontSelected (bool selected) = 0;
    /** -1 never asked, 0 refused, 1 given. */
    virtual int getCrashReportConsent() = 0;
    /** Stores 1 or 0, saves, and passes the consent to the crash reporter at once. */
    virtual void setCrashReportConsent (bool given) = 0;
    virtual juce::String getCrashReportId() = 0;
    /** A new random version-4 UUID as the crash-report id, handed to the crash reporter; not saved until the
        next setter saves. */
    virtual void regenerateCrashReportId() = 0;
    /** No guard. The callback comes once, success or not. */
    virtual void hello (HelloCallback callback) = 0;
    /** "Say hello first" before the greeting. Ready at once when nobody is signed in or the answer is known;
        waiting on it never needs the message thread. */
    virtual std::future<bool> isAdmin() = 0;
    /** True when a non-blank login token is stored. No guard. */
    virtual bool hasLoginToken() = 0;
    /** "Say hello first" before the greeting. */
    virtual bool isLoggedIn() = 0;
    /** Ready guard. An unknown id gives status 2, "Invalid map ID in list.", and no exception. */
    virtual kwcore::Tasks::AssessInstallLocationResponse assessInstallLocation (const std::vector<std::uint64_t>& libraryIds,
                                                                                const VECore::Filesystem::Path& location) = 0;
    virtual kwcore::Tasks::AssessInstallLocationResponse assessInstallLocation (const kwcore::OwnedLibrary& library,
                                                                                const VECore::Filesystem::Path& location) = 0;
    /** Greeted, no update required, not signed in (a sign-in under way may be repeated). The callback comes
        once; with refreshAfterSignIn the libraries are refreshed before it. */
    virtual void loginFromToken (SignInCallback callback, bool refreshAfterSignIn) = 0;
    virtual void login (const juce::String& email, const juce::String& password, SignInCallback callback,
                        bool refreshAfterSignIn) = 0;
    /** Ready guard. Forgets the user's token and every library. */
    virtual void logout() = 0;
    /** Staff only: asks for the rights on the calling thread; "Access denied" without them. */
    virtual std::shared_ptr<kwcore::HdFolderBuilder> makeHdFolderBuilder (std::uint64_t mapId, const VECore::Filesystem::Path& source,
                                                                          const VECore::Filesystem::Path& destination,
                                                                          kwcore::HdFolderBuilder::CopyOrRename mode) = 0;
    virtual std::shared_ptr<kwcore::PreparePayload> makePreparePayload (std::uint64_t libraryId, const juce::String& versionNumber,
                                                                        const VECore::Filesystem::Path& folder) = 0;
    virtual std::shared_ptr<kwcore::SelfUpdate> makeSelfUpdate (const kwcore::AppUpdate& update) = 0;
    /** Ready guard; unknown ids are ignored. The result means nothing to callers. */
    virtual int pauseLibraryDownload (std::uint64_t libraryId) = 0;
    /** Ready guard. The callback comes once, after the refresh, also when it failed. */
    virtual void refreshLibraries (std::function<void()> callback) = 0;
    /** Ready guard; std::runtime_error "No controller found for that library." for an unknown library. */
    virtual void relocateLibrary (const kwcore::OwnedLibrary& library, const VECore::Filesystem::Path& location) = 0;
    virtual void repairLibrary (const kwcore::OwnedLibrary& library, const VECore::Filesystem::Path& location, bool fullRepair) = 0;
    virtual void resetLibrary (const kwcore::OwnedLibrary& library, bool entireLibrary) = 0;
    virtual void resumeLibraryDownload (std::uint64_t libraryId) = 0;
    /** Ready guard. Sets the location on the calling thread; the callback always follows later with the
        answer ("No controller found for that library." for an unknown library). */
    virtual void setInstallLocation (const kwcore::OwnedLibrary& library, const VECore::Filesystem::Path& location,
                                     InstallLocationCallback callback) = 0;
    /** The callback runs on the poller thread while the core holds its library lock: it may only copy and
        post, never call back into this interface. */
    virtual void setLibraryStatusUpdateCallback (std::uint64_t intervalMs, StatusCallback callback) = 0;
    /** Ready guard; std::logic_error when no install location was set; an unknown library is ignored. */
    virtual void startLibraryDownload (const kwcore::OwnedLibrary& library, kwcore::DownloadType type) = 0;
    /** Queues the function on the facade pool. Pending functions are discarded whenever products are rebuilt
        or a refresh begins, so a function must not rely on running and must check that what it works on still
        exists. */
    virtual void runOnThreadPool (std::function<void()> function) = 0;
    virtual std::string getStaticAssetBaseUrl() = 0;
};
