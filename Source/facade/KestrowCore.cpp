/*
 * Puts one facade over kwcore::App. Many calls pass straight to the core; the settings calls read
 * or change its AppData, and the setters save it at once, except that regenerateCrashReportId
 * leaves the save to a later call. The facade's own work is grouping libraries into products and
 * running jobs on a thread pool. Optimising goes from optimiseLibraries, which queues a job, to
 * startOptimising, which gathers the container files and gives them to the core together with the
 * same pool. A PoolGate, shared with the core's refresh hooks and with each OptimiseRun, links
 * refreshes to that pool.
 */
#include <facade/KestrowCore.h>

#include <facade/OptimiseRun.h>
#include <facade/PoolGate.h>
#include <facade/ProductGrouping.h>

#include <kwcore/properties/LibraryContainerScan.h>
#include <kwcore/properties/SharedPropertiesFile.h>
#include <kwcore/properties/SettingsFolderFiles.h>
#include <kwcore/settings/Uuid.h>

#include <CoreLib/crash/CrashReporter.h>

#include <spdlog/spdlog.h>

#include <atomic>

namespace
{
/** Ends a run whose job was discarded before it ran: the core never heard of it. */
struct StartTicket
{
    explicit StartTicket (std::shared_ptr<OptimiseRun> optimiseRun) : run (std::move (optimiseRun)) {}

    // The job's lambda holds the ticket through a shared_ptr, so this runs when the last copy of
    // the job is destroyed, whether the job ran or was dropped from the queue.
    ~StartTicket()
    {
        if (! started)
            run->cancel();
    }

    // A copy would cancel the run from its own destructor while the real job was still waiting, so
    // the ticket is passed by shared_ptr only.
    StartTicket (const StartTicket&) = delete;
    StartTicket& operator= (const StartTicket&) = delete;

    const std::shared_ptr<OptimiseRun> run;
    // Atomic because a pool thread sets it, while the last reference may be released on another
    // thread.
    std::atomic<bool> started { false };
};

// These keys name values kept in the settings; renaming one makes the stored value unreachable.
const juce::String rememberMeKey ("remember_me_enabled");
const juce::String windowBoundsKey ("window_bounds");
const juce::String adminPanelKey ("show_admin_panel");

// The readers compare with exactly "true", so this spelling must stay the same on both sides.
juce::String flagText (bool flag) { return flag ? "true" : "false"; }
} // namespace

KestrowCore::KestrowCore (const std::string& versionText)
    : core (std::make_unique<kwcore::App> (versionText)), refreshGate (std::make_shared<PoolGate> (pool))
{
    // The hooks capture a shared copy of the gate and not the facade, so one that is still running
    // during destruction does not touch a dead object.
    core->setRefreshHooks ([gate = refreshGate] { beforeRefreshHook (*gate); }, [gate = refreshGate] { afterRefreshHook (*gate); });
}

KestrowCore::~KestrowCore()
{
    // A refresh that already took the hooks keeps the mutex alive through them and finds the pool gone.
    core->setRefreshHooks ({}, {});
    // The order matters: no new refresh gets the hooks, then the gate is closed against one that
    // already has them, and only then is the pool emptied.
    refreshGate->close();
    // Running jobs are asked to stop and given up to 1000 ms. Jobs still queued are deleted, which
    // destroys their StartTicket and so cancels their optimise run.
    pool.removeAllJobs (true, 1000);
}

// Callable without an instance, as the lambdas in the constructor have only the gate at hand.
void KestrowCore::beforeRefreshHook (PoolGate& gate) { gate.beforeRefresh(); }
void KestrowCore::afterRefreshHook (PoolGate& gate) { gate.afterRefresh(); }

kwcore::AppData& KestrowCore::settings() { return core->getAppData(); }

// Libraries and products

void KestrowCore::setApiServer (const kwcore::Http::Endpoint& endpoint) { core->setApiServer (endpoint); }
kwcore::OwnedLibrary KestrowCore::getLibrary (std::uint64_t libraryId) { return core->getLibrary (libraryId); }
std::vector<kwcore::OwnedLibrary> KestrowCore::getLibraries() { return core->getLibraries(); }

// Builds one list from two core calls, installed libraries ahead of those not installed, and
// groups it. The pool is cleared before either list is read.
std::vector<OwnedProduct> KestrowCore::getOwnedProducts()
{
    PoolGate::clear (pool);
    auto libraries = core->getInstalledLibraries();
    const auto notInstalled = core->getNotInstalledLibraries();
    libraries.insert (libraries.end(), notInstalled.begin(), notInstalled.end());
    return groupIntoProducts (libraries);
}

