#pragma once

#include "LibraryDownloadSupport.h"
#include <ZipMaker.h>

#include <kwcore/tasks/ThreadedLibraryDownloader.h>

#include <platform/FileContentDirRegistry.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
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

    /** A run of a one-file library whose only part comes slowly, stopped while it downloads. */
    struct StoppedRun
    {
        std::unique_ptr<kwcore::ThreadedLibraryDownloader> run;
        bool finished = false; ///< the finished notification had come when stop() returned
    };

    StoppedRun stopWhileDownloading()
    {
        addLibrary ({ { 200000 } });
        scriptContent ("cdn", key (0, 0), { { "body_size", 200000 }, { "throttle", 20000 } });
        StoppedRun stopped { makeRun() };
        auto finished = std::make_shared<std::atomic<bool>> (false);
        stopped.run->finishedNotification = [finished] { *finished = true; };
        stopped.run->start (runRecord(), 0);
        waitUntil ([&] { return stopped.run->getStatus().stage == 5 && stopped.run->getStatus().downloadedBytes > 0; });
        stopped.run->stop();
        stopped.finished = *finished;
        return stopped;
    }

    /** Waits (bounded) until the run has called its finished notification. */
    static bool waitForEnd (std::atomic<bool>& finished, std::chrono::seconds limit = std::chrono::seconds (120))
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
    static bool waitUntil (Predicate done, std::chrono::milliseconds limit = std::chrono::seconds (120))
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

    /** A file of a library whose parts the stand-in serves from files of this test: a zip archive, unzipped
        into "Samples", or a plain file moved there as "<name>.bin". */
    struct ServedFile
    {
        std::vector<kwtest::ZipEntry> entries; ///< the archive's entries; empty for a plain file
        std::string plainBytes;                ///< the plain file's bytes
        uint64_t partSize = 0;
    };

    /** Adds a library of this test whose files are real bytes (files "f1", "f2", ...; parts "f1.1.part",
        ...), split into parts of the given sizes. Sets record and mapId; the bytes of file f are in
        servedBytes[f], the tree its install must leave below "Samples" in expectedTree(). */
    nlohmann::json addServedLibrary (const std::vector<ServedFile>& files)
    {
        static std::atomic<uint64_t> counter { 0 };
        mapId = 50000000 + static_cast<uint64_t> (::getpid() % 100000) * 100 + counter++;
        const auto served = folder->path() / "served";
        fs::create_directories (served);
        servedBytes.clear();
        expectedFiles.clear();
        auto list = nlohmann::json::array();
        uint64_t nextPart = 1;
        for (size_t f = 0; f < files.size(); ++f)
        {
            const auto& file = files[f];
            const auto name = "f" + std::to_string (f + 1);
            const bool compressed = ! file.entries.empty();
            if (compressed)
            {
                const auto archive = served / (name + ".zip");
                kwtest::makeZip (archive, file.entries);
                servedBytes.push_back (kwtest::readFile (archive));
                for (const auto& entry : file.entries)
                    if (! entry.name.empty() && entry.name.back() != '/')
                        expectedFiles[entry.name] = entry.content;
            }
            else
            {
                servedBytes.push_back (file.plainBytes);
                expectedFiles[name + ".bin"] = file.plainBytes;
            }
            const auto& bytes = servedBytes.back();
            auto parts = nlohmann::json::array();
            for (size_t start = 0, p = 1; start < bytes.size(); start += file.partSize, ++p)
            {
                const auto partName = name + "." + std::to_string (p) + ".part";
                const auto partFile = served / partName;
                std::ofstream (partFile, std::ios::binary) << bytes.substr (start, file.partSize);
                parts.push_back ({ { "part_id", (mapId % 10000000) * 100 + nextPart++ }, { "amazon_key", guid.substr (1) + "/" + partName },
                                   { "part_position", p }, { "temporary_filename", partName }, { "standin_file", partFile.string() } });
            }
            list.push_back ({ { "title", name }, { "version_number", "1.0.0" }, { "file_id", 100 + f }, { "filename", name + ".bin" },
                              { "temporary_filename", name + ".download" }, { "cloudfront_hostname", "" }, { "amazon_bucket", "kw-test" },
                              { "is_compressed", compressed ? 1 : 0 }, { "operating_system_target", 0 }, { "installation_target", 0 },
                              { "installation_path", "Samples" }, { "installation_order", f + 1 }, { "tandrel_registration_key", "" },
                              { "tandrel_registration_path", "" }, { "parts", parts } });
        }
        nlohmann::json library = { { "product_id", 777 }, { "is_tovik", 0 }, { "download_library_map_id", mapId },
                                   { "library_id", 888 }, { "installation_folder", "Test" }, { "files", list } };
        record = nlohmann::json::parse (post ("/libraries", nlohmann::json { { "person_id", 4711 }, { "library", library } }));
        return record;
    }

    /** The file a served part's content comes from. */
    std::string servedPartFile (size_t file, size_t part) const
    {
        return (folder->path() / "served" / record["files"][file]["parts"][part]["temporary_filename"].get<std::string>()).string();
    }

    /** Entries of a content archive: count files of size bytes each (printable, not repeating), in folders
        of a hundred, in archive order. */
    static std::vector<kwtest::ZipEntry> contentEntries (size_t count, size_t size, uint32_t seed = 1)
    {
        std::mt19937 random (seed);
        std::uniform_int_distribution<int> letter (0x20, 0x7e);
        std::vector<kwtest::ZipEntry> entries;
        for (size_t i = 0; i < count; ++i)
        {
            char name[64];
            std::snprintf (name, sizeof (name), "Kit%02zu/take%04zu.wav", i / 100, i);
            if (i % 100 == 0)
                entries.push_back ({ std::string (name, 5) + "/", "" });
            std::string content (size, ' ');
            for (auto& c : content)
                c = static_cast<char> (letter (random));
            entries.push_back ({ name, std::move (content) });
        }
        return entries;
    }

    /** Every regular file below "Samples" by relative path, with its bytes. */
    std::map<std::string, std::string> installedTree() const
    {
        std::map<std::string, std::string> tree;
        const auto root = folder->path() / "Location/Test/Samples";
        if (fs::exists (root))
            for (const auto& entry : fs::recursive_directory_iterator (root))
                if (! entry.is_directory())
                    tree[fs::relative (entry.path(), root).string()] = kwtest::readFile (entry.path());
        return tree;
    }

    /** The names of what is missing, differs or is unexpected in the installed tree (empty when it equals
        the served library's content), at most a few of each. */
    std::string treeDifferences() const
    {
        const auto actual = installedTree();
        std::string text;
        size_t shown = 0;
        const auto note = [&] (const std::string& line)
        {
            if (shown++ < 10)
                text += line + "\n";
        };
        for (const auto& [name, bytes] : expectedFiles)
        {
            const auto found = actual.find (name);
            if (found == actual.end())
                note ("missing " + name);
            else if (found->second != bytes)
                note ("differs " + name);
        }
        for (const auto& entry : actual)
            if (expectedFiles.count (entry.first) == 0)
                note ("unexpected " + entry.first);
        if (shown > 10)
            text += std::to_string (shown - 10) + " more\n";
        return text;
    }

    std::vector<std::string> servedBytes;
    std::map<std::string, std::string> expectedFiles;
};
} // namespace kwtest::library
