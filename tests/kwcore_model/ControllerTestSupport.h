#pragma once

#include "LibraryTestSupport.h"
#include "SettingsTestSupport.h"

#include <kwcore/api/ClientInterface.h>
#include <kwcore/controller/LibraryController.h>
#include <kwcore/folders/SystemFolders.h>
#include <kwcore/http/HttpMaker.h>
#include <kwcore/settings/AppData.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace kwtest::controller
{
/** Folder lookups with a settings folder and per-type plug-in folders chosen by the test. */
struct TestFolders : kwcore::Tandrel::SystemFolders
{
    std::map<int32_t, juce::File> pluginFolders;
    juce::File settingsFolder;

    // A type without an entry and a request for 32-bit folders both give an empty list, so a test
    // sees plug-in folders just for the types it filled in.
    kwcore::Tandrel::FolderList getPluginInstallPaths (int32_t type, bool is32Bit) const override
    {
        const auto found = pluginFolders.find (type);
        if (is32Bit || found == pluginFolders.end())
            return {};
        return { found->second };
    }
    juce::File getSettingsFolder() const override { return settingsFolder; }
};

inline juce::File fileOf (const std::filesystem::path& path) { return juce::File (juce::String::fromUTF8 (path.c_str())); }

/** A library record as a refresh brings it. */
inline kwcore::OwnedLibrary makeLibrary (uint64_t mapId = 42, bool installed = false)
{
    // Title and folder differ from the "Strings" of libraryJsonFor, so a test can tell whether a
    // controller holds this record or one from a reply. The disk size is 1024 * 1024 * 1024 bytes,
    // logged as 1.00 GB, and size_fallback counts when bytes_to_download is 0.
    kwcore::OwnedLibrary library;
    library.download_library_map_id = mapId;
    library.library_version_id = mapId + 1000;
    library.title_without_version_number = "Title";
    library.installation_folder = "Folder";
    library.tandrel_settings_key = "strings";
    library.bytes_to_download = 1000;
    library.bytes_required_on_disk = 1073741824;
    library.size_fallback = 77;
    library.is_installed = installed;
    library.is_resettable = true;
    library.sampler = 20;
    return library;
}

/** A library object of a web-API reply (folder and title "Strings", one file). */
inline nlohmann::json libraryJsonFor (uint64_t mapId, bool installed = false)
{
    auto json = kwtest::libraryJson (mapId);
    // The flag travels as the number 1 or 0, not as a JSON boolean.
    json["is_installed"] = installed ? 1 : 0;
    return json;
}

using kwtest::reply;

/** A web-API client with canned replies for the requests of a controller, recording every request.
    Requests without a canned reply fail the test by raising. */
class FakeApi : public kwcore::Api::ClientInterface
{
public:
    // Read it through recorded(), which copies under the lock, while another thread may still be
    // making requests.
    std::vector<std::string> calls;
    // A reply is not used up: take returns a copy, so one reply serves repeated requests until the
    // test replaces it. An empty optional makes the request throw.
    std::optional<kwcore::Api::Response> nksReply, settingsReply, resetReply, libraryReply;

    std::vector<std::string> recorded() const
    {
        std::lock_guard guard (lock);
        return calls;
    }

    kwcore::Api::GetLibraryResponse getLibrary (uint64_t mapId) override
    {
        return kwcore::Api::GetLibraryResponse (take ("getLibrary " + std::to_string (mapId), libraryReply));
    }
    kwcore::Api::GetTandrelSettingsResponse getTandrelSettings (uint64_t mapId) override
    {
        return kwcore::Api::GetTandrelSettingsResponse (take ("getTandrelSettings " + std::to_string (mapId), settingsReply));
    }
    kwcore::Api::GetNksMacRegFileNameResponse getNksMacRegFileName (uint64_t mapId) override
    {
        return kwcore::Api::GetNksMacRegFileNameResponse (take ("getNksMacRegFileName " + std::to_string (mapId), nksReply));
    }
    // The flag becomes part of the recorded text, for example "resetLibrary 42 entire", so a test
    // can check which kind of reset was asked for.
    kwcore::Api::GetLibrariesResponse resetLibrary (uint64_t mapId, bool entire) override
    {
        return kwcore::Api::GetLibrariesResponse (
            take ("resetLibrary " + std::to_string (mapId) + (entire ? " entire" : " latest"), resetReply));
    }

    // The requests from here on throw without being recorded. They raise std::logic_error, the
    // type the controller's own guards use, so a test that catches it should compare the text as
    // well.
    kwcore::AdminGetLibraryResponse adminGetLibrary (uint64_t) override { throw unexpected ("adminGetLibrary"); }
    kwcore::Api::AdminGetLibraryFilePartUrlResponse adminGetLibraryFilePartUrl (uint64_t) override
    {
        throw unexpected ("adminGetLibraryFilePartUrl");
    }
    kwcore::AdminStageManifestResponse adminStageManifest (const std::vector<kwcore::ManifestFile>&, uint64_t,
                                                                const juce::String&, bool) override
    {
        throw unexpected ("adminStageManifest");
    }
    void finishLibraryInstall (uint64_t, const juce::String&) override { throw unexpected ("finishLibraryInstall"); }
    kwcore::Api::GetLibraryFilePartUrlResponse getLibraryFilePartUrl (uint64_t, uint64_t, int) override
    {
        throw unexpected ("getLibraryFilePartUrl");
    }
    kwcore::Api::HelloReply hello() override { throw unexpected ("hello"); }
    kwcore::Api::GetPrivResponse getPrivileges() override { throw unexpected ("getPrivileges"); }
    kwcore::Api::LoginResponse login (const juce::String&, const juce::String&) override { throw unexpected ("login"); }
    kwcore::Api::LoginResponse loginFromToken (const juce::String&) override { throw unexpected ("loginFromToken"); }
    void pauseLibraryDownload (uint64_t) override { throw unexpected ("pauseLibraryDownload"); }
    kwcore::Api::GetLibrariesResponse getLibraries() override { throw unexpected ("getLibraries"); }
    void resumeLibraryDownload (uint64_t) override { throw unexpected ("resumeLibraryDownload"); }
    void startLibraryDownload (uint64_t, kwcore::DownloadType) override { throw unexpected ("startLibraryDownload"); }
    void startLibraryInstall (uint64_t) override { throw unexpected ("startLibraryInstall"); }
    void updateLibraryDownloadPercentage (uint64_t, uint64_t) override { throw unexpected ("updateLibraryDownloadPercentage"); }
    kwcore::Api::RequestTovikLibraryResponse requestTovikLibrary (uint64_t) override { throw unexpected ("requestTovikLibrary"); }

private:
    // Records the call before looking for a reply, so a request that then throws still appears in
    // calls.
    kwcore::Api::Response take (const std::string& call, const std::optional<kwcore::Api::Response>& canned)
    {
        {
            std::lock_guard guard (lock);
            calls.push_back (call);
        }
        if (! canned)
            throw std::logic_error ("no canned reply for " + call);
        return *canned;
    }

    static std::logic_error unexpected (const std::string& name) { return std::logic_error ("unexpected request " + name); }

    mutable std::mutex lock;
};

/** What the test and the scripted runs share: the events of every run made, in order, and the end the
    next run thread waits for. */
struct RunScript
{
    // Guards the events, the requested end and the count. A run may take its stateLock while
    // holding this lock, so this lock must not be requested while stateLock is held.
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::string> events;
    // Stays set until a run thread takes it, so a stage set while nothing runs would end the next
    // run at once.
    std::optional<int32_t> finishWithStage; ///< set by the test: the running thread ends with this stage
    int made = 0;

    // Takes the lock itself, and std::mutex is not recursive, so callers must not hold it already.
    void note (const std::string& event)
    {
        std::lock_guard guard (lock);
        events.push_back (event);
        changed.notify_all();
    }

    std::vector<std::string> recorded()
    {
        std::lock_guard guard (lock);
        return events;
    }

    /** Lets the running thread end with the stage, then waits (bounded) for its "finished" event. */
    bool finish (int32_t stage)
    {
        std::unique_lock guard (lock);
        finishWithStage = stage;
        // Counted under the lock that note needs, so no "finished" can slip in between the count
        // and the wait. With one earlier finished run the wait ends at two. wait_for releases the
        // lock meanwhile, which lets the run thread pick up the stage, and the result is false if
        // 60 seconds pass first.
        const auto before = std::count (events.begin(), events.end(), "finished");
        changed.notify_all();
        return changed.wait_for (guard, std::chrono::seconds (60),
                                 [&] { return std::count (events.begin(), events.end(), "finished") > before; });
    }
};

/** A run driven by the test: start makes a thread that stays at stage 5 until the script says how it ends
    (or stop asks it to), then calls the finished notification. */
class ScriptedDownloader : public kwcore::LibraryDownloader
{
public:
    ScriptedDownloader (RunScript& s, int64_t defaultSize) : script (s), defaultSize (defaultSize)
    {
        // Shows the expected size before the first start, as an idle run should.
        status.totalBytes = static_cast<uint64_t> (defaultSize);
    }

    // Destroying a std::thread that is still joinable ends the program, so the thread is stopped
    // and joined first.
    ~ScriptedDownloader() override { stop(); }

    void start (const kwcore::LibraryController& controller, kwcore::DownloadType type) override
    {
        const auto record = controller.getLibrary(); // the run's own copy, as the real run takes it
        // A run that ended by itself leaves a joinable thread, and assigning a new thread over it
        // would end the program. If the old run were still waiting, this join would block until
        // the script ended it.
        if (thread.joinable())
            thread.join();
        {
            // Set before the thread exists; set afterwards, it could overwrite the idle state of a
            // run that ended quickly.
            std::lock_guard guard (stateLock);
            status.runState = kwcore::LibraryDownloaderStatus::runRunning;
            status.stage = kwcore::LibraryDownloaderStatus::stageDownloading;
            stopRequested = false;
        }
        // Noted before the thread is made, so "start" comes before that run's "finished".
        script.note ("start " + std::to_string (type) + " " + record.getInstallFolder().getFullPathName().toStdString());
        thread = std::thread ([this] { runThread(); });
    }

    void stop() override
    {
        {
            std::lock_guard guard (stateLock);
            // An idle run has nothing to interrupt. Its ended thread may still need the join
            // below.
            if (status.runState != kwcore::LibraryDownloaderStatus::runIdle)
            {
                status.runState = kwcore::LibraryDownloaderStatus::runStopping;
                stopRequested = true;
            }
        }
        script.changed.notify_all();
        {
            // The run thread tests its condition under this lock. Taking the lock before notifying
            // means the thread either has yet to test, and will see the request, or is already
            // asleep and gets woken; the wake-up cannot fall between the two.
            std::lock_guard guard (script.lock);
            script.changed.notify_all();
        }
        // "stop" is noted when there is a thread to join, so stopping a run that was never started
        // leaves no event. The join happens with both locks released, because the ending thread
        // needs them.
        if (thread.joinable())
        {
            script.note ("stop");
            thread.join();
        }
    }

    // Changes the reported state and nothing else: the thread keeps waiting, and finish or stop
    // can still end a paused run. The 7 is a marker that lets a test see the value come back
    // through the controller.
    int32_t pause() override
    {
        {
            std::lock_guard guard (stateLock);
            status.runState = kwcore::LibraryDownloaderStatus::runPaused;
        }
        script.note ("pause");
        return 7;
    }

    void resume() override
    {
        {
            std::lock_guard guard (stateLock);
            status.runState = kwcore::LibraryDownloaderStatus::runRunning;
        }
        script.note ("resume");
    }

    bool isIdle() const override { return get().isIdle(); }
    bool isPaused() const override { return get().isPaused(); }
    bool isInstalled() const override { return get().isInstalled(); }
    kwcore::LibraryDownloaderStatus getStatus() const override { return get(); }

    /** A factory whose runs share the script. */
    static kwcore::LibraryDownloaderFactory factory (RunScript& script)
    {
        // Captures the script by reference and ignores the services it is handed; of the
        // arguments, the size alone reaches the run.
        return [&script] (kwcore::Api::ClientInterface&, kwcore::HttpMaker&, kwcore::AppData&, kwcore::Tandrel::SystemFolders&,
                          int64_t size)
        {
            {
                std::lock_guard guard (script.lock);
                ++script.made;
            }
            // Outside the block above, since note locks the same mutex.
            script.note ("make " + std::to_string (size));
            return std::make_unique<ScriptedDownloader> (script, size);
        };
    }

private:
    kwcore::LibraryDownloaderStatus get() const
    {
        std::lock_guard guard (stateLock);
        return status;
    }

    void runThread()
    {
        // The stage reported when stop ends the run without a scripted one.
        int32_t stage = kwcore::LibraryDownloaderStatus::stageReady;
        {
            std::unique_lock guard (script.lock);
            // The condition calls stopping(), which takes stateLock while script.lock is held;
            // this sets the order in which the two may be nested.
            script.changed.wait (guard, [&] { return script.finishWithStage.has_value() || stopping(); });
            // A scripted stage wins over a stop request. Taking it also clears it, so the next run
            // waits for its own.
            if (script.finishWithStage)
                stage = *std::exchange (script.finishWithStage, std::nullopt);
        }
        {
            // The end is published, and the lock released, before the notification, whose receiver
            // may read this status through getStatus.
            std::lock_guard guard (stateLock);
            status.runState = kwcore::LibraryDownloaderStatus::runIdle;
            status.stage = stage;
            // An installed run reports its full size as done, for example 1000 of 1000 bytes.
            if (stage == kwcore::LibraryDownloaderStatus::stageInstalled)
                status.setDownloadProgress (static_cast<uint64_t> (defaultSize), static_cast<uint64_t> (defaultSize));
        }
        if (finishedNotification)
            finishedNotification();
        // Comes after the notification, so when finish returns true the controller has already
        // been told of the end.
        script.note ("finished");
    }

    bool stopping() const
    {
        std::lock_guard guard (stateLock);
        return stopRequested;
    }

    RunScript& script;
    const int64_t defaultSize;
    mutable std::mutex stateLock;
    kwcore::LibraryDownloaderStatus status;
    bool stopRequested = false;
    std::thread thread;
};
} // namespace kwtest::controller
