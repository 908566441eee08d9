// A library installs through the core against the stand-in of the vendor's services over TLS: greeting,
// sign-in, refresh, install location, start, and the run ends installed. The libraries are real zip
// archives split into parts, made by tools/standin/make_test_libraries.py for each test.
#include "../kwcore_app/AppTestSupport.h"
#include <Skips.h>

#include <Processes.h>

#include <kwcore/properties/SettingsFolderFiles.h>
#include <kwcore/properties/SharedPropertiesFile.h>

#include <platform/FileContentDirRegistry.h>

#include <curl/curl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <set>

namespace
{
namespace fs = std::filesystem;
using kwtest::eventually;

constexpr uint64_t userPersonId = 4711;

/** Every regular file and folder below root, by relative path, with the bytes of the files. */
std::map<std::string, std::string> treeOf (const fs::path& root)
{
    std::map<std::string, std::string> tree;
    if (! fs::exists (root))
        return tree;
    for (const auto& entry : fs::recursive_directory_iterator (root))
    {
        const auto name = fs::relative (entry.path(), root).string();
        tree[name] = entry.is_directory() ? std::string ("<folder>") : kwtest::readFile (entry.path());
    }
    return tree;
}

/** The names of the differing entries of two trees, for a readable failure. */
std::string differences (const std::map<std::string, std::string>& expected, const std::map<std::string, std::string>& actual)
{
    std::string text;
    for (const auto& [name, bytes] : expected)
    {
        const auto found = actual.find (name);
        if (found == actual.end())
            text += "missing " + name + "\n";
        else if (found->second != bytes)
            text += "differs " + name + "\n";
    }
    for (const auto& [name, bytes] : actual)
        if (expected.count (name) == 0)
            text += "unexpected " + name + "\n";
    return text;
}

/** POSTs a JSON body to the stand-in's control endpoint; returns the parsed answer. */
nlohmann::json postControl (const std::string& path, const nlohmann::json& body)
{
    std::unique_ptr<CURL, decltype (&curl_easy_cleanup)> curl (curl_easy_init(), &curl_easy_cleanup);
    std::string answer;
    const auto target = "http://127.0.0.1:" + std::to_string (kwtest::StandIn::get().port ("control")) + path;
    const auto text = body.dump();
    curl_easy_setopt (curl.get(), CURLOPT_URL, target.c_str());
    curl_easy_setopt (curl.get(), CURLOPT_PROXY, "");
    curl_easy_setopt (curl.get(), CURLOPT_TIMEOUT, 20L);
    curl_easy_setopt (curl.get(), CURLOPT_WRITEFUNCTION, +[] (char* data, size_t size, size_t n, void* out)
    {
        static_cast<std::string*> (out)->append (data, size * n);
        return size * n;
    });
    curl_easy_setopt (curl.get(), CURLOPT_WRITEDATA, &answer);
    curl_easy_setopt (curl.get(), CURLOPT_COPYPOSTFIELDS, text.c_str());
    if (curl_easy_perform (curl.get()) != CURLE_OK)
        throw std::runtime_error ("the stand-in's control endpoint did not answer " + path);
    return nlohmann::json::parse (answer);
}

/** A generated test library that the stand-in serves: its record, the folder of its parts and the trees
    its install must leave. */
struct GeneratedLibrary
{
    std::unique_ptr<kwtest::TempDir> folder;
    nlohmann::json record; ///< as the web API serves it, with files

    uint64_t versionId() const { return record["library_version_id"]; }
    uint64_t mapId() const { return record["download_library_map_id"]; }
    std::string name() const { return record["installation_folder"]; }
    fs::path expected (const std::string& tree) const { return folder->path() / "expected" / tree; }

    size_t partCount() const
    {
        size_t count = 0;
        for (const auto& file : record["files"])
            count += file["parts"].size();
        return count;
    }

    /** The record without its files, as a refresh of the library list brings it. */
    nlohmann::json listed() const
    {
        auto copy = record;
        copy["files"] = nlohmann::json::array();
        return copy;
    }
};

class EndToEnd : public kwtest::AppTest
{
protected:
    void SetUp() override
    {
        KW_SKIP_UNLESS_TEST_CA_TRUSTED();
        if (! kwtest::haveProgram ("python3"))
            KW_SKIP_GROUP ("python3", "python3 is needed to make the test libraries");
        ::unsetenv ("VST_PATH");
        AppTest::SetUp();
        app->setApiServer (kwcore::Http::Endpoint::makeSecure ("localhost", std::to_string (kwtest::StandIn::get().port ("https"))));
        location = home->path() / "Libraries";
        fs::create_directories (location);
        // The status poll of the pages: every controller's status, as the UI reads it.
        app->setLibraryStatusUpdateCallback (50, [this] (uint64_t versionId, kwcore::LibraryDownloaderStatus s)
        {
            std::lock_guard guard (polledLock);
            polled[versionId] = s;
        });
    }

