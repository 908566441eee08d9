/*
 * Passes each call straight to the target and hands back its result, keeping no settings,
 * libraries or sign-in state here. Arguments are neither checked nor changed, and an exception
 * from the target reaches the caller as it is. The calls are dispatched on the target and not on
 * this object, so an override in a derived class affects callers of the wrapper but not the calls
 * the target makes on itself. A test that replaces one operation must therefore also replace the
 * related ones it wants to agree with it.
 */
#include <ForwardingCore.h>

namespace kwtest
{
void ForwardingCore::setApiServer (const kwcore::Http::Endpoint& endpoint) { target->setApiServer (endpoint); }
kwcore::OwnedLibrary ForwardingCore::getLibrary (std::uint64_t libraryId) { return target->getLibrary (libraryId); }
std::vector<kwcore::OwnedLibrary> ForwardingCore::getLibraries() { return target->getLibraries(); }
// The return type stands before the ForwardingCore:: qualifier, so OwnedProduct is looked up
// outside the class. Parameter types such as HelloCallback come after the qualifier and can also
// be found as members of the class or its base.
std::vector<OwnedProduct> ForwardingCore::getOwnedProducts() { return target->getOwnedProducts(); }
juce::String ForwardingCore::getEmailAddress() { return target->getEmailAddress(); }
juce::File ForwardingCore::getDefaultContentFolder() { return target->getDefaultContentFolder(); }
// An empty optional passes through as empty; no default folder is put in its place here.
std::optional<juce::File> ForwardingCore::getContentPath() { return target->getContentPath(); }
juce::File ForwardingCore::getSettingsFolder() { return target->getSettingsFolder(); }
void ForwardingCore::setContentPath (const juce::File& folder) { target->setContentPath (folder); }
// The path is asked of the target and not worked out from getPluginPathOverride() below. A derived
// class that overrides only one of the two leaves the other answering from the target.
juce::File ForwardingCore::getPluginInstallPath (int pluginType, bool is32Bit) { return target->getPluginInstallPath (pluginType, is32Bit); }
void ForwardingCore::setPluginPathOverride (int pluginType, bool is32Bit, const juce::File& folder) { target->setPluginPathOverride (pluginType, is32Bit, folder); }
std::optional<juce::File> ForwardingCore::getPluginPathOverride (int pluginType, bool is32Bit) { return target->getPluginPathOverride (pluginType, is32Bit); }
bool ForwardingCore::is64BitSystem() { return target->is64BitSystem(); }
bool ForwardingCore::isRememberMeEnabled() { return target->isRememberMeEnabled(); }
void ForwardingCore::setRememberMeEnabled (bool enabled) { target->setRememberMeEnabled (enabled); }
juce::Rectangle<int> ForwardingCore::getWindowBounds() { return target->getWindowBounds(); }
void ForwardingCore::setWindowBounds (juce::Rectangle<int> bounds) { target->setWindowBounds (bounds); }
bool ForwardingCore::isAdminPanelShown() { return target->isAdminPanelShown(); }
void ForwardingCore::setAdminPanelShown (bool shown) { target->setAdminPanelShown (shown); }
bool ForwardingCore::getSkipUpdates() { return target->getSkipUpdates(); }
void ForwardingCore::setSkipUpdates (bool skip) { target->setSkipUpdates (skip); }
void ForwardingCore::setAdminValue (const juce::String& key, const juce::String& value) { target->setAdminValue (key, value); }
juce::String ForwardingCore::getAdminValue (const juce::String& key) { return target->getAdminValue (key); }
bool ForwardingCore::isGreeted() { return target->isGreeted(); }
bool ForwardingCore::haveLibrariesBeenReceived() { return target->haveLibrariesBeenReceived(); }
bool ForwardingCore::isUpdateRequired() { return target->isUpdateRequired(); }
bool ForwardingCore::librariesNeedOptimising (const std::vector<kwcore::OwnedLibrary>& libraries) { return target->librariesNeedOptimising (libraries); }
// Both callbacks arrive by value and are moved on, so they must not be used here after the call.
// An override that wants to keep or wrap one has to do so before forwarding it. The library list
// is passed by reference without a copy.
void ForwardingCore::optimiseLibraries (const std::vector<kwcore::OwnedLibrary>& libraries, OptimiseProgress progress, OptimiseCompletion completion) { target->optimiseLibraries (libraries, std::move (progress), std::move (completion)); }
bool ForwardingCore::isCloudFrontSelected() { return target->isCloudFrontSelected(); }
void ForwardingCore::setCloudFrontSelected (bool selected) { target->setCloudFrontSelected (selected); }
// Consent is read as an int but written as a bool. The relation between the two belongs to the
// target; nothing is converted here.
int ForwardingCore::getCrashReportConsent() { return target->getCrashReportConsent(); }
void ForwardingCore::setCrashReportConsent (bool given) { target->setCrashReportConsent (given); }
juce::String ForwardingCore::getCrashReportId() { return target->getCrashReportId(); }
void ForwardingCore::regenerateCrashReportId() { target->regenerateCrashReportId(); }
void ForwardingCore::hello (HelloCallback callback) { target->hello (std::move (callback)); }
// The target's future goes to the caller without being waited on, so this call adds no blocking of
// its own.
std::future<bool> ForwardingCore::isAdmin() { return target->isAdmin(); }
bool ForwardingCore::hasLoginToken() { return target->hasLoginToken(); }
bool ForwardingCore::isLoggedIn() { return target->isLoggedIn(); }
// The two overloads are forwarded separately, one by library ids and one by a library record.
// Replacing one in a derived class does not redirect the other.
kwcore::Tasks::AssessInstallLocationResponse ForwardingCore::assessInstallLocation (const std::vector<std::uint64_t>& libraryIds, const VECore::Filesystem::Path& location) { return target->assessInstallLocation (libraryIds, location); }
kwcore::Tasks::AssessInstallLocationResponse ForwardingCore::assessInstallLocation (const kwcore::OwnedLibrary& library, const VECore::Filesystem::Path& location) { return target->assessInstallLocation (library, location); }
void ForwardingCore::loginFromToken (SignInCallback callback, bool refreshAfterSignIn) { target->loginFromToken (std::move (callback), refreshAfterSignIn); }
void ForwardingCore::login (const juce::String& email, const juce::String& password, SignInCallback callback, bool refreshAfterSignIn) { target->login (email, password, std::move (callback), refreshAfterSignIn); }
void ForwardingCore::logout() { target->logout(); }
// The objects from the three make functions are the target's own and are not wrapped. Whatever
// they do later does not pass through this class, so a test that wants to replace their work must
// override the function that makes them.
std::shared_ptr<kwcore::HdFolderBuilder> ForwardingCore::makeHdFolderBuilder (std::uint64_t mapId, const VECore::Filesystem::Path& source, const VECore::Filesystem::Path& destination, kwcore::HdFolderBuilder::CopyOrRename mode) { return target->makeHdFolderBuilder (mapId, source, destination, mode); }
std::shared_ptr<kwcore::PreparePayload> ForwardingCore::makePreparePayload (std::uint64_t libraryId, const juce::String& versionNumber, const VECore::Filesystem::Path& folder) { return target->makePreparePayload (libraryId, versionNumber, folder); }
std::shared_ptr<kwcore::SelfUpdate> ForwardingCore::makeSelfUpdate (const kwcore::AppUpdate& update) { return target->makeSelfUpdate (update); }
int ForwardingCore::pauseLibraryDownload (std::uint64_t libraryId) { return target->pauseLibraryDownload (libraryId); }
void ForwardingCore::refreshLibraries (std::function<void()> callback) { target->refreshLibraries (std::move (callback)); }
void ForwardingCore::relocateLibrary (const kwcore::OwnedLibrary& library, const VECore::Filesystem::Path& location) { target->relocateLibrary (library, location); }
void ForwardingCore::repairLibrary (const kwcore::OwnedLibrary& library, const VECore::Filesystem::Path& location, bool fullRepair) { target->repairLibrary (library, location, fullRepair); }
void ForwardingCore::resetLibrary (const kwcore::OwnedLibrary& library, bool entireLibrary) { target->resetLibrary (library, entireLibrary); }
void ForwardingCore::resumeLibraryDownload (std::uint64_t libraryId) { target->resumeLibraryDownload (libraryId); }
void ForwardingCore::setInstallLocation (const kwcore::OwnedLibrary& library, const VECore::Filesystem::Path& location, InstallLocationCallback callback) { target->setInstallLocation (library, location, std::move (callback)); }
// Destroying the wrapper does not withdraw the callback: it only gives up one share of the target,
// which may live on with another owner. Whatever the callback captures must allow for that.
void ForwardingCore::setLibraryStatusUpdateCallback (std::uint64_t intervalMs, StatusCallback callback) { target->setLibraryStatusUpdateCallback (intervalMs, std::move (callback)); }
void ForwardingCore::startLibraryDownload (const kwcore::OwnedLibrary& library, kwcore::DownloadType type) { target->startLibraryDownload (library, type); }
// The function is only handed over; where and when it runs is up to the target.
void ForwardingCore::runOnThreadPool (std::function<void()> function) { target->runOnThreadPool (std::move (function)); }
std::string ForwardingCore::getStaticAssetBaseUrl() { return target->getStaticAssetBaseUrl(); }
} // namespace kwtest