bool KestrowCore::haveLibrariesBeenReceived() { return core->haveLibrariesBeenReceived(); }

// Settings

juce::String KestrowCore::getEmailAddress() { return core->getEmailAddress(); }
juce::File KestrowCore::getDefaultContentFolder() { return settings().getDefaultContentFolder(); }
std::optional<juce::File> KestrowCore::getContentPath() { return settings().getContentPath(); }
juce::File KestrowCore::getSettingsFolder() { return settings().getSettingsFolder(); }

void KestrowCore::setContentPath (const juce::File& folder)
{
    settings().setContentPath (folder);
    // AppData holds the change in memory; saveSettings is what writes it out. The other setters
    // that save follow the same two steps in this order.
    core->saveSettings();
}

juce::File KestrowCore::getPluginInstallPath (int pluginType, bool is32Bit) { return settings().getPluginInstallPath (pluginType, is32Bit); }

void KestrowCore::setPluginPathOverride (int pluginType, bool is32Bit, const juce::File& folder)
{
    settings().setPluginPathOverride (pluginType, is32Bit, folder);
    core->saveSettings();
}

std::optional<juce::File> KestrowCore::getPluginPathOverride (int pluginType, bool is32Bit)
{
    return settings().getPluginPathOverride (pluginType, is32Bit);
}

bool KestrowCore::is64BitSystem() { return settings().is64BitSystem; }

// The value is optional: an absent one does not equal "true", so a setting that was never stored
// reads as false.
bool KestrowCore::isRememberMeEnabled() { return settings().getUiValue (rememberMeKey) == juce::String ("true"); }

void KestrowCore::setRememberMeEnabled (bool enabled)
{
    settings().setUiValue (rememberMeKey, flagText (enabled));
    core->saveSettings();
}

// Returns an empty rectangle when no bounds were stored, so the caller has to check for that
// before placing a window. A stored "100 80 1200 800" gives x 100, y 80, width 1200 and height
// 800.
juce::Rectangle<int> KestrowCore::getWindowBounds()
{
    if (const auto text = settings().getUiValue (windowBoundsKey))
        return juce::Rectangle<int>::fromString (*text);
    return {};
}

void KestrowCore::setWindowBounds (juce::Rectangle<int> bounds)
{
    settings().setUiValue (windowBoundsKey, bounds.toString()); // "x y width height"
    core->saveSettings();
}

bool KestrowCore::isAdminPanelShown() { return settings().getAdminValue (adminPanelKey) == juce::String ("true"); }
// Goes through storeAdminValue, so a failed store is logged and does not reach the caller as an
// exception.
void KestrowCore::setAdminPanelShown (bool shown) { storeAdminValue (adminPanelKey, flagText (shown)); }
// The setting can also be unset, which counts as not skipping.
bool KestrowCore::getSkipUpdates() { return settings().skipUpdates.get().value_or (false); }

void KestrowCore::setSkipUpdates (bool skip)
{
    settings().skipUpdates = skip;
    core->saveSettings();
}

void KestrowCore::setAdminValue (const juce::String& key, const juce::String& value) { storeAdminValue (key, value); }

// Covers both the change and the save: a std::exception from either ends in a log line and goes no
// further. The caller gets no result, so success can be told only by reading the value back or
// from the log.
void KestrowCore::storeAdminValue (const juce::String& key, const juce::String& value)
{
    // Staff values include the upload secret: no line here ever carries the value.
    try
    {
        settings().setAdminValue (key, value);
        core->saveSettings();
    }
    catch (const std::exception& e)
    {
        // The key is looked at only after a failure, to choose the message; the general line would
        // otherwise show an empty pair of quotes.
        if (key.isEmpty())
            spdlog::error ("Empty key provided for Admin Data");
        else
            spdlog::error ("Admin Data \"{}\" was not stored - {}", key.toStdString(), e.what());
    }
}

// A missing key and a stored empty text look the same to the caller.
juce::String KestrowCore::getAdminValue (const juce::String& key) { return settings().getAdminValue (key).value_or (juce::String()); }

bool KestrowCore::isCloudFrontSelected() { return core->isCloudFrontSelected(); }