    /** Makes a library of the given kind (see make_test_libraries.py) with ids of this test's own and adds
        it to the stand-in: owned by the test user, or offered as a free product. */
    GeneratedLibrary generate (const std::string& kind, bool tovik = false)
    {
        static std::atomic<uint64_t> counter { 0 };
        const auto unique = static_cast<uint64_t> (::getpid() % 100000) * 100 + counter++;
        GeneratedLibrary library;
        library.folder = std::make_unique<kwtest::TempDir> ("kwe2e");
        const auto name = "E2E " + kind + " " + std::to_string (unique);
        const auto result = kwtest::runCommand ({ "python3", std::string (KW_SOURCE_ROOT) + "/tools/standin/make_test_libraries.py",
                                                  "--out", library.folder->path().string(), "--kind", kind,
                                                  "--map-id", tovik ? "0" : std::to_string (3000000 + unique),
                                                  "--product-id", std::to_string (5000000 + unique),
                                                  "--part-id-base", std::to_string ((500000 + unique) * 100),
                                                  "--key-prefix", "e2e/" + std::to_string (unique), "--folder", name,
                                                  "--settings-key", "E2E" + std::to_string (unique), "--part-size", "40000" });
        if (result.exitCode != 0)
            throw std::runtime_error ("make_test_libraries.py failed: " + result.output);
        std::ifstream in (library.folder->path() / "library.json");
        auto body = nlohmann::json { { "library", nlohmann::json::parse (in) } };
        if (tovik)
            body["tovik"] = true;
        else
            body["person_id"] = userPersonId;
        library.record = postControl ("/libraries", body);
        return library;
    }

    /** Greeted, signed in and refreshed with the library, and its install location set. */
    void prepare (const GeneratedLibrary& library)
    {
        signInWith ({ library.listed() });
        ASSERT_EQ (app->getLibrary (library.versionId()).files.size(), 0u) << "the run asks for the file list itself";
        std::promise<kwcore::SetInstallLocationResponse> answer;
        auto future = answer.get_future();
        app->setInstallLocation (app->getLibrary (library.versionId()), VECore::Filesystem::Path (juce::String (location.string())),
                                 [&answer] (kwcore::SetInstallLocationResponse r) { answer.set_value (r); });
        const auto response = kwtest::await (future);
        ASSERT_TRUE (response.success) << response.message;
    }

    /** The library's status as the last poll reported it. */
    kwcore::LibraryDownloaderStatus polledStatus (const GeneratedLibrary& library)
    {
        std::lock_guard guard (polledLock);
        return polled[library.versionId()];
    }

    /** The library's status in its record (the run's end updates it). */
    kwcore::LibraryDownloaderStatus status (const GeneratedLibrary& library) { return app->getLibrary (library.versionId()).status; }

    /** Starts a full download and waits (bounded) until the run has ended installed or failed. */
    kwcore::LibraryDownloaderStatus runToEnd (const GeneratedLibrary& library)
    {
        app->startLibraryDownload (app->getLibrary (library.versionId()), kwcore::downloadTypeFull);
        EXPECT_TRUE (eventually ([&]
        {
            const auto s = status (library);
            return s.runState == 0 && (s.stage == 7 || s.stage == 8);
        }, std::chrono::seconds (90)));
        return status (library);
    }

    /** This installation's web-API request names after the refresh, without the percentage reports. */
    std::vector<std::string> runRequestNames() const
    {
        std::vector<std::string> names;
        for (const auto& entry : requests())
        {
            const std::string name = entry.value ("request", "");
            if (name != "hello" && name != "login" && name != "getLibraries" && name != "getPrivileges"
                && name != "updateLibraryDownloadPercentage")
                names.push_back (name);
        }
        return names;
    }

    /** Fetches of a library's part contents. */
    std::vector<std::string> contentFetches (const GeneratedLibrary& library) const
    {
        std::set<std::string> keys;
        for (const auto& file : library.record["files"])
            for (const auto& part : file["parts"])
                keys.insert (part["amazon_key"].get<std::string>());
        std::vector<std::string> fetched;
        for (const auto& entry : kwtest::StandIn::get().journal ("/content/", "https"))
        {
            const auto path = entry.value ("path", "");
            const auto slash = path.find ('/', std::string ("/content/").size());
            char* decoded = curl_unescape (path.c_str() + slash + 1, 0);
            const std::string key = decoded;
            curl_free (decoded);
            if (keys.count (key) != 0)
                fetched.push_back (key);
        }
        return fetched;
    }

