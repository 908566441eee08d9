#pragma once

#include <Waiting.h>
#include <ThrownText.h>
#include <StandIn.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

/** What the tests of the core and of its facade share: waiting for conditions and callbacks, a home folder of
    the test's own, and the web-API replies and installation scripts of the stand-in. */
namespace kwtest
{
template <typename T>
T await (std::future<T>& future, std::chrono::seconds limit = std::chrono::seconds (120))
{
    if (future.wait_for (limit) != std::future_status::ready)
        throw std::runtime_error ("no answer in time");
    return future.get();
}

/** Calls start with a callback and waits (bounded) for its first call; returns the callback's argument.
    A later call of the same callback is ignored. */
template <typename Response, typename Start>
Response awaitCallback (Start start, std::chrono::seconds limit = std::chrono::seconds (120))
{
    auto answer = std::make_shared<std::promise<Response>>();
    auto answered = std::make_shared<std::atomic<bool>> (false);
    auto future = answer->get_future();
    start ([answer, answered] (Response response)
    {
        if (! answered->exchange (true))
            answer->set_value (std::move (response));
    });
    return await (future, limit);
}

/** The same for a callback without arguments. */
template <typename Start>
void awaitCall (Start start, std::chrono::seconds limit = std::chrono::seconds (120))
{
    auto answer = std::make_shared<std::promise<void>>();
    auto answered = std::make_shared<std::atomic<bool>> (false);
    auto future = answer->get_future();
    start ([answer, answered]
    {
        if (! answered->exchange (true))
            answer->set_value();
    });
    await (future, limit);
}


/** Makes the folder this process's home: HOME and the XDG folders below it. */
inline void useAsHome (const std::filesystem::path& folder)
{
    ::setenv ("HOME", folder.c_str(), 1);
    ::setenv ("XDG_CONFIG_HOME", (folder / ".config").c_str(), 1);
    ::setenv ("XDG_DATA_HOME", (folder / ".local/share").c_str(), 1);
    ::setenv ("XDG_CACHE_HOME", (folder / ".cache").c_str(), 1);
}

/** Requests to the stand-in on loopback go direct. */
inline void clearProxyEnvironment()
{
    for (const char* name : { "http_proxy", "https_proxy", "HTTPS_PROXY", "HTTP_PROXY", "all_proxy", "ALL_PROXY", "no_proxy" })
        ::unsetenv (name);
}

/** One web-API library record as the service sends it, without files. */
inline nlohmann::json libraryJson (uint64_t versionId, uint64_t mapId, const std::string& group, const std::string& title,
                                   int sampler = 2, uint64_t bytesOnDisk = 1000, bool installed = false)
{
    return {
        { "product_id", 100 + versionId }, { "release_date", 1546300800 }, { "is_tovik", 0 },
        { "download_library_map_id", mapId }, { "internal_version_number", 1 }, { "order_id", 1 }, { "order_item_id", 1 },
        { "library_id", 300 + versionId }, { "library_version_id", versionId }, { "is_installed", installed ? 1 : 0 },
        { "is_resettable", 1 }, { "installation_folder", "Library " + std::to_string (versionId) }, { "sampler", sampler },
        { "tandrel_settings_key", "Key" + std::to_string (versionId) }, { "tandrel_plugin_id", "0" }, { "display_group", group },
        { "title_without_version_number", title }, { "range_name", "Standard" }, { "version_number", "1.0.0" },
        { "pack_shot_url", "" }, { "banner_url", "" }, { "html", "" }, { "delivery_media", 0 },
        { "bytes_uncompressed", bytesOnDisk / 2 }, { "bytes_to_download", bytesOnDisk / 2 }, { "bytes_required_on_disk", bytesOnDisk },
        { "size_fallback", bytesOnDisk / 2 }, { "image_url_pack_shot_1x", "" }, { "image_url_pack_shot_2x", "" },
        { "image_url_cinemascope_1x", "" }, { "image_url_cinemascope_2x", "" }, { "prerequisite_download_library_map_ids", nlohmann::json::array() },
        { "files", nlohmann::json::array() },
    };
}

/** A successful "getLibraries" reply (a vector, so that one library is not taken for the list itself). */
inline nlohmann::json librariesReply (const std::vector<nlohmann::json>& libraries)
{
    return { { "status", true }, { "error_message", "" }, { "libraries", nlohmann::json (libraries) } };
}

/** A successful greeting that requires the update to version 3.5.0. */
inline nlohmann::json requiredUpdateReply()
{
    return { { "status", true }, { "error_message", "" },
             { "required_update",
               { { "download_from_url", "https://127.0.0.1/update.zip" }, { "file_checksum", "00112233445566778899aabbccddeeff" },
                 { "file_is_compressed", true }, { "file_name", "update.zip" }, { "file_name_in_archive", "setup" },
                 { "file_size", 1234 }, { "release_date", "2024-05-01" }, { "release_date_formatted", "1 May 2024" },
                 { "release_notes", "Fixes" }, { "version_number", "3.5.0" } } } };
}

/** One installation of the core as the stand-in tells it apart: by the instance guid of its requests. */
class StandInInstallation
{
public:
    /** An installation whose guid is unique to the running test. */
    StandInInstallation() : guid (testPath ("")) {}

    const std::string& getGuid() const { return guid; }

    /** Scripts a behaviour for this installation's requests of the given name. */
    void script (const std::string& request, const nlohmann::json& behaviour) const
    {
        StandIn::get().script ("/api/" + guid + "/" + request, behaviour);
    }

    /** This installation's requests of the given name (all when empty), oldest first. */
    nlohmann::json requests (const std::string& name = {}) const
    {
        auto mine = nlohmann::json::array();
        for (const auto& entry : StandIn::get().journal ("/api/"))
        {
            const auto& data = entry.value ("data", nlohmann::json());
            if (data.is_object() && data.value ("instance_guid", "") == guid && (name.empty() || entry.value ("request", "") == name))
                mine.push_back (entry);
        }
        return mine;
    }

private:
    std::string guid;
};
} // namespace kwtest
