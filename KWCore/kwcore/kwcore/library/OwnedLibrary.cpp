/*
 * Gives a library record its copy rules, its sizes and install paths, and the check of its content
 * folders. Copies share one warnings table but each object has its own life flag.
 * refreshContentWarnings looks up the registered folders of each category in the shared
 * properties, tests them on disk and stores the result in that table, from which
 * hasContentWarnings answers without touching the disk.
 */
#include <kwcore/settings/ServiceOperatingSystem.h>
#include <kwcore/library/OwnedLibrary.h>

#include <kwcore/library/ContentKinds.h>
#include <kwcore/library/ServerPaths.h>
#include <kwcore/properties/SettingsFolderFiles.h>
#include <kwcore/properties/SharedPropertiesFile.h>

#include <VECore/Logging/JuceStringFormatter.h>

#include <spdlog/spdlog.h>

#include <filesystem>

namespace kwcore
{
OwnedLibrary::OwnedLibrary()
    : contentWarnings (std::make_shared<ContentWarnings>()), alive (std::make_shared<bool> (true))
{
}

// Relies on the assignment to create the life flag, as this object has none of its own yet.
OwnedLibrary::OwnedLibrary (const OwnedLibrary& other)
{
    *this = other;
}

// Copies member by member because alive must not be copied. A new data member has to be added here
// too, or copies silently lose its value.
OwnedLibrary& OwnedLibrary::operator= (const OwnedLibrary& other)
{
    if (this == &other)
        return *this;

    // The flag speaks for this object, not for its contents. Were the other's flag taken over, the
    // destruction of either object would mark both as gone.
    auto ownFlag = alive ? alive : std::make_shared<bool> (true);
    product_id = other.product_id;
    download_library_map_id = other.download_library_map_id;
    internal_version_number = other.internal_version_number;
    order_id = other.order_id;
    order_item_id = other.order_item_id;
    library_id = other.library_id;
    library_version_id = other.library_version_id;
    release_date = other.release_date;
    bytes_uncompressed = other.bytes_uncompressed;
    bytes_to_download = other.bytes_to_download;
    bytes_required_on_disk = other.bytes_required_on_disk;
    bytes_largest_file = other.bytes_largest_file;
    size_fallback = other.size_fallback;
    delivery_media = other.delivery_media;
    status = other.status;
    is_installed = other.is_installed;
    is_resettable = other.is_resettable;
    is_tovik = other.is_tovik;
    installation_folder = other.installation_folder;
    installLocation = other.installLocation;
    sampler = other.sampler;
    tandrel_settings_key = other.tandrel_settings_key;
    contentCategories = other.contentCategories;
    // Copies the pointer, not the table: a refresh on one copy shows in the others.
    contentWarnings = other.contentWarnings;
    tandrel_plugin_id = other.tandrel_plugin_id;
    files = other.files;
    prerequisite_download_library_map_ids = other.prerequisite_download_library_map_ids;
    display_group = other.display_group;
    range_name = other.range_name;
    title_without_version_number = other.title_without_version_number;
    version_number = other.version_number;
    html = other.html;
    pack_shot_url = other.pack_shot_url;
    banner_url = other.banner_url;
    image_url_pack_shot_1x = other.image_url_pack_shot_1x;
    image_url_pack_shot_2x = other.image_url_pack_shot_2x;
    image_url_cinemascope_1x = other.image_url_cinemascope_1x;
    image_url_cinemascope_2x = other.image_url_cinemascope_2x;
    alive = ownFlag;
    return *this;
}

OwnedLibrary::~OwnedLibrary()
{
    // Whoever still shares the flag can read from it that the object is gone; the flag itself
    // lives on with its last holder.
    if (alive)
        *alive = false;
}

// Zero counts as "not given": with 0 here and a size_fallback of 700 the result is 700.
std::uint64_t OwnedLibrary::getBytesToDownload() const { return bytes_to_download != 0 ? bytes_to_download : size_fallback; }

std::uint64_t OwnedLibrary::getBytesRequiredOnDisk() const
{
    return bytes_required_on_disk != 0 ? bytes_required_on_disk : size_fallback;
}

std::uint64_t OwnedLibrary::getBytesUncompressed() const { return bytes_uncompressed; }

juce::File OwnedLibrary::getInstalledPath (const LibraryFile& file) const
{
    // Built in two steps, folder first and then file name, each with its own label for error
    // texts. getFiles relies on a refused name arriving as std::invalid_argument.
    return childFromServerName (descendantFromServerPath (getInstallFolder(), file.installation_path, "The installation path"),
                                file.filename, "The file name");
}

namespace
{
/** Content that the install moves into place as it is, so that its installed copy can be checked. */
bool isCheckableInPlace (const LibraryFile& file) { return ! file.is_compressed && file.installation_target == 0; }
} // namespace

std::vector<LibraryFile> OwnedLibrary::getFiles (DownloadType type) const
{
    if (type == downloadTypeFull)
        return files;

    std::vector<LibraryFile> selection;
    for (const auto& file : files)
    {
        bool take = true;
        // Other files are selected without a look at the disk, since their presence at the
        // installed path is not checkable.
        if (isCheckableInPlace (file))
        {
            try
            {
                // Presence alone decides; size and checksum are not compared. If the path is
                // refused, take is still true and the file is selected.
                take = ! getInstalledPath (file).existsAsFile();
            }
            catch (const std::invalid_argument&)
            {
                // left to the install, which refuses such names
            }
        }
        if (take)
            selection.push_back (file);
    }
    return selection;
}

juce::File OwnedLibrary::getInstallFolder() const
{
    const auto child = childFromServerName (installLocation, installation_folder,
                                            "The install folder name of \"" + title_without_version_number + "\"");
    const auto parent = child.getParentDirectory();
    // Avoids a doubled folder when the chosen location is already the library's own: location
    // "/Music/Strings" with folder name "Strings" gives "/Music/Strings", not
    // "/Music/Strings/Strings". The names must match exactly.
    if (child.getFileName() == parent.getFileName())
        return parent;
    return child;
}

bool OwnedLibrary::isStandardRange() const { return ! (is_tovik || range_name == "VE Recordings"); }

bool OwnedLibrary::isSampler20() const { return sampler == 20; }

// Also false before the first refresh, while the table has no categories.
bool OwnedLibrary::hasContentWarnings() const { return contentWarnings != nullptr && contentWarnings->anyCategoryWithoutGoodFolder(); }

namespace
{
bool existsAtAll (const juce::String& path, std::filesystem::file_status& status)
{
    std::error_code error;
    // status follows links, so a dangling link counts as missing. A path that cannot be examined,
    // for lack of permission for instance, counts as missing too.
    status = std::filesystem::status (std::filesystem::path (path.toStdString()), error);
    return ! error && status.type() != std::filesystem::file_type::not_found;
}
} // namespace

void OwnedLibrary::refreshContentWarnings (const juce::File& sharedPropertiesFile)
{
    // Returns without clearing anything: warnings stored by an earlier refresh stay.
    if (sampler == 10 || ! is_installed || contentCategories.isEmpty() || download_library_map_id == 0)
        return;

    const auto table = readSharedProperties (sharedPropertiesFile);
    const auto& key = tandrel_settings_key;

    for (const auto& category : contentCategories)
    {
        ContentFolderChecks entries;
        std::vector<juce::String> paths;
        // Both lookups may fail; paths then stays empty, and the empty list stored below makes
        // hasContentWarnings true.
        if (const auto keyEntry = table.find (key); keyEntry != table.end())
            if (const auto categoryEntry = keyEntry->second.find (category); categoryEntry != keyEntry->second.end())
                paths = categoryEntry->second;

        if (paths.empty())
            spdlog::warn ("Warning: {}/{}: No paths found", key, category);

        for (const auto& path : paths)
        {
            const auto prefix = "Warning: " + key + "/" + category + ": \"" + path + "\" ";
            juce::String warning;
            std::filesystem::file_status status;
            if (existsAtAll (path, status))
            {
                if (status.type() != std::filesystem::file_type::directory)
                    warning = prefix + "is not a directory";
                else if (! folderHasExpectedFiles (category, juce::File (path)))
                    warning = prefix + "does not contain any expected filetypes";
            }
            else
            {
                // A missing folder is reported just when its parent exists. If "/Volumes/Disk" is
                // absent too, as with a drive that is not connected, "/Volumes/Disk/Lib" gets no
                // warning and counts as passed. For "/Lib" the cut leaves an empty text, so the
                // root is used.
                auto parent = path.containsChar ('/') ? path.upToLastOccurrenceOf ("/", false, false) : path;
                if (parent.isEmpty() && path.startsWithChar ('/'))
                    parent = "/";
                std::filesystem::file_status parentStatus;
                if (existsAtAll (parent, parentStatus))
                    warning = prefix + "does not exist";
            }

            if (warning.isNotEmpty())
                spdlog::info ("{}", warning);
            // Added even without a warning, because an entry with an empty warning is what marks
            // the category as having a good folder.
            entries.add ({ path, warning });
        }

        // Tested after the checks, so an exempt category still has its findings logged; they are
        // just not stored.
        if (isContentWarningExempt (title_without_version_number, category))
            continue;
        contentWarnings->set (category, entries);
    }
}

void OwnedLibrary::refreshContentWarnings() { refreshContentWarnings (getSharedPropertiesFile (false)); }

std::string getOperatingSystemName() { return serviceOperatingSystem; }
} // namespace kwcore
