/*
 * Builds the JSON a library request would return, nested from the inside out: a library holds one
 * file, which holds one part, and reply() wraps a body into a Response. Each call makes a new
 * object, so a test can change or erase fields without affecting others. The functions are inline
 * because the header may be included by several test sources.
 */
#pragma once

#include <kwcore/api/Response.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

namespace kwtest
{
/** A part object as the web API sends it. */
inline nlohmann::json partJson (std::uint64_t partId = 501)
{
    // The id is a parameter so that a test can build parts that differ. The size is 1024 * 1024
    // bytes.
    return { { "part_id", partId },     { "amazon_key", "libs/strings/part1" }, { "checksum", "0cc175b9c0f1b6a831c399e269772661" },
             { "part_position", 1 },    { "bytes", 1048576 },                  { "temporary_filename", "strings.zip.part1" } };
}

/** A file object with one part. */
inline nlohmann::json fileJson (std::uint64_t bytesUncompressed = 10)
{
    // The explicit array() makes "parts" a one-element array, where bare braces around a single
    // JSON value can be taken as a copy of that value. Sizes are not summed across levels: the
    // file says 10 bytes by default while its part says 1048576, so a test that compares them must
    // set them itself.
    return { { "title", "Strings" },
             { "version_number", "1.2.0" },
             { "file_id", 31 },
             { "filename", "strings.zip" },
             { "temporary_filename", "strings.zip.tmp" },
             { "cloudfront_hostname", "cdn.example.invalid" },
             { "amazon_bucket", "bucket" },
             { "is_compressed", 1 },
             { "bytes_uncompressed", bytesUncompressed },
             { "operating_system_target", 10 },
             { "installation_target", 0 },
             { "installation_path", "" },
             { "installation_order", 1 },
             { "tandrel_registration_key", "samples" },
             { "tandrel_registration_path", "Samples" },
             { "checksum", "900150983cd24fb0d6963f7d28e17f72" },
             { "parts", nlohmann::json::array ({ partJson() }) } };
}

/** A complete library object (without "tandrel_plugin_id", which is optional). */
inline nlohmann::json libraryJson (std::uint64_t mapId = 7001)
{
    // The empty prerequisites use array() so that they are sent as [] and not as null. Disk space,
    // 190, equals the 100 uncompressed plus the 90 downloaded bytes.
    return { { "product_id", 12 },
             { "release_date", 1700000000 },
             { "is_tovik", 0 },
             { "download_library_map_id", mapId },
             { "internal_version_number", 3 },
             { "order_id", 44 },
             { "order_item_id", 45 },
             { "library_id", 46 },
             { "library_version_id", 47 },
             { "is_installed", 0 },
             { "is_resettable", 1 },
             { "installation_folder", "Strings" },
             { "sampler", 20 },
             { "tandrel_settings_key", "strings" },
             { "display_group", "Strings" },
             { "title_without_version_number", "Strings" },
             { "range_name", "Core" },
             { "version_number", "1.2.0" },
             { "pack_shot_url", "https://img.example.invalid/p.png" },
             { "banner_url", "https://img.example.invalid/b.png" },
             { "html", "<p>Strings</p>" },
             { "delivery_media", 1 },
             { "bytes_uncompressed", 100 },
             { "bytes_to_download", 90 },
             { "bytes_required_on_disk", 190 },
             { "size_fallback", 5 },
             { "image_url_pack_shot_1x", "a" },
             { "image_url_pack_shot_2x", "b" },
             { "image_url_cinemascope_1x", "c" },
             { "image_url_cinemascope_2x", "d" },
             { "prerequisite_download_library_map_ids", nlohmann::json::array() },
             { "files", nlohmann::json::array ({ fileJson() }) } };
}

// The HTTP outcome is a completed 200 whatever the status is, so passing false gives a request
// that was delivered but refused in its body, not a transport error.
inline kwcore::Api::Response reply (nlohmann::json body, bool status, std::string message = {})
{
    return kwcore::Api::Response (std::move (body), std::move (message), kwcore::Http::Outcome::completed (200), status);
}
} // namespace kwtest
