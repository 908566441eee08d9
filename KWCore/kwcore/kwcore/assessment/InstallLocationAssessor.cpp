/*
 * Checks whether libraries can be installed at a location and condenses the findings into one
 * response. Both assess overloads set the location, let run carry out the checks and finish with
 * makeResponse. The checks share their results through member fields and don't stop at the first
 * problem, except for a location that isn't absolute. They have side effects: a missing folder is
 * created and a test file is written and removed.
 */
#include <kwcore/assessment/InstallLocationAssessor.h>

#include <kwcore/settings/AppData.h>

#include <CoreLib/text/Utf8Text.h>
#include <VECore/Logging/JuceStringFormatter.h>
#include <platform/LinuxOpenFileProbe.h>
#include <platform/LinuxVolumeInfo.h>

#include <spdlog/spdlog.h>

#include <array>
#include <filesystem>
#include <fstream>

namespace kwcore::Tasks
{
namespace
{
std::filesystem::path toPath (const juce::File& file) { return std::filesystem::path (file.getFullPathName().toStdString()); }

bool endsWithPartSuffix (const std::string& name)
{
    return ::Tandrel::stringFromUtf8 (name).endsWithIgnoreCase (".part");
}

/** Whether a "*.part" file lies anywhere below the folder (symbolic links to folders are not followed). */
bool holdsPartFiles (const juce::File& folder)
{
    // The error_code overloads keep the walk from throwing. A folder that can't be opened, or an
    // error on the way, ends the loop and counts as no part files found.
    std::error_code error;
    const auto options = std::filesystem::directory_options::skip_permission_denied;
    for (std::filesystem::recursive_directory_iterator entry (toPath (folder), options, error), end; ! error && entry != end;
         entry.increment (error))
    {
        // Kept apart from the loop's error, so one entry whose type can't be read is passed over
        // without ending the walk.
        std::error_code typeError;
        if (entry->is_regular_file (typeError) && endsWithPartSuffix (entry->path().filename().string()))
            return true;
    }
    return false;
}

/** Whether the plug-in is open in some process: the file itself, or any file below a bundle folder. */
bool isPluginOpen (const juce::File& plugin, const plat::OpenFileProbe& openFiles)
{
    const auto path = toPath (plugin);
    std::error_code error;
    // Anything that isn't a folder is probed directly. A bundle is a folder, so the files inside
    // it are what a process would hold open.
    if (! std::filesystem::is_directory (path, error))
        return openFiles.isOpen (path);

    for (std::filesystem::recursive_directory_iterator entry (path, std::filesystem::directory_options::skip_permission_denied, error), end;
         ! error && entry != end; entry.increment (error))
    {
        std::error_code typeError;
        if (entry->is_regular_file (typeError) && openFiles.isOpen (entry->path()))
            return true;
    }
    return false;
}

/** A name from the web API that is one plain path component. */
bool isPlainName (const juce::String& name)
{
    return name.isNotEmpty() && name != "." && name != ".." && ! name.containsAnyOf ("/\\") && ! name.containsChar (0);
}
} // namespace

// Uses the Linux volume and open-file queries; the other constructor accepts any implementation of
// the two interfaces.
InstallLocationAssessor::InstallLocationAssessor (AppData& store)
    : InstallLocationAssessor (store, plat::LinuxVolumeInfo::instance(), plat::LinuxOpenFileProbe::instance())
{
}

InstallLocationAssessor::InstallLocationAssessor (AppData& store, const plat::VolumeInfo& volumeInfo,
                                                  const plat::OpenFileProbe& probe, std::string helpLink)
    : settings (store), volumes (volumeInfo), openFiles (probe), driveFormatHelpLink (std::move (helpLink))
{
}

void InstallLocationAssessor::assess (AssessInstallLocationResponse& response, const juce::String& folderName,
                                      const VECore::Filesystem::Path& where, uint64_t required, int32_t sampler, bool isTovik,
                                      bool ignoreDriveFormat)
{
    location = where;
    run (folderName, required, sampler, isTovik, ignoreDriveFormat);
    makeResponse (response);
}

void InstallLocationAssessor::assess (AssessInstallLocationResponse& response, const juce::String& folderName,
                                      const juce::String& locationText, uint64_t required, int32_t sampler, bool isTovik,
                                      bool ignoreDriveFormat)
{
    // juce::File expects an absolute path, so other text becomes an empty path instead:
    // "music/libs" ends in run as not absolute, with nothing created on disk.
    location = locationText.startsWithChar ('/') ? VECore::Filesystem::Path (juce::File (locationText)) : VECore::Filesystem::Path();
    run (folderName, required, sampler, isTovik, ignoreDriveFormat);
    makeResponse (response);
}

// Gathers the facts and leaves judging them to makeResponse. The write check goes first because it
// creates a missing folder, which the later volume queries then find.
void InstallLocationAssessor::run (const juce::String& folderName, uint64_t required, int32_t sampler, bool isTovik,
                                   bool ignoreDriveFormat)
{
    installationFolder = folderName;
    bytesRequired = required;
    isAbsolute = location.getFullPathName().startsWithChar ('/');
    // Without an absolute path there is no folder to examine, and the checks below would touch the
    // disk at an unintended place.
    if (! isAbsolute)
        return;

    checkWriteAccess();
    if (shouldCheckSpace (sampler == 20))
        checkFreeSpace();
    if (sampler == 20 && isTovik)
        checkPluginsInUse();
    ensureFolderExists();
    // When the format is to be ignored, formatOk keeps the value it had before.
    if (! ignoreDriveFormat)
        checkDriveFormat();
}

// Tests by really writing a file, which also catches read-only mounts and other refusals that
// permission bits alone don't show.
void InstallLocationAssessor::checkWriteAccess()
{
    const auto& folder = location.file();
    if (! folder.isDirectory() && ! folder.createDirectory().wasOk())
    {
        spdlog::error ("Unable to create {}", folder.getFullPathName());
        writable = false;
        return;
    }

    const auto testFile = folder.getChildFile (testFileName);
    const auto text = juce::String (testFileText).replace ("\n", "\r\n").toStdString();
    if (testFile.existsAsFile())
        (void) testFile.setReadOnly (false); // an earlier test file is replaced
    bool written = false;
    {
        std::ofstream stream (toPath (testFile), std::ios::binary | std::ios::trunc);
        if (stream.is_open())
        {
            stream.write (text.data(), static_cast<std::streamsize> (text.size()));
            // Closed before the state is read: buffered text may reach the disk only now, so an
            // error such as a full disk shows up here.
            stream.close();
            written = ! stream.fail();
        }
    }

    if (written)
    {
        if (testFile.existsAsFile())
        {
            (void) testFile.setReadOnly (false);
            (void) testFile.deleteFile(); // a file left behind is not a reason to refuse the folder
        }
        writable = true;
    }
    else
    {
        writable = false;
    }
}

// Finds the library's folder whether the location is that folder or its parent. For the name
// "Foo", "/data/Foo" is returned as it is, and "/data" gives "/data/Foo" if that folder exists.
// Otherwise the result is an empty File, which callers must test for.
juce::File InstallLocationAssessor::libraryFolder() const
{
    const auto& folder = location.file();
    if (installationFolder.isNotEmpty() && folder.getFileName() == installationFolder)
        return folder;
    if (isPlainName (installationFolder))
    {
        const auto child = folder.getChildFile (installationFolder);
        if (child.isDirectory())
            return child;
    }
    return {};
}

// Decides whether checkFreeSpace has to run. When it answers false it must set enoughSpace itself,
// or makeResponse would warn about space nobody measured.
bool InstallLocationAssessor::shouldCheckSpace (bool isPlayerLibrary)
{
    if (! isPlayerLibrary)
        return true;

    const auto folder = libraryFolder();
    if (folder.getFullPathName().isNotEmpty() && folder.isDirectory() && holdsPartFiles (folder))
    {
        enoughSpace = true; // a partly downloaded library: its space is not measured
        return false;
    }
    return true;
}

void InstallLocationAssessor::checkFreeSpace()
{
    uint64_t total = 0;
    // Stays 0 when the volume can't be described, so any requirement above 0 then counts as not
    // enough space.
    bytesAvailable = 0;
    if (const auto volume = volumes.describe (toPath (location.file())))
    {
        total = volume->totalBytes;
        bytesAvailable = volume->availableBytes;
    }
    // An exact fit is enough: 500 bytes required and 500 available gives true.
    enoughSpace = bytesAvailable >= bytesRequired;

    spdlog::info ("{} has capacity={} - {}, available={} - {}", location.getFullPathName(), total,
                  juce::File::descriptionOfSizeInBytes (static_cast<juce::int64> (total)), bytesAvailable,
                  juce::File::descriptionOfSizeInBytes (static_cast<juce::int64> (bytesAvailable)));
}

// Looks for the plug-in in the folder of each kind and stops at the first one in use, since the
// message names a single plug-in.
void InstallLocationAssessor::checkPluginsInUse()
{
    struct Kind
    {
        int32_t type;
        const char* extension;
    };
    static constexpr std::array<Kind, 3> kinds { { { 1, "aaxplugin" }, { 3, "dll" }, { 4, "vst3" } } };

    for (const auto& kind : kinds)
    {
        auto folder = settings.getPluginInstallPath (kind.type, false);
        // A folder chosen in the settings replaces the default one; an empty choice is ignored.
        if (const auto chosen = settings.getPluginPathOverride (kind.type, false); chosen && chosen->getFullPathName().isNotEmpty())
            folder = *chosen;
        if (folder.getFullPathName().isEmpty())
            continue; // no folder for this kind on this system

        const auto name = juce::String (pluginBaseName) + "." + kind.extension;
        auto plugin = folder.getChildFile (name);
        // For this kind the binary lies deep in a bundle whose folder has the same name, so the
        // path is name/Contents/x64/name. The other kinds are looked up directly, and isPluginOpen
        // searches them if they are folders.
        if (kind.type == 1)
            plugin = plugin.getChildFile ("Contents").getChildFile ("x64").getChildFile (name);

        if (plugin.exists() && isPluginOpen (plugin, openFiles))
        {
            pluginInUse = true;
            pluginInUseName = name;
            return;
        }
    }
}

void InstallLocationAssessor::ensureFolderExists()
{
    if (! location.isDirectory())
        (void) location->createDirectory();
}

void InstallLocationAssessor::checkDriveFormat()
{
    juce::String name;
    // If the volume can't be described, the name stays empty and the format passes.
    if (const auto volume = volumes.describe (toPath (location.file())))
        name = ::Tandrel::stringFromUtf8 (volume->fileSystem).toLowerCase();

    formatChecked = true;
    // The name was lower-cased above, so "exFAT" matches as "exfat": formatOk becomes false and
    // isExfat true, which makeResponse turns into acceptableFormat instead of error.
    formatOk = name != "msdos" && name != "fat32" && name != "exfat";
    isExfat = name == "exfat";
    spdlog::info ("{} has format={}", location.getFullPathName(), name);
}

// Chooses one status and message from the collected facts; the first matching branch wins. A
// folder that is neither writable nor large enough gets only the not-writable error, while
// enoughSpace = false is still passed on in its field.
void InstallLocationAssessor::makeResponse (AssessInstallLocationResponse& response) const
{
    // Reset first, because the caller's object may hold an earlier result and not every branch
    // sets each of the three.
    response.status = AssessInstallLocationResponse::ok;
    response.message.clear();
    response.detail.clear();

    // Every condition that makes the location unusable comes before the warnings the user may pass.
    if (! isAbsolute)
    {
        response.status = AssessInstallLocationResponse::error;
        response.message = notAbsoluteMessage;
    }
    else if (! writable)
    {
        response.status = AssessInstallLocationResponse::error;
        response.message = notWritableMessage;
    }
    else if (! enoughSpace)
    {
        response.status = AssessInstallLocationResponse::warning;
        response.message = notEnoughSpaceMessage;
    }
    else if (pluginInUse)
    {
        response.status = AssessInstallLocationResponse::warning;
        response.message = ("The plugin " + pluginInUseName + " is open in another application\nPlease close any other audio software and try again")
                               .toStdString();
    }
    else if (! formatOk)
    {
        response.status = isExfat ? AssessInstallLocationResponse::acceptableFormat : AssessInstallLocationResponse::error;
        response.message = driveFormatMessage;
        response.detail = driveFormatHelpLink;
    }

    // Copied whatever the status is, so the caller can see facts that the single message leaves
    // out.
    response.location = location;
    response.bytesRequired = bytesRequired;
    response.bytesAvailable = bytesAvailable;
    response.enoughSpace = enoughSpace;
    response.isAbsolute = isAbsolute;
    response.writable = writable;
    response.formatOk = formatOk;
}
} // namespace kwcore::Tasks
