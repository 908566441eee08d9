#pragma once

#include "PipelineTestSupport.h"
#include <StandIn.h>
#include <Waiting.h>

#include <kwcore/api/Client.h>
#include <kwcore/folders/SystemFolders.h>
#include <kwcore/http/Http.h>
#include <kwcore/http/HttpMaker.h>
#include <kwcore/settings/AppData.h>

#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <kwcore/library/LibraryFile.h>
#include <kwcore/tasks/DownloadFileTable.h>

#include <curl/curl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <memory>
#include <string>
#include <vector>

namespace kwtest::library
{
/** Every log line written while it exists, with its level. */
class LogLines
{
public:
    struct Line
    {
        spdlog::level::level_enum level;
        std::string text;
    };

    // Lowers the level to trace so that debug lines arrive too, after saving the old one.
    // Instances may nest: each removes just its own sink and puts back the level it found, so they
    // have to end in reverse order. spdlog does not lock the sink list, so none may start or end
    // while another thread logs.
    LogLines() : sink (std::make_shared<Sink>()), logger (target())
    {
        previousLevel = logger->level();
        logger->set_level (spdlog::level::trace);
        logger->sinks().push_back (sink);
    }

    ~LogLines()
    {
        auto& sinks = logger->sinks();
        sinks.erase (std::remove (sinks.begin(), sinks.end(), sink), sinks.end());
        logger->set_level (previousLevel);
    }

    std::vector<Line> lines() const
    {
        std::lock_guard guard (sink->linesLock);
        return sink->captured;
    }

    /** Index of the first line containing the text (at the level when given), or -1. */
    int find (const std::string& text, std::optional<spdlog::level::level_enum> level = {}) const
    {
        // Works on a copy; lines are appended and never removed, so indices from separate calls
        // can be compared to check an order.
        const auto all = lines();
        for (size_t i = 0; i < all.size(); ++i)
            if (all[i].text.find (text) != std::string::npos && (! level || all[i].level == *level))
                return static_cast<int> (i);
        return -1;
    }

    // Counts lines, not matches: a line that holds the text twice counts once.
    int count (const std::string& text) const
    {
        const auto all = lines();
        return static_cast<int> (std::count_if (all.begin(), all.end(), [&] (const Line& l) { return l.text.find (text) != std::string::npos; }));
    }

    std::string all() const
    {
        std::string text;
        for (const auto& line : lines())
            text += line.text + "\n";
        return text;
    }

private:
    struct Sink : spdlog::sinks::base_sink<std::mutex>
    {
        // Guards captured for readers, which do not pass through the mutex base_sink holds while
        // it writes.
        mutable std::mutex linesLock;
        std::vector<Line> captured;

        void sink_it_ (const spdlog::details::log_msg& msg) override
        {
            std::lock_guard guard (linesLock);
            // The payload is a view into the caller's message, so the text is copied to outlive
            // the call.
            captured.push_back ({ msg.level, std::string (msg.payload.data(), msg.payload.size()) });
        }
        void flush_() override {}
    };

    static std::shared_ptr<spdlog::logger> target()
    {
        // get returns null when no logger has that name; the lines then come from the default
        // logger.
        if (auto logger = spdlog::get ("default logger"))
            return logger;
        return spdlog::default_logger();
    }

    std::shared_ptr<Sink> sink;
    std::shared_ptr<spdlog::logger> logger;
    spdlog::level::level_enum previousLevel = spdlog::level::info;
};

struct NoFolders : kwcore::Tandrel::SystemFolders
{
    kwcore::Tandrel::FolderList getPluginInstallPaths (int32_t, bool) const override { return {}; }
    juce::File getSettingsFolder() const override { return {}; }
};

/** A web-API client against the stand-in's TLS listener with an installation id unique to the running
    test, so that its journal entries and scripted behaviours are its own. */
class ApiTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // libcurl reads proxy variables, and a proxy could swallow requests meant for localhost.
        for (const char* name : { "http_proxy", "https_proxy", "HTTPS_PROXY", "HTTP_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY" })
            ::unsetenv (name);
        // A skip returns from this function alone, not from those of derived classes, so they
        // check IsSkipped() before they touch the client, which is still null then.
        KW_SKIP_UNLESS_TEST_CA_TRUSTED();
        guid = testPath ("");
        appData.instanceGuid = guid;
        client = std::make_unique<kwcore::Api::Client> (&appData, &maker, endpoint());
    }

    static kwcore::Http::Endpoint endpoint()
    {
        return kwcore::Http::Endpoint::makeSecure ("localhost", std::to_string (StandIn::get().port ("https")));
    }

    void script (const std::string& request, const nlohmann::json& behaviour) const
    {
        StandIn::get().script ("/api/" + guid + "/" + request, behaviour);
    }

    nlohmann::json requests() const
    {
        auto mine = nlohmann::json::array();
        for (const auto& entry : StandIn::get().journal ("/api/"))
        {
            const auto& data = entry.value ("data", nlohmann::json());
            // The type is tested first, since value() throws on anything but an object. Entries of
            // other tests carry another instance_guid and are left out.
            if (data.is_object() && data.value ("instance_guid", "") == guid)
                mine.push_back (entry);
        }
        return mine;
    }

    NoFolders folders;
    kwcore::AppData appData { "7.1.0-test", folders };
    kwcore::HttpMaker maker { [] { return std::make_unique<kwcore::Http::Http>(); } };
    std::string guid;
    // Declared last so that it is destroyed first, while appData and maker, whose addresses it was
    // given, still exist.
    std::unique_ptr<kwcore::Api::Client> client;
};

