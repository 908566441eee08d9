/*
 * Builds product records for tests without a core or a server. A test names the fields it cares
 * about in a RecordSpec, record() copies them into a library record, and productOf() hands a list
 * of those to a product. report() makes the matching status for tests that feed a change in
 * afterwards.
 */
#pragma once

#include <facade/OwnedProduct.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kwtest
{
/** The fields of a library record that the product tests choose; the rest keep their defaults. */
struct RecordSpec
{
    // Becomes library_version_id, the id by which look-ups, status reports and pausing find a
    // library. Several versions of one library share libraryId and differ here.
    std::uint64_t mapId = 1;
    std::uint64_t libraryId = 1;
    std::uint64_t version = 1;
    bool installed = false;
    std::int32_t stage = 0;
    std::int32_t runState = 0;
    double downloadPercent = 0.0;
    double installPercent = 0.0;
    std::uint64_t bytes = 0;
    std::uint64_t fallbackBytes = 0;
    std::string title = "Solo Strings";
    std::string group = "Solo Strings";
    bool tovik = false;
    std::uint64_t releaseDate = 0;
};

inline kwcore::OwnedLibrary record (const RecordSpec& spec)
{
    kwcore::OwnedLibrary library;
    library.library_version_id = spec.mapId;
    library.library_id = spec.libraryId;
    library.internal_version_number = spec.version;
    library.is_installed = spec.installed;
    library.status.stage = spec.stage;
    library.status.runState = spec.runState;
    library.status.downloadPercent = spec.downloadPercent;
    library.status.installPercent = spec.installPercent;
    library.bytes_to_download = spec.bytes;
    library.size_fallback = spec.fallbackBytes;
    // The spec holds UTF-8 bytes, so the conversion is spelled out to keep titles beyond ASCII
    // intact.
    library.title_without_version_number = juce::String::fromUTF8 (spec.title.c_str());
    library.display_group = juce::String::fromUTF8 (spec.group.c_str());
    library.is_tovik = spec.tovik;
    library.range_name = "Standard";
    library.release_date = spec.releaseDate;
    return library;
}

// The order of the specs matters: the first one gives the product its name and key.
inline OwnedProduct productOf (const std::vector<RecordSpec>& specs)
{
    std::vector<kwcore::OwnedLibrary> libraries;
    for (const auto& spec : specs)
        libraries.push_back (record (spec));
    OwnedProduct product;
    product.setLibraries (libraries);
    return product;
}

/** A status report with the given stage and run state, and the record's other defaults. */
inline kwcore::LibraryDownloaderStatus report (std::int32_t stage, std::int32_t runState = 0)
{
    kwcore::LibraryDownloaderStatus status;
    status.stage = stage;
    status.runState = runState;
    return status;
}
} // namespace kwtest