void KestrowCore::setCloudFrontSelected (bool selected)
{
    core->setCloudFrontSelected (selected); // refuses before it changes anything
    core->saveSettings();
}

int KestrowCore::getCrashReportConsent() { return settings().crashReportConsent.get(); }

void KestrowCore::setCrashReportConsent (bool given)
{
    // The setting is a number, so the answer is stored as 1 or 0, and getCrashReportConsent
    // returns that number.
    settings().crashReportConsent = given ? 1 : 0;
    core->saveSettings();
    // The running reporter is told as well, as changing the setting does not by itself reach it
    // here.
    Tandrel::CrashReporter::instance().setConsent (given);
}

juce::String KestrowCore::getCrashReportId() { return settings().crashReportGuid.get(); }

// Gives the same new ID to the settings and the reporter, so that getCrashReportId shows the one
// that reports are sent under.
void KestrowCore::regenerateCrashReportId()
{
    const auto id = juce::String (kwcore::makeRandomUuid());
    settings().crashReportGuid = id; // written by the next save
    Tandrel::CrashReporter::instance().setUserId (id);
}

// Greeting and sign-in

void KestrowCore::hello (HelloCallback callback) { core->hello (std::move (callback)); }
bool KestrowCore::isGreeted() { return core->isGreeted(); }
bool KestrowCore::isUpdateRequired() { return core->isUpdateRequired(); }
std::future<bool> KestrowCore::isAdmin() { return core->isAdmin(); }
bool KestrowCore::hasLoginToken() { return core->hasLoginToken(); }
bool KestrowCore::isLoggedIn() { return core->isLoggedIn(); }

void KestrowCore::loginFromToken (SignInCallback callback, bool refreshAfterSignIn)
{
    core->loginFromToken (std::move (callback), refreshAfterSignIn);
}

void KestrowCore::login (const juce::String& email, const juce::String& password, SignInCallback callback, bool refreshAfterSignIn)
{
    core->login (email, password, std::move (callback), refreshAfterSignIn);
}

void KestrowCore::logout() { core->logout(); }
std::shared_ptr<kwcore::SelfUpdate> KestrowCore::makeSelfUpdate (const kwcore::AppUpdate& update) { return core->makeSelfUpdate (update); }
std::string KestrowCore::getStaticAssetBaseUrl() { return core->getStaticAssetBaseUrl(); }

// Per-library operations

kwcore::Tasks::AssessInstallLocationResponse KestrowCore::assessInstallLocation (const std::vector<std::uint64_t>& libraryIds,
                                                                                 const VECore::Filesystem::Path& location)
{
    return core->assessInstallLocationForLibraries (libraryIds, location);
}

kwcore::Tasks::AssessInstallLocationResponse KestrowCore::assessInstallLocation (const kwcore::OwnedLibrary& library,
                                                                                 const VECore::Filesystem::Path& location)
{
    return core->assessInstallLocation (library, location);
}

int KestrowCore::pauseLibraryDownload (std::uint64_t libraryId)
{
    core->pauseLibraryDownload (libraryId);
    // A constant, not a status: it says nothing about whether the download was paused.
    return 0;
}

void KestrowCore::refreshLibraries (std::function<void()> callback) { core->refreshLibraries (std::move (callback)); }

void KestrowCore::relocateLibrary (const kwcore::OwnedLibrary& library, const VECore::Filesystem::Path& location)
{
    core->relocateLibrary (library, location);
}

void KestrowCore::repairLibrary (const kwcore::OwnedLibrary& library, const VECore::Filesystem::Path& location, bool fullRepair)
{
    core->repairLibrary (library, location, fullRepair);
}

void KestrowCore::resetLibrary (const kwcore::OwnedLibrary& library, bool entireLibrary) { core->resetLibrary (library, entireLibrary); }
void KestrowCore::resumeLibraryDownload (std::uint64_t libraryId) { core->resumeLibraryDownload (libraryId); }

void KestrowCore::setInstallLocation (const kwcore::OwnedLibrary& library, const VECore::Filesystem::Path& location,
                                      InstallLocationCallback callback)
{
    core->setInstallLocation (library, location, std::move (callback));
}

void KestrowCore::setLibraryStatusUpdateCallback (std::uint64_t intervalMs, StatusCallback callback)
{
    core->setLibraryStatusUpdateCallback (intervalMs, std::move (callback));
}