/** The stand-in's generated content: byte i of a part is i mod 251. */
inline std::string partBytes (std::size_t length)
{
    std::string bytes (length, '\0');
    // 251 is prime, so the pattern does not line up with power-of-two blocks: content shifted by
    // 4096 bytes is out of step by 80 (4096 mod 251), and a misplaced or skipped block shows. Byte
    // 250 is 250, byte 251 is 0 again.
    for (std::size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<char> (i % 251);
    return bytes;
}

/** A signed-in web-API client against the stand-in, an install folder, and libraries of this test's own
    that the stand-in serves (parts at "/content/cdn/<key>" and "/content/s3/<key>"). */
class LibraryDownloadTest : public ApiTest
{
protected:
    void SetUp() override
    {
        ApiTest::SetUp();
        if (IsSkipped())
            return;
        const auto login = client->login ("user@example.test", "correct horse & battery=staple");
        ASSERT_TRUE (login.isSuccess()) << login.errorMessage();
        folder = std::make_unique<TempDir> ("kwlibdl");
    }

    /** A library of this test: one file per entry of partSizes, with that many parts of those sizes. Part
        files are named "<file>.<n>.part", files "<file>.download". partIds, when given, are the part ids in
        the order of the parts of all files; otherwise ids of this test are made up. Returns the stand-in's
        record. */
    nlohmann::json addLibrary (const std::vector<std::vector<uint64_t>>& partSizes, const std::vector<uint64_t>& partIds = {})
    {
        static std::atomic<uint64_t> counter { 0 };
        // The process id keeps runs apart and the counter keeps calls apart: process 12345 gets
        // 3234500 for its first library and 3234501 for the next. There is room for 100 libraries
        // before the ids reach those of the next process id.
        mapId = 2000000 + static_cast<uint64_t> (::getpid() % 100000) * 100 + counter++;
        // The keys depend on the test and the part names, not on mapId, so a second library in the
        // same test reuses them; tests that count fetches must start from the number before.
        const auto keyBase = guid.substr (1);
        auto files = nlohmann::json::array();
        uint64_t nextPart = 1;
        size_t partIndex = 0;
        for (size_t f = 0; f < partSizes.size(); ++f)
        {
            const auto name = "f" + std::to_string (f + 1);
            auto parts = nlohmann::json::array();
            for (size_t p = 0; p < partSizes[f].size(); ++p)
            {
                const auto partName = name + "." + std::to_string (p + 1) + ".part";
                // With map id 3234500 the first made-up id is 323450001. nextPart runs on across
                // files, so the made-up ids differ within a library, and up to 99 parts also from
                // those of the next one. A partIds list shorter than the parts leaves the rest
                // with made-up ids.
                const auto id = partIndex < partIds.size() ? partIds[partIndex] : (mapId % 10000000) * 100 + nextPart;
                ++partIndex;
                ++nextPart;
                parts.push_back ({ { "part_id", id }, { "amazon_key", keyBase + "/" + partName },
                                   { "part_position", p + 1 }, { "bytes", partSizes[f][p] }, { "temporary_filename", partName } });
            }
            files.push_back ({ { "title", name }, { "version_number", "1.0.0" }, { "file_id", 100 + f }, { "filename", name + ".bin" },
                               { "temporary_filename", name + ".download" }, { "cloudfront_hostname", "" }, { "amazon_bucket", "kw-test" },
                               { "is_compressed", 0 }, { "operating_system_target", 0 }, { "installation_target", 0 },
                               { "installation_path", "Samples" }, { "installation_order", f + 1 }, { "tandrel_registration_key", "" },
                               { "tandrel_registration_path", "" }, { "parts", parts } });
        }
        nlohmann::json library = { { "product_id", 777 }, { "is_tovik", 0 }, { "download_library_map_id", mapId },
                                   { "library_id", 888 }, { "installation_folder", "Test" }, { "files", files } };
        const auto answer = post ("/libraries", nlohmann::json { { "person_id", 4711 }, { "library", library } });
        // The answer holds the checksums, which were not posted, so the helpers read from it
        // rather than from library.
        record = nlohmann::json::parse (answer);
        return record;
    }

    /** The library files of the record, as the run passes them on. */
    std::vector<kwcore::LibraryFile> libraryFiles() const
    {
        std::vector<kwcore::LibraryFile> list;
        for (const auto& f : record["files"])
        {
            kwcore::LibraryFile file;
            file.file_id = f["file_id"].get<uint32_t>();
            file.filename = f["filename"];
            file.temporary_filename = f["temporary_filename"];
            file.checksum = f["checksum"];
            for (const auto& p : f["parts"])
            {
                kwcore::LibraryPart part;
                part.part_id = p["part_id"];
                part.amazon_key = p["amazon_key"];
                part.checksum = p["checksum"];
                part.bytes = p["bytes"];
                part.temporary_filename = p["temporary_filename"];
                file.parts.push_back (part);
            }
            list.push_back (file);
        }
        return list;
    }

    std::vector<kwcore::Tasks::File> taskFiles() const
    {
        std::vector<kwcore::Tasks::File> list;
        // A File looks at the disk when it is built, so leftovers a test wants recognised must be
        // written before this call.
        for (const auto& file : libraryFiles())
            list.emplace_back (file, juce::File (folder->path().string()));
        return list;
    }

    /** The bytes a file of the record consists of. */
    std::string fileBytes (size_t index) const
    {
        std::string bytes;
        // Each part starts its pattern anew, so parts of 3 and 2 bytes give 0 1 2 0 1.
        for (const auto& p : record["files"][index]["parts"])
            bytes += partBytes (p["bytes"].get<size_t>());
        return bytes;
    }

    std::string key (size_t file, size_t part) const { return record["files"][file]["parts"][part]["amazon_key"]; }
    uint64_t partId (size_t file, size_t part) const { return record["files"][file]["parts"][part]["part_id"]; }

    void scriptContent (const std::string& source, const std::string& partKey, const nlohmann::json& behaviour) const
    {
        StandIn::get().script ("/content/" + source + "/" + partKey, behaviour);
    }

    /** This test's "getLibraryFilePartUrl" requests: (part id, content source), oldest first. */
    std::vector<std::pair<uint64_t, int>> partUrlRequests() const
    {
        std::vector<std::pair<uint64_t, int>> list;
        for (const auto& entry : requests())
            if (entry.value ("request", "") == "getLibraryFilePartUrl")
                list.emplace_back (entry["data"]["part_id"].get<uint64_t>(), entry["data"]["content_source"].get<int>());
        return list;
    }

    /** Fetches of this test's part contents, by path ("/content/<source>/<key>"). */
    std::vector<std::string> contentFetches() const
    {
        std::vector<std::string> list;
        for (const auto& entry : StandIn::get().journal ("/content/"))
        {
            const auto path = entry.value ("path", "");
            if (path.find (guid.substr (1)) != std::string::npos)
                list.push_back (path);
        }
        return list;
    }

    std::filesystem::path inFolder (const std::string& name) const { return folder->path() / name; }

    std::string post (const std::string& path, const nlohmann::json& body) const
    {
        std::unique_ptr<CURL, decltype (&curl_easy_cleanup)> curl (curl_easy_init(), &curl_easy_cleanup);
        std::string answer;
        const auto target = "http://127.0.0.1:" + std::to_string (StandIn::get().port ("control")) + path;
        const auto text = body.dump();
        curl_easy_setopt (curl.get(), CURLOPT_URL, target.c_str());
        curl_easy_setopt (curl.get(), CURLOPT_PROXY, "");
        curl_easy_setopt (curl.get(), CURLOPT_TIMEOUT, 120L);
        // The body can arrive in pieces, so each is appended; returning another number than was
        // passed in makes libcurl abort. The plus sign turns the lambda into a plain function
        // pointer, which the variadic setopt needs.
        curl_easy_setopt (curl.get(), CURLOPT_WRITEFUNCTION, +[] (char* data, size_t size, size_t n, void* out) {
            static_cast<std::string*> (out)->append (data, size * n);
            return size * n;
        });
        curl_easy_setopt (curl.get(), CURLOPT_WRITEDATA, &answer);
        curl_easy_setopt (curl.get(), CURLOPT_COPYPOSTFIELDS, text.c_str());
        // An HTTP error status still gives CURLE_OK here; a failed transfer is reported, and what
        // arrived so far is returned.
        EXPECT_EQ (curl_easy_perform (curl.get()), CURLE_OK);
        return answer;
    }

    uint64_t mapId = 0;
    // Holds the latest library: addLibrary replaces it together with mapId.
    nlohmann::json record;
    // Stays null when the test is skipped or the login fails.
    std::unique_ptr<TempDir> folder;
};
} // namespace kwtest::library
