// Installs one library through the core, for tools/bench_install.sh: greeting, sign-in, refresh, install
// location, start, and it waits until the run has ended. Prints the time from the start to the end, and
// how long the run spent before the install stage began (requests and download) and in it, then one line
// per busy span of the run's stages ("span STAGE THREAD BEGIN END BUSY", seconds from the start) for the
// benchmark's timeline.
//   kwcore_install_bench https|http API_PORT LIBRARY_VERSION_ID INSTALL_LOCATION [EMAIL PASSWORD]
// The web API is the stand-in (tools/standin) on loopback: "https" is localhost:API_PORT (its test CA must
// be trusted by the system), "http" is plain 127.0.0.1:API_PORT, which only the last of the core's request
// transports takes, after the others failed. HOME and the XDG folders should point at a scratch folder,
// since the core keeps its settings and log there.
// Exits 0 when the library ended installed.
#include <kwcore/app/App.h>

#include <CoreLib/threads/StageTimeline.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <mutex>
#include <string>
#include <thread>

namespace
{
using Clock = std::chrono::steady_clock;

double secondsBetween (Clock::time_point from, Clock::time_point to) { return std::chrono::duration<double> (to - from).count(); }

template <typename T>
T await (std::future<T>& future, const char* what)
{
    if (future.wait_for (std::chrono::seconds (60)) != std::future_status::ready)
    {
        std::fprintf (stderr, "no answer to %s in time\n", what);
        std::exit (2);
    }
    return future.get();
}

[[noreturn]] void fail (const std::string& text)
{
    std::fprintf (stderr, "%s\n", text.c_str());
    std::exit (2);
}
} // namespace

int main (int argc, char** argv)
{
    const std::string scheme = argc > 1 ? argv[1] : "";
    if ((argc != 5 && argc != 7) || (scheme != "https" && scheme != "http"))
    {
        std::fprintf (stderr, "usage: %s https|http API_PORT LIBRARY_VERSION_ID INSTALL_LOCATION [EMAIL PASSWORD]\n", argv[0]);
        return 2;
    }
    const std::string port = argv[2];
    const auto versionId = std::strtoull (argv[3], nullptr, 10);
    const juce::String location (argv[4]);
    const juce::String email = argc == 7 ? juce::String::fromUTF8 (argv[5]) : juce::String ("user@example.test");
    const juce::String password = argc == 7 ? juce::String::fromUTF8 (argv[6]) : juce::String ("correct horse & battery=staple");

    // Outlives the core, whose status poll writes it.
    std::mutex lock;
    Clock::time_point installBegan {};

    kwcore::App app ("7.1.0-bench");
    app.setApiServer (scheme == "https" ? kwcore::Http::Endpoint::makeSecure ("localhost", port)
                                        : kwcore::Http::Endpoint::makePlain ("127.0.0.1", port));

    std::promise<kwcore::HelloResponse> greeted;
    auto greeting = greeted.get_future();
    app.hello ([&greeted] (kwcore::HelloResponse r) { greeted.set_value (std::move (r)); });
    if (! await (greeting, "hello").success)
        fail ("hello failed");

    std::promise<kwcore::SimpleResponse> signedIn;
    auto signIn = signedIn.get_future();
    app.login (email, password, [&signedIn] (kwcore::SimpleResponse r) { signedIn.set_value (std::move (r)); }, false);
    const auto login = await (signIn, "login");
    if (! login.success)
        fail ("sign-in failed: " + login.message);

    std::promise<void> refreshed;
    auto refresh = refreshed.get_future();
    app.refreshLibraries ([&refreshed] { refreshed.set_value(); });
    if (refresh.wait_for (std::chrono::seconds (60)) != std::future_status::ready || ! app.haveLibrariesBeenReceived())
        fail ("the library list did not come");
    if (app.getLibrary (versionId).library_version_id != versionId)
        fail ("the library " + std::to_string (versionId) + " is not in the list");

    std::promise<kwcore::SetInstallLocationResponse> placed;
    auto place = placed.get_future();
    app.setInstallLocation (app.getLibrary (versionId), VECore::Filesystem::Path (location),
                            [&placed] (kwcore::SetInstallLocationResponse r) { placed.set_value (std::move (r)); });
    const auto placing = await (place, "setInstallLocation");
    if (! placing.success)
        fail ("setting the install location failed: " + placing.message);

    // The status poll, as the pages read it: notes when the install stage begins.
    app.setLibraryStatusUpdateCallback (20, [&] (uint64_t id, kwcore::LibraryDownloaderStatus s)
    {
        std::lock_guard guard (lock);
        if (id == versionId && s.stage == kwcore::LibraryDownloaderStatus::stageInstalling && installBegan == Clock::time_point {})
            installBegan = Clock::now();
    });

    Tandrel::StageTimeline::enable (true);
    const auto start = Clock::now();
    app.startLibraryDownload (app.getLibrary (versionId), kwcore::downloadTypeFull);
    kwcore::LibraryDownloaderStatus end;
    const auto deadline = start + std::chrono::hours (2);
    for (;;)
    {
        end = app.getLibrary (versionId).status;
        if (end.runState == 0 && (end.stage == kwcore::LibraryDownloaderStatus::stageInstalled || end.stage == kwcore::LibraryDownloaderStatus::stageFailed))
            break;
        if (Clock::now() > deadline)
            fail ("the run did not end in two hours");
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
    const auto finished = Clock::now();

    std::lock_guard guard (lock);
    std::printf ("core: %.3f s (", secondsBetween (start, finished));
    if (installBegan != Clock::time_point {})
        std::printf ("requests and download %.3f s, install %.3f s", secondsBetween (start, installBegan), secondsBetween (installBegan, finished));
    else
        std::printf ("the install stage was not seen");
    std::printf ("), ended \"%s\": %s\n", end.shortText.c_str(), end.longText.c_str());
    if (installBegan != Clock::time_point {})
        std::printf ("install began %.6f\n", secondsBetween (start, installBegan));
    for (const auto& span : Tandrel::StageTimeline::take())
        std::printf ("span %s %llu %.6f %.6f %.6f\n", Tandrel::StageTimeline::nameOf (span.stage),
                     static_cast<unsigned long long> (span.thread), secondsBetween (start, span.begin),
                     secondsBetween (start, span.end), std::chrono::duration<double> (span.busy).count());
    return end.stage == kwcore::LibraryDownloaderStatus::stageInstalled ? 0 : 1;
}
