/*
 * Passes the UI's calls to the core implementation it owns, with no locks, checks or error
 * handling of its own. Exceptions from the guards in AppImpl therefore reach the caller unchanged.
 * Callbacks are moved along rather than copied. A few getters read the settings store directly
 * instead of going through a guard, so they answer even before the greeting.
 */
#include <kwcore/app/App.h>

namespace kwcore
{
App::App (const std::string& uiVersion) : impl (std::make_unique<AppImpl> (uiVersion)) {}
// A factory that returns null makes the AppImpl constructor throw std::logic_error, so no App
// comes into being.
App::App (const std::string& uiVersion, const AppImpl::LogUploaderFactory& makeUploader)
    : impl (std::make_unique<AppImpl> (uiVersion, makeUploader))
{
}
// Releasing impl runs the shutdown of AppImpl on this thread, which waits for the jobs of its
// pools, so this can block.
App::~App() = default;

void App::hello (std::function<void (HelloResponse)> callback) { impl->hello (std::move (callback)); }

void App::login (const juce::String& email, const juce::String& password, std::function<void (SimpleResponse)> callback,
                 bool refreshAfterLogin)
{
    impl->login (email, password, std::move (callback), refreshAfterLogin);
}

void App::loginFromToken (std::function<void (SimpleResponse)> callback, bool refreshAfterLogin)
{
    impl->loginFromToken (std::move (callback), refreshAfterLogin);
}

void App::logout() { impl->logout(); }
void App::refreshLibraries (std::function<void()> callback) { impl->refreshLibraries (std::move (callback)); }
// A plain atomic read that can be polled at any time, unlike isUpdateRequired and isLoggedIn,
// which throw std::logic_error until the core is greeted.
bool App::isGreeted() const { return impl->isGreeted(); }
bool App::isUpdateRequired() const { return impl->isUpdateRequired(); }
bool App::isLoggedIn() const { return impl->isLoggedIn(); }
bool App::haveLibrariesBeenReceived() const { return impl->haveLibrariesBeenReceived(); }
std::future<bool> App::isAdmin() { return impl->isAdmin(); }

// Tells whether a token is stored, not whether the session is signed in: with a token in the
// settings and loginState at 0, this is true while isLoggedIn is false after the greeting.
bool App::hasLoginToken() const { return impl->getAppData().loginToken.get().isNotEmpty(); }
juce::String App::getEmailAddress() const { return impl->getAppData().emailAddress.get(); }
AppData& App::getAppData() { return impl->getAppData(); }
void App::saveSettings() { impl->saveSettings(); }
bool App::isCloudFrontSelected() const { return impl->getAppData().cdn.get() == 2; }
void App::setCloudFrontSelected (bool selected) { impl->setCloudFrontSelected (selected); }
void App::setApiServer (const Http::Endpoint& endpoint) { impl->setApiServer (endpoint); }
std::string App::getStaticAssetBaseUrl() const { return impl->getStaticAssetBaseUrl(); }

OwnedLibrary App::getLibrary (uint64_t libraryVersionId) { return impl->getLibrary (libraryVersionId); }
std::vector<OwnedLibrary> App::getLibraries() { return impl->getLibraries(); }
std::vector<OwnedLibrary> App::getNotInstalledLibraries() { return impl->getNotInstalledLibraries(); }
std::vector<OwnedLibrary> App::getInstalledLibraries() { return impl->getInstalledLibraries(); }

// The record serves only for its library_version_id. The controller found under that id does its
// work on this thread before the callback is queued.
void App::setInstallLocation (const OwnedLibrary& library, const VECore::Filesystem::Path& location,
                              std::function<void (SetInstallLocationResponse)> callback)
{
    impl->setInstallLocation (library, location, std::move (callback));
}

Tasks::AssessInstallLocationResponse App::assessInstallLocation (const OwnedLibrary& library, const VECore::Filesystem::Path& location)
{
    return impl->assessInstallLocation (library, location);
}

// Goes to the overload that takes a list of ids. In the ready state an empty list yields the
// invalid-library answer, not an exception.
Tasks::AssessInstallLocationResponse App::assessInstallLocationForLibraries (const std::vector<uint64_t>& libraryVersionIds,
                                                                             const VECore::Filesystem::Path& location)
{
    return impl->assessInstallLocation (libraryVersionIds, location);
}

// An id without a controller makes start, pause and resume do nothing, whereas repair, reset and
// relocate throw std::runtime_error for it.
void App::startLibraryDownload (const OwnedLibrary& library, DownloadType type) { impl->startLibraryDownload (library, type); }
void App::pauseLibraryDownload (uint64_t libraryVersionId) { impl->pauseLibraryDownload (libraryVersionId); }
void App::resumeLibraryDownload (uint64_t libraryVersionId) { impl->resumeLibraryDownload (libraryVersionId); }

void App::repairLibrary (const OwnedLibrary& library, const VECore::Filesystem::Path& location, bool fullRepair)
{
    impl->repairLibrary (library, location, fullRepair);
}

void App::resetLibrary (const OwnedLibrary& library, bool entireLibrary) { impl->resetLibrary (library, entireLibrary); }

void App::relocateLibrary (const OwnedLibrary& library, const VECore::Filesystem::Path& location)
{
    impl->relocateLibrary (library, location);
}

bool App::libraryNeedsOptimising (const OwnedLibrary& library, const SharedProperties& properties)
{
    return impl->libraryNeedsOptimising (library, properties);
}

// With no containers, done is called on the calling thread before this returns, with code 1.
// Otherwise one job per container is queued and the run keeps the address of pool, so pool must
// outlive the run.
void App::optimiseVestranes (const juce::Array<VECore::Filesystem::Path>& containers, juce::ThreadPool& pool,
                             std::function<void (int, int)> progress, std::function<void (Tandrel::VestraneOptimiseResult)> done)
{
    impl->optimiseVestranes (containers, pool, std::move (progress), std::move (done));
}

void App::setLibraryStatusUpdateCallback (uint64_t intervalMs, AppImpl::StatusCallback callback)
{
    impl->setLibraryStatusUpdateCallback (intervalMs, std::move (callback));
}

// Asks the server for the user's privileges before the builder is made, so the call blocks for a
// web request.
std::shared_ptr<HdFolderBuilder> App::makeHdFolderBuilder (uint64_t mapId, const VECore::Filesystem::Path& source,
                                                           const VECore::Filesystem::Path& destination,
                                                           HdFolderBuilder::CopyOrRename mode)
{
    return impl->makeHdFolderBuilder (mapId, source, destination, mode);
}

std::shared_ptr<PreparePayload> App::makePreparePayload (uint64_t libraryId, const juce::String& versionNumber,
                                                         const VECore::Filesystem::Path& folder, bool ignoreDeleted)
{
    return impl->makePreparePayload (libraryId, versionNumber, folder, ignoreDeleted);
}

// Needs neither greeting nor sign-in, so it still works when a required update makes the ready
// state unreachable.
std::shared_ptr<SelfUpdate> App::makeSelfUpdate (const AppUpdate& update) { return impl->makeSelfUpdate (update); }

void App::setRefreshHooks (std::function<void()> before, std::function<void()> after)
{
    impl->setRefreshHooks (std::move (before), std::move (after));
}
} // namespace kwcore