void KestrowCore::startLibraryDownload (const kwcore::OwnedLibrary& library, kwcore::DownloadType type)
{
    core->startLibraryDownload (library, type);
}

// Staff tools

std::shared_ptr<kwcore::HdFolderBuilder> KestrowCore::makeHdFolderBuilder (std::uint64_t mapId, const VECore::Filesystem::Path& source,
                                                                           const VECore::Filesystem::Path& destination,
                                                                           kwcore::HdFolderBuilder::CopyOrRename mode)
{
    return core->makeHdFolderBuilder (mapId, source, destination, mode);
}

std::shared_ptr<kwcore::PreparePayload> KestrowCore::makePreparePayload (std::uint64_t libraryId, const juce::String& versionNumber,
                                                                         const VECore::Filesystem::Path& folder)
{
    // The last argument is fixed here, so users of the facade cannot choose it.
    return core->makePreparePayload (libraryId, versionNumber, folder, false);
}

// The facade pool and optimisation

void KestrowCore::runOnThreadPool (std::function<void()> function) { pool.addJob (std::move (function)); }

// Reads the shared properties once and uses them for all the libraries, stopping at the first that
// needs work. An empty list gives false.
bool KestrowCore::librariesNeedOptimising (const std::vector<kwcore::OwnedLibrary>& libraries)
{
    const auto properties = kwcore::readSharedProperties (kwcore::getSharedPropertiesFile (false));
    for (const auto& library : libraries)
        if (core->libraryNeedsOptimising (library, properties))
            return true;
    return false;
}

void KestrowCore::optimiseLibraries (const std::vector<kwcore::OwnedLibrary>& libraries, OptimiseProgress progress,
                                     OptimiseCompletion completion)
{
    // The run takes both callbacks and a share of the gate. The ticket exists before the job is
    // queued, so a job that is dropped at any point still cancels the run.
    auto ticket = std::make_shared<StartTicket> (std::make_shared<OptimiseRun> (std::move (progress), std::move (completion), refreshGate));
    // The libraries are copied into the job, as the caller's list may be gone when it runs. The
    // facade is captured as a bare pointer, which is why the destructor empties the pool.
    runOnThreadPool ([this, libraries, ticket]
    {
        // Set before anything else: from here the ticket leaves the run alone. Otherwise its
        // destructor would cancel a run that the core had just taken over, as soon as this job
        // ended.
        ticket->started = true;
        try
        {
            startOptimising (libraries, ticket->run);
        }
        catch (const std::exception& e)
        {
            spdlog::warn ("Optimise - the run did not start: {}", e.what());
            // With the ticket out of play, each catch has to end the run itself, or nobody would.
            ticket->run->cancel();
        }
        catch (...)
        {
            spdlog::warn ("Optimise - the run did not start");
            ticket->run->cancel();
        }
    });
}

// Runs on a pool thread inside the job of optimiseLibraries and may throw; the catches there
// cancel the run.
void KestrowCore::startOptimising (const std::vector<kwcore::OwnedLibrary>& libraries, const std::shared_ptr<OptimiseRun>& run)
{
    const auto properties = kwcore::readSharedProperties (kwcore::getSharedPropertiesFile (false));
    juce::Array<VECore::Filesystem::Path> containers;
    for (const auto& library : libraries)
        for (const auto& file : kwcore::LibraryContainerScan (library, properties).findContainerFiles())
            containers.addIfNotAlreadyThere (file);

    // front() on an empty vector is undefined, hence the check; with no libraries there are no
    // containers to filter either.
    if (! libraries.empty())
    {
        const auto& folder = libraries.front().installation_folder;
        // Keeps the containers whose full path contains the first library's folder. With "/Libs/A"
        // as that folder, "/Libs/A/one" stays and "/Other/two" is dropped.
        containers.removeIf ([&folder] (const VECore::Filesystem::Path& container) { return ! container.getFullPathName().contains (folder); });
    }

    // Told before the core starts, since its callbacks may come from other threads at once, and
    // taken after the filter, so that the count matches the list handed over.
    run->expectContainers (containers.size());
    // Both callbacks hold the run by shared_ptr, which keeps it alive after this job and its
    // ticket are gone. The first reports each container as it starts; the second passes on the
    // core's result.
    core->optimiseVestranes (
        containers, pool, [run] (int index, int count) { run->containerStarting (index, count); },
        [run] (kwcore::Tandrel::VestraneOptimiseResult result) { run->coreFinished (std::move (result)); });
}
