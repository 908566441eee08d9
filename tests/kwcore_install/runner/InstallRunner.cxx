// One library run against the stand-in, in a process of its own so that tests can kill it part way.
// Usage: kwcore_install_runner <https port> <installation id> <map id> <install location> <settings folder>
// Exits 0 when the library ended installed, 1 when the run ended otherwise, 2 on bad use or sign-in failure.

#include <kwcore/api/Client.h>
#include <kwcore/folders/SystemFolders.h>
#include <kwcore/http/Http.h>
#include <kwcore/http/HttpMaker.h>
#include <kwcore/settings/AppData.h>
#include <kwcore/tasks/ThreadedLibraryDownloader.h>

#include <platform/FileContentDirRegistry.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace
{
// Answers with no plug-in folders and an empty settings folder, so the run does not pick up those
// of the machine it is on.
struct NoFolders : kwcore::Tandrel::SystemFolders
{
    kwcore::Tandrel::FolderList getPluginInstallPaths (int32_t, bool) const override { return {}; }
    juce::File getSettingsFolder() const override { return {}; }
};
} // namespace

int main (int argc, char** argv)
{
    if (argc != 6)
    {
        std::fprintf (stderr, "usage: %s <https port> <installation id> <map id> <install location> <settings folder>\n", argv[0]);
        return 2;
    }
    const std::string settingsFolder = argv[5];

    // Declared before appData, which is handed this object, so it is also destroyed after it.
    NoFolders folders;
    kwcore::AppData appData { "7.1.0-test", folders };
    appData.instanceGuid = std::string (argv[2]);
    kwcore::HttpMaker maker { [] { return std::make_unique<kwcore::Http::Http>(); } };
    kwcore::Api::Client client (&appData, &maker, kwcore::Http::Endpoint::makeSecure ("localhost", argv[1]));
    const auto login = client.login ("user@example.test", "correct horse & battery=staple");
    if (! login.isSuccess())
    {
        std::fprintf (stderr, "sign-in failed: %s\n", login.errorMessage().c_str());
        return 2;
    }

    kwcore::Tasks::DownloadAndInstallLibrary::Options options;
    // Both files sit in the folder named by the caller, so a run started again with the same
    // folder finds what an earlier, killed one left there.
    options.install.sharedPropertiesFile = juce::File (settingsFolder + "/Vestrane.properties");
    options.install.contentDirs = std::make_shared<plat::FileContentDirRegistry> (settingsFolder + "/nks.json");
    options.secondLength = std::chrono::milliseconds (20);

    kwcore::OwnedLibrary library;
    library.product_id = 777;
    library.download_library_map_id = std::stoull (argv[3]);
    library.installation_folder = "Test";
    library.tandrel_settings_key = "TestKey";
    library.installLocation = juce::File (argv[4]);

    // Declared before run so that it outlives the downloader, whose notification refers to it;
    // atomic because the notification can come from another thread while main polls.
    std::atomic<bool> finished { false };
    kwcore::ThreadedLibraryDownloader run (client, maker, appData, 0, options);
    // Set before start, so that even a very short run cannot end without being noticed.
    run.finishedNotification = [&finished] { finished = true; };
    run.start (library, kwcore::downloadTypeFull);
    // Polls for about two minutes at most, as 12000 waits of 10 ms make 120 s; a run still going
    // then is reported with the stage it has reached.
    for (int i = 0; i < 12000 && ! finished; ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    const auto status = run.getStatus();
    std::printf ("stage %d\n", status.stage);
    // Both conditions count: the run must have announced its end, and its stage must be 7, the one
    // StatusText words as "Installed".
    return finished && status.stage == 7 ? 0 : 1;
}
