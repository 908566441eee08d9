/*
 * Brings the core up and down, holds the guards that other methods call first, and provides
 * settings and staff services. Start-up is carried by the order of the members, some of which
 * exist to run a step between two others. The guards read atomic flags and loginState and throw
 * before the calling method has changed anything. Shutdown cuts web-API calls short, empties the
 * pools and detaches the logger, then leaves the rest to the members' destructors.
 */
#include <kwcore/app/AppImpl.h>

#include <kwcore/api/Endpoints.h>
#include <kwcore/controller/LibraryController.h>
#include <kwcore/http/Http.h>
#include <kwcore/migration/SettingsMigration.h>
#include <kwcore/settings/ConnectionSettingsOf.h>
#include <kwcore/settings/CrashReporting.h>
#include <kwcore/settings/StartupInfo.h>

#include <spdlog/spdlog.h>

#include <stdexcept>

namespace kwcore
{
// Members are initialised in the order of their declaration in the class, whatever the order
// written here, so moving a member in the header moves its start-up step. The api member must come
// after settings and transport, whose addresses it is given.
AppImpl::AppImpl (const std::string& uiVersion, const LogUploaderFactory& makeUploader)
    : settings (juce::String (uiVersion), systemFolders),
      settingsFolderCreated ([this] { createSettingsFolder (settings.getSettingsFolder()); }),
      settingsMigrated ([] { migrateSettingsIfRunningAsOtherUser(); }),
      settingsFile (settings, localFilesystem, settings.getSettingsFilePath()),
      crashReportingConfigured ([this] { configureCrashReporting (settings); }),
      logStarted ([this] { logStartupInfo (settings, settings.getLogFilePath()); }),
      transport ([] { return std::make_unique<Http::Http>(); }),
      api (&settings, &transport, Api::makeApiEndpoint (settings.useStagingServer(), connectionSettingsOf (settings))),
      sessionApi (api, sessionStop)
{
    transport.connectionSettings = connectionSettingsOf (settings);
    logForwarder = std::make_unique<VECore::TandrelToVELogger>();
    logUploader = makeUploader (settings);
    // This check and the factory call below come before setCurrentLogger: if either throws, the
    // destructor's body does not run, and JUCE's global logger would be left pointing at a
    // destroyed logForwarder.
    if (logUploader == nullptr)
        throw std::logic_error ("The diagnostic-log uploader could not be made");
    selfUpdateFactory = makeSelfUpdateFactory();
    juce::Logger::setCurrentLogger (logForwarder.get());
    spdlog::info ("Core application started");
}

AppImpl::~AppImpl()
{
    api.stopAll(); // every call under way ends at once: the jobs and the runs below end without waiting for replies
    // Interrupts running jobs, drops queued ones and waits up to 1000 ms for this pool. The same
    // follows for requestPool, so the two timeouts add up to 2000 ms.
    workerPool.removeAllJobs (true, 1000);
    requestPool.removeAllJobs (true, 1000);
    spdlog::info ("Core application stopping");
    // JUCE does not own the current logger, so ours is taken out before it is destroyed. A logger
    // installed by other code since then stays in place.
    if (juce::Logger::getCurrentLogger() == logForwarder.get())
        juce::Logger::setCurrentLogger (nullptr);
    // The members go in reverse order: the pools (their threads end), the poller, the controllers (their
    // runs stop), the client, the uploader (its pool is emptied) and last the settings file, which saves.
    statusPoller.stop();
    if (logUploader != nullptr)
        logUploader->stop();
}

// Guards

void AppImpl::requireGreeted() const
{
    if (! greeted)
        throw std::logic_error ("Say hello first");
}

void AppImpl::requireNoUpdateRequired() const
{
    if (updateRequired)
        throw std::logic_error ("Update your kestrow to the latest version");
}

void AppImpl::requireLoggedIn() const
{
    if (loginState != 2)
        throw std::logic_error ("Login first");
}

void AppImpl::requireLoggedOut() const
{
    if (loginState != 0)
        throw std::logic_error ("Logout first");
}

void AppImpl::requireReady() const
{
    // The order picks the message: before the greeting loginState is still 0, yet the user reads
    // "Say hello first", not "Login first".
    requireGreeted();
    requireNoUpdateRequired();
    requireLoggedIn();
}

// Accepts states 0 and 1 and refuses 2 with "Logout first". State 1 passes here although it fails
// both requireLoggedIn and requireLoggedOut.
void AppImpl::requireCanLogIn() const
{
    requireGreeted();
    requireNoUpdateRequired();
    if (loginState != 1)
        requireLoggedOut();
}

void AppImpl::requireAdmin()
{
    requireReady();
    bool admin = false;
    try
    {
        // Asked anew on each call, without the cached admin flags. It goes through api rather than
        // sessionApi, so sign-out does not cut it short.
        admin = api.getPrivileges().isAdmin();
    }
    catch (const std::exception& e)
    {
        // The failure is only logged. As admin stays false, the caller gets "Access denied" for a
        // lost connection too.
        spdlog::error ("privileges request failed: {}", e.what());
    }
    if (! admin)
        throw std::logic_error ("Access denied");
}

bool AppImpl::isUpdateRequired() const
{
    // Without this guard the flag's initial false would pass for a real answer.
    requireGreeted();
    return updateRequired;
}

bool AppImpl::isLoggedIn() const
{
    requireGreeted();
    return loginState == 2;
}

// Settings and services

void AppImpl::saveSettings() { settingsFile.save(); }

void AppImpl::setRefreshHooks (std::function<void()> before, std::function<void()> after)
{
    std::lock_guard guard (hooksLock);
    beforeRefresh = std::move (before);
    afterRefresh = std::move (after);
}

void AppImpl::setCloudFrontSelected (bool selected)
{
    requireReady(); // before the store changes, so that a refusal leaves nothing behind
    // Stored before the rebuild, because the controllers are given no source when they make their
    // new downloaders.
    settings.cdn = selected ? 2 : 1;
    recreateDownloaders();
}

void AppImpl::setApiServer (const Http::Endpoint& endpoint) { api.setEndpoint (endpoint); }

std::string AppImpl::getStaticAssetBaseUrl() const { return Api::makeStaticSiteEndpoint().host(); }

std::shared_ptr<SelfUpdate> AppImpl::makeSelfUpdate (const AppUpdate& update) { return selfUpdateFactory->make (update); }

std::shared_ptr<HdFolderBuilder> AppImpl::makeHdFolderBuilder (uint64_t mapId, const VECore::Filesystem::Path& source,
                                                               const VECore::Filesystem::Path& destination,
                                                               HdFolderBuilder::CopyOrRename mode)
{
    requireAdmin();
    auto builder = std::make_shared<HdFolderBuilder> (mapId, source, destination, mode);
    // mapId is captured by value, so messages can be logged after this call has returned.
    builder->onMessage = [mapId] (const juce::String& message) { spdlog::info ("HD Builder {}: {}", mapId, message.toStdString()); };
    return builder;
}

std::shared_ptr<PreparePayload> AppImpl::makePreparePayload (uint64_t libraryId, const juce::String& versionNumber,
                                                             const VECore::Filesystem::Path& folder, bool ignoreDeleted)
{
    requireAdmin();
    auto stager = std::make_shared<PreparePayload> (api, libraryId, versionNumber, folder, ignoreDeleted);
    stager->onMessage = [] (const juce::String& message) { spdlog::info ("{}", message.toStdString()); };
    return stager;
}
} // namespace kwcore
