#pragma once

#include "LibraryDownloadSupport.h"

#include <kwcore/tasks/ThreadedLibraryDownloader.h>

#include <platform/FileContentDirRegistry.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace kwtest::library
{
namespace fs = std::filesystem;

/** A library run (the core's downloader) against the stand-in, with this test's library, an install
    location in a temporary folder and the settings files beside it. */
class LibraryRunTest : public LibraryDownloadTest
{
protected:
    kwcore::Tasks::DownloadAndInstallLibrary::Options options()
    {
        kwcore::Tasks::DownloadAndInstallLibrary::Options o;
        o.install.sharedPropertiesFile = juce::File ((folder->path() / "settings/Vestrane.properties").string());
        o.install.contentDirs = std::make_shared<plat::FileContentDirRegistry> (folder->path() / "settings/nks.json");
        o.secondLength = std::chrono::milliseconds (20);
        return o;
    }

    /** The run's record: the stand-in's library without its files (the run asks for them). */
    kwcore::OwnedLibrary runRecord() const
    {
        kwcore::OwnedLibrary library;
        library.product_id = 777;
        library.download_library_map_id = mapId;
        library.installation_folder = "Test";
        library.tandrel_settings_key = "TestKey";
        library.installLocation = juce::File ((folder->path() / "Location").string());
        return library;
    }

    /** Serves this test's library as a whole "getLibrary" record (the stand-in's test record lacks the
        library fields that the catalogue's libraries have). */
    void serveFullRecord()
    {
        std::ifstream in (std::string (KW_SOURCE_ROOT) + "/tools/standin/catalogue.json");
        auto full = nlohmann::json::parse (in)["libraries"][0];
        for (auto it = full.begin(); it != full.end();)
            it = it.key().rfind ("standin_", 0) == 0 ? full.erase (it) : std::next (it);
        for (const auto& [k, v] : record.items())
            full[k] = v;
        script ("getLibrary", { { "reply", { { "status", true }, { "library", full } } } });
    }

    std::unique_ptr<kwcore::ThreadedLibraryDownloader> makeRun()
    {
        if (! record.is_null())
            serveFullRecord();
        return std::make_unique<kwcore::ThreadedLibraryDownloader> (*client, maker, appData, 123456, options());
    }

    /** Waits (bounded) until the run has called its finished notification. */
    static bool waitForEnd (std::atomic<bool>& finished, std::chrono::seconds limit = std::chrono::seconds (60))
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (! finished && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        return finished;
    }

    std::vector<std::string> requestNames() const
    {
        std::vector<std::string> names;
        for (const auto& entry : requests())
        {
            const std::string name = entry.value ("request", "");
            if (name != "login" && (names.empty() || names.back() != name))
                names.push_back (name);
        }
        return names;
    }

    /** Waits (bounded) until the predicate holds. */
    template <typename Predicate>
    static bool waitUntil (Predicate done, std::chrono::milliseconds limit = std::chrono::seconds (30))
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (! done() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        return done();
    }

    /** How often the content of the part with this key was fetched (from either source). */
    size_t fetchesOfPart (const std::string& partKey) const
    {
        size_t n = 0;
        for (const auto& path : contentFetches())
            if (path.size() >= partKey.size() && path.compare (path.size() - partKey.size(), std::string::npos, partKey) == 0)
                ++n;
        return n;
    }

    /** How often the content of a part of file f was fetched. */
    size_t fetchesOfFile (size_t f) const
    {
        size_t n = 0;
        for (const auto& p : record["files"][f]["parts"])
            n += fetchesOfPart (p["amazon_key"]);
        return n;
    }

    fs::path installed (const std::string& name) const { return folder->path() / "Location/Test/Samples" / name; }
};
} // namespace kwtest::library