    fs::path installFolder (const GeneratedLibrary& library) const { return location / library.name(); }

    fs::path location;
    std::mutex polledLock;
    std::map<uint64_t, kwcore::LibraryDownloaderStatus> polled;
};
} // namespace

TEST_F (EndToEnd, ALibraryInstallsThroughTheCore)
{
    const auto library = generate ("full");
    prepare (library);
    const auto end = runToEnd (library);

    EXPECT_EQ (end.stage, 7);
    EXPECT_EQ (end.runState, 0);
    EXPECT_EQ (end.shortText, "Installed");
    EXPECT_EQ (end.installPercent, 100.0);

    // Content unzipped and moved below the install folder, byte for byte, and nothing else left there.
    const auto expectedInstall = treeOf (library.expected ("install"));
    const auto installed = treeOf (installFolder (library));
    EXPECT_EQ (expectedInstall, installed) << differences (expectedInstall, installed);

    // Content went through the in-process unzipper, the plug-in through the privileged helper.
    EXPECT_TRUE (logged ("Unzipping - Samples.zip.download to " + (installFolder (library) / "Samples").string()));
    EXPECT_TRUE (logged ("unzipping completed"));
    EXPECT_TRUE (logged ("Preparing Privileged Unzip"));
    EXPECT_TRUE (logged ("Unzipping - Kw Test Synth.vst3.zip.download to " + (home->path() / ".vst3").string()));
    EXPECT_TRUE (logged ("privileged unzipping completed"));

    // The VST3 bundle in ~/.vst3 and the Service Center files, exactly.
    for (const std::string tree : { ".vst3", ".local/share/Native Instruments/Service Center" })
    {
        const auto expected = treeOf (library.expected ("home") / tree);
        const auto actual = treeOf (home->path() / tree);
        EXPECT_EQ (expected, actual) << tree << "\n" << differences (expected, actual);
    }

    // The content folders registered in the shared properties file; the registry placeholders applied.
    const auto properties = kwcore::readSharedProperties (kwcore::getSharedPropertiesFile (false));
    const std::string key = library.record["tandrel_settings_key"];
    ASSERT_EQ (properties.count (key), 1u);
    const auto folderText = [&] (const std::string& name) { return juce::String ((installFolder (library) / name).string()); };
    EXPECT_EQ (properties.at (key).at ("samples"), std::vector<juce::String> { folderText ("Samples") });
    EXPECT_EQ (properties.at (key).at ("presets"), std::vector<juce::String> { folderText ("Presets") });
    plat::FileContentDirRegistry registry (fs::path (app->getAppData().getSettingsFolder().getFullPathName().toStdString())
                                           / plat::FileContentDirRegistry::fileName);
    const auto registryKey = "SOFTWARE\\Native Instruments\\" + library.name();
    for (const auto view : { plat::ContentDirRegistry::View::bits32, plat::ContentDirRegistry::View::bits64 })
        EXPECT_EQ (registry.getValue (view, registryKey, "ContentDir"), (installFolder (library) / "NKS").string());

    // The web API heard of each stage in order, always for this library.
    const auto names = runRequestNames();
    std::vector<std::string> expected { "startLibraryDownload", "getLibrary" };
    expected.insert (expected.end(), library.partCount(), "getLibraryFilePartUrl");
    expected.push_back ("startLibraryInstall");
    expected.push_back ("finishLibraryInstall");
    EXPECT_EQ (names, expected);
    int lastPercentage = -1;
    for (const auto& entry : requests())
    {
        const auto& data = entry["data"];
        const std::string name = entry.value ("request", "");
        if (data.contains ("download_library_map_id"))
        {
            EXPECT_EQ (data["download_library_map_id"], library.mapId()) << name;
        }
        if (name == "startLibraryDownload")
        {
            EXPECT_EQ (data["is_full_download"], 1);
        }
        if (name == "finishLibraryInstall")
        {
            EXPECT_EQ (data["install_location"], location.string());
        }
        if (name == "updateLibraryDownloadPercentage")
            lastPercentage = std::max (lastPercentage, data["percentage"].get<int>());
    }
    EXPECT_EQ (lastPercentage, 100);

    // Every part fetched once, over TLS.
    auto fetched = contentFetches (library);
    EXPECT_EQ (fetched.size(), library.partCount());
    std::sort (fetched.begin(), fetched.end());
    EXPECT_EQ (std::adjacent_find (fetched.begin(), fetched.end()), fetched.end());
}

