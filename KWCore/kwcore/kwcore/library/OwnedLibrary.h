#pragma once

#include <kwcore/library/ContentWarnings.h>
#include <kwcore/library/LibraryFile.h>
#include <kwcore/tasks/DownloadType.h>
#include <kwcore/tasks/LibraryDownloaderStatus.h>

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace kwcore
{
/** One library the signed-in user owns, as the web API describes it, plus what the core keeps about it on
    this computer (run status, install location, content categories and their warnings).

    A copy shares the content warnings with its original (warnings rebuilt on the core's record show through
    every copy) but has its own alive flag: jobs queued for a record hold a weak reference to that flag and
    leave the record alone once it is false or gone. */
class OwnedLibrary
{
public:
    OwnedLibrary();
    OwnedLibrary (const OwnedLibrary& other);
    OwnedLibrary& operator= (const OwnedLibrary& other);
    ~OwnedLibrary();

    std::uint64_t product_id = 0;
    std::uint64_t download_library_map_id = 0;
    std::uint64_t internal_version_number = 0;
    std::uint64_t order_id = 0;
    std::uint64_t order_item_id = 0;
    std::uint64_t library_id = 0;
    std::uint64_t library_version_id = 0;
    std::uint64_t release_date = 0;
    std::uint64_t bytes_uncompressed = 0;
    std::uint64_t bytes_to_download = 0;
    std::uint64_t bytes_required_on_disk = 0;
    std::uint64_t bytes_largest_file = 0;
    std::uint64_t size_fallback = 0;
    std::int32_t delivery_media = 0;
    LibraryDownloaderStatus status;
    bool is_installed = false;
    bool is_resettable = false;
    bool is_tovik = false;
    juce::String installation_folder;
    juce::File installLocation;
    std::int32_t sampler = 0;
    juce::String tandrel_settings_key;
    juce::StringArray contentCategories;
    std::shared_ptr<ContentWarnings> contentWarnings;
    std::uint32_t tandrel_plugin_id = 0;
    std::vector<LibraryFile> files;
    std::vector<std::uint64_t> prerequisite_download_library_map_ids;
    juce::String display_group;
    juce::String range_name;
    juce::String title_without_version_number;
    juce::String version_number;
    juce::String html;
    juce::String pack_shot_url;
    juce::String banner_url;
    juce::String image_url_pack_shot_1x;
    juce::String image_url_pack_shot_2x;
    juce::String image_url_cinemascope_1x;
    juce::String image_url_cinemascope_2x;
    std::shared_ptr<bool> alive;

    /** The download size, or the fallback size when the web API gave 0. */
    std::uint64_t getBytesToDownload() const;
    /** The disk space a full install needs, or the fallback size when the web API gave 0. */
    std::uint64_t getBytesRequiredOnDisk() const;
    std::uint64_t getBytesUncompressed() const;
    /** The files a run of the type downloads and installs, in list order. The normal download takes every
        file. The repairs take the files whose installed form cannot be checked in place (archives,
        plug-ins, placeholder files) and the content files missing from their place in the install folder;
        the full repair's scan adds the content files it finds damaged. */
    std::vector<LibraryFile> getFiles (DownloadType type = downloadTypeFull) const;

    /** Where an uncompressed content file lies once installed: install folder / installation_path /
        filename. Throws std::invalid_argument for names that would leave the install folder. */
    juce::File getInstalledPath (const LibraryFile& file) const;

    /** The library's folder: the install location's child named by installation_folder, or the location
        itself when it already ends in that name. Throws std::invalid_argument with a readable message when
        the folder name from the web API is not one plain name. */
    juce::File getInstallFolder() const;

    bool isStandardRange() const;
    bool isSampler20() const;

    /** Rebuilds the warnings of the record's content folders from the shared properties file. */
    void refreshContentWarnings();
    /** True when some checked category has no folder that passed. */
    bool hasContentWarnings() const;

    /** The same rebuild against a given properties file (the one refreshContentWarnings reads). */
    void refreshContentWarnings (const juce::File& sharedPropertiesFile);
};

/** The fixed operating-system name that the web API expects. */
std::string getOperatingSystemName();
} // namespace kwcore