TEST_F (EndToEnd, AFreeLibraryIsRequestedThenInstalled)
{
    const auto library = generate ("plain", true);
    ASSERT_EQ (library.mapId(), 0u);
    prepare (library);
    const auto end = runToEnd (library);
    EXPECT_EQ (end.stage, 7) << end.longText;

    const auto granted = requests ("requestTovikLibrary");
    ASSERT_EQ (granted.size(), 1u);
    EXPECT_EQ (granted[0]["data"]["product_id"], library.record["product_id"]);
    const auto names = runRequestNames();
    ASSERT_GE (names.size(), 3u);
    EXPECT_EQ (names[0], "startLibraryDownload");
    EXPECT_EQ (names[1], "requestTovikLibrary");
    EXPECT_EQ (names[2], "getLibrary");
    EXPECT_EQ (names.back(), "finishLibraryInstall");
    EXPECT_EQ (requests ("startLibraryDownload")[0]["data"]["download_library_map_id"], 0);
    // Every request after the grant names the library's new map id.
    const auto getLibrary = requests ("getLibrary");
    ASSERT_EQ (getLibrary.size(), 1u);
    const auto newMapId = getLibrary[0]["data"]["download_library_map_id"].get<uint64_t>();
    EXPECT_NE (newMapId, 0u);
    for (const auto& name : { "getLibraryFilePartUrl", "startLibraryInstall", "finishLibraryInstall" })
    {
        for (const auto& entry : requests (name))
        {
            EXPECT_EQ (entry["data"]["download_library_map_id"], newMapId) << name;
        }
    }

    const auto expected = treeOf (library.expected ("install"));
    const auto installed = treeOf (installFolder (library));
    EXPECT_EQ (expected, installed) << differences (expected, installed);
}

TEST_F (EndToEnd, ALibraryWithoutFilesEnds)
{
    const auto library = generate ("empty");
    prepare (library);
    const auto end = runToEnd (library);
    EXPECT_EQ (end.runState, 0);
    EXPECT_EQ (end.stage, 7) << end.longText;
    EXPECT_EQ (requests ("getLibraryFilePartUrl").size(), 0u);
    EXPECT_EQ (requests ("finishLibraryInstall").size(), 1u);
}

TEST_F (EndToEnd, AStopDuringTheDownloadInstallsNothingAndTheNextStartCompletes)
{
    const auto library = generate ("plain");
    // The first part comes slowly, so the stop meets the download.
    const std::string firstKey = library.record["files"][0]["parts"][0]["amazon_key"];
    auto partFile = firstKey;
    std::replace (partFile.begin(), partFile.end(), '/', '_');
    partFile = (library.folder->path() / "parts" / partFile).string();
    ASSERT_TRUE (fs::exists (partFile)) << partFile;
    for (const std::string source : { "cdn", "s3" })
        kwtest::StandIn::get().script ("/content/" + source + "/" + firstKey, { { "body_file", partFile }, { "throttle", 8000 } });
    prepare (library);
    app->startLibraryDownload (app->getLibrary (library.versionId()), kwcore::downloadTypeFull);
    ASSERT_TRUE (eventually ([&] { return polledStatus (library).stage == 5; }, std::chrono::seconds (30)));
    ASSERT_TRUE (eventually ([&] { return ! contentFetches (library).empty(); }, std::chrono::seconds (30)));

    // Choosing the other download source rebuilds the runs: the running one is stopped and waited for.
    app->setCloudFrontSelected (false);
    EXPECT_TRUE (eventually ([&] { return polledStatus (library).runState == 0 && polledStatus (library).stage == 0; }))
        << "a fresh run waits";
    EXPECT_TRUE (requests ("startLibraryInstall").empty());
    EXPECT_FALSE (fs::exists (installFolder (library) / "Samples"));
    EXPECT_FALSE (requests ("pauseLibraryDownload").empty()) << "a stop tells the web API";

    kwtest::StandIn::get().script ("/content/s3/" + firstKey, { { "body_file", partFile } });
    const auto end = runToEnd (library);
    EXPECT_EQ (end.stage, 7) << end.longText;
    const auto expected = treeOf (library.expected ("install"));
    const auto installed = treeOf (installFolder (library));
    EXPECT_EQ (expected, installed) << differences (expected, installed);
}
