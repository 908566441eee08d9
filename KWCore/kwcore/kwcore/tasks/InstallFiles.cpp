/*
 * Installs one downloaded library: it checks the names sent by the server, unpacks archives, moves
 * plain files into place, finishes plug-ins, fills in placeholder files, registers content paths
 * and finally deletes the downloads. install runs these phases in that fixed order on the caller's
 * thread, because later phases read both the unpacked content and the downloads. Each phase stores
 * its number in step, from which installStatus makes the progress text. stop only sets a flag that
 * install reads between phases. Errors that end the run are stored by fail, while plug-in,
 * placeholder and clean-up problems are at most logged.
 */
#include <kwcore/tasks/InstallFiles.h>

#include <CoreLib/text/Utf8Text.h>

#include <kwcore/library/ByteSize.h>
#include <kwcore/library/ServerPaths.h>
#include <kwcore/properties/SettingsFolderFiles.h>
#include <kwcore/properties/SharedPropertiesFile.h>
#include <kwcore/settings/AppData.h>
#include <kwcore/tasks/Checksum.h>
#include <kwcore/tasks/PluginPlacement.h>

#include <CoreLib/hash/MD5Hasher.h>
#include <VECore/Filesystem/Filesystem.h>
#include <VECore/Zip/ReadArchive.h>

#include <platform/FileContentDirRegistry.h>
#include <platform/LinuxFileAttributes.h>
#include <platform/LinuxVolumeInfo.h>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>

namespace kwcore::Tasks
{
namespace
{
std::string text (const juce::File& f) { return f.getFullPathName().toStdString(); }

// An unset settings folder gives the registry an empty path, rather than a file name appended to
// nothing.
std::shared_ptr<plat::ContentDirRegistry> defaultContentDirs (const AppData& settings)
{
    const auto folder = settings.getSettingsFolder();
    std::filesystem::path file;
    if (folder.getFullPathName().isNotEmpty())
        file = folder.getChildFile (plat::FileContentDirRegistry::fileName).getFullPathName().toStdString();
    return std::make_shared<plat::FileContentDirRegistry> (file);
}

/** The nearest folder that exists, starting at the path itself. */
juce::File nearestExisting (juce::File f)
{
    // The root folder is its own parent, which is what ends the loop when nothing on the way
    // exists. With only /a present, /a/b/c gives /a.
    while (! f.exists() && f.getParentDirectory() != f)
        f = f.getParentDirectory();
    return f;
}
} // namespace

InstallFiles::InstallFiles (AppData& store, Services given)
    : settings (store),
      services (std::move (given)),
      privilegedUnzipper (VECore::PrivilegedHelper::makeClient(), true, "Preparing Privileged Unzip")
{
    if (services.contentDirs == nullptr)
        services.contentDirs = defaultContentDirs (settings);
    // The instance is not owned here, so the pointer gets a deleter that does nothing; the default
    // one would try to delete a shared object.
    if (services.volumes == nullptr)
        services.volumes = std::shared_ptr<const plat::VolumeInfo> (&plat::LinuxVolumeInfo::instance(), [] (const plat::VolumeInfo*) {});
}

InstallFiles::~InstallFiles() = default;

void InstallFiles::log (const std::string& line) const { spdlog::info ("map {}: {}", mapId, line); }

// Stores the message before the outcome. failureMessage and installStatus look at the outcome
// first and only then take the lock, so with the reverse order they could report an error with an
// empty or older text.
void InstallFiles::fail (const std::string& message)
{
    {
        const std::lock_guard guard (errorLock);
        errorMessage = message;
    }
    outcome = TaskOutcome::error;
}

// Interrupts no phase from here; install sees the flag before it starts the next one. install does
// not clear the flag either, so a stop that comes before it makes it skip every phase and return
// stopped.
void InstallFiles::stop() { stopRequested = true; }

bool InstallFiles::isForThisSystem (const LibraryFile& file) const { return FileKind::isForThisSystem (file, settings.is64BitSystem); }

// Can be a null juce::File when this system has no place for the file; renamePlaceholders tests
// for that.
juce::File InstallFiles::getInstallDestination (const LibraryFile& file) const
{
    return InstallPaths (settings).getDestination (installFolder, file);
}

// Downloads lie directly in the install folder under their temporary names, beside the installed
// content. That is why removeFiles has to take them away one by one, and why
// unzipWithChecksumCheck can find a file's entry by its bare name.
juce::File InstallFiles::downloadedFile (const LibraryFile& file) const
{
    return childFromServerName (installFolder, file.temporary_filename, "The download name");
}

// Runs before anything on disk is changed, so a bad name in the last entry cannot leave a
// half-installed library. The paths that the calls return are dropped; what counts is that a
// refused name throws. Such an exception leaves install directly, without fail and without an
// error outcome.
void InstallFiles::checkServerNames() const
{
    const auto plainName = [this] (const std::string& name, const juce::String& what)
    {
        if (name.empty())
            throw std::invalid_argument (what.toStdString() + " is empty");
        childFromServerName (installFolder, name, what);
    };
    for (const auto& file : files)
    {
        // Checked even for files of other systems, because removeFiles later deletes the download
        // of every entry, whatever system it is for.
        plainName (file.temporary_filename, "The download name of \"" + juce::String (file.title) + "\"");
        if (! isForThisSystem (file))
            continue;
        // Only files that are moved under their own name need this one; other archives bring the
        // names of their content with them.
        if (! file.is_compressed || FileKind::isPlaceholder (file))
            plainName (file.filename, "The file name of \"" + juce::String (file.title) + "\"");
        getInstallDestination (file); // contained installation path, known plug-in type
        // The path is used only together with a key, and registerAllSettings skips entries without
        // one in the same way.
        if (! file.tandrel_registration_key.empty())
            descendantFromServerPath (installFolder, file.tandrel_registration_path,
                                      "The registration path of \"" + juce::String (file.title) + "\"");
    }
}

// The run's kind makes no difference here: every file in the library's list is treated alike. The
// library's values are copied into members first, since log needs mapId and checkServerNames needs
// installFolder and files.
TaskOutcome InstallFiles::install (const OwnedLibrary& library, DownloadType)
{
    step = 1;
    outcome = TaskOutcome::none;
    mapId = library.download_library_map_id;
    settingsKey = library.tandrel_settings_key;
    installFolder = library.getInstallFolder();
    files = library.getFiles();

    log ("start installation");
    log ("configured to unzip plugins directly to their final locations");
    checkServerNames();

    if (! stopRequested && unzipFiles() == TaskOutcome::error)
        return outcome;
    if (! stopRequested && moveNormalContent() == TaskOutcome::error)
        return outcome;
    // Has to follow the unpacking, which puts the plug-ins in place, and precede removeFiles,
    // since the plug-in's name is read from the downloaded archive. It returns nothing, so a
    // plug-in that could not be finished does not end the installation by an outcome.
    if (! stopRequested)
        installPlugins();
    if (! stopRequested)
        renameAllPlaceholders();
    if (! stopRequested && registerAllSettings() == TaskOutcome::error)
        return outcome;

    // The last point at which a stop counts. Even if all content is already in place, the result
    // is then stopped and the remaining downloads are kept; once the removal below has begun, it
    // runs to its end and the outcome is completed.
    if (stopRequested)
    {
        outcome = TaskOutcome::stopped;
        return outcome;
    }
    removeFiles();
    outcome = TaskOutcome::completed;
    return outcome;
}

// Splits the archives for this system into those unpacked in this process and those that go
// through the privileged helper. The installation order holds within each list, not across them: a
// plug-in with order 1 is still unpacked after writable content with order 2, because unzipFiles
// works through the whole first list before the second.
std::pair<std::vector<InstallFiles::Pair>, std::vector<InstallFiles::Pair>> InstallFiles::collectArchives() const
{
    // Installation order, ascending; files with the same order value keep their list order.
    std::vector<const LibraryFile*> ordered;
    for (const auto& file : files)
        ordered.push_back (&file);
    std::stable_sort (ordered.begin(), ordered.end(),
                      [] (const LibraryFile* a, const LibraryFile* b) { return a->installation_order < b->installation_order; });

    std::vector<Pair> inProcess, privileged;
    for (const auto* file : ordered)
    {
        if (! file->is_compressed || ! isForThisSystem (*file))
            continue;
        const auto destination = getInstallDestination (*file);
        Pair pair { downloadedFile (*file), destination };
        // Plug-ins take the privileged way even if their folder is writable. For the rest, the
        // destination may not exist yet, so the test is made on the nearest existing folder, the
        // one in which the missing folders would be created.
        if (FileKind::isPlugin (*file) || ! nearestExisting (destination).hasWriteAccess())
            privileged.push_back (std::move (pair));
        else
            inProcess.push_back (std::move (pair));
    }
    return { inProcess, privileged };
}

// Adds up what the archives need per drive and returns the sum over all drives, which becomes the
// total for the progress display. A shortage does not stop the unpacking: it is only logged and
// kept in shortVolumes, so that unzipFiles can explain a later failure. Summing matters: archives
// of 6 GB and 5 GB each fit on a drive with 10 GB free, but together they need 11 GB.
std::uint64_t InstallFiles::checkSpace (const std::vector<Pair>& list)
{
    std::map<std::string, std::uint64_t> required;
    std::map<std::string, std::uint64_t> available;
    std::uint64_t total = 0;
    for (const auto& [archive, destination] : list)
    {
        VECore::Zip::ReadArchive reader (archive);
        // A negative size counts as zero; cast to unsigned it would become a huge requirement.
        const auto size = static_cast<std::uint64_t> (std::max<int64_t> (0, reader.getUncompressedSize()));
        total += size;
        // An archive whose drive cannot be described still counts in the total, but takes no part
        // in the space check.
        if (const auto volume = services.volumes->describe (destination.getFullPathName().toStdString()))
        {
            required[volume->mountPoint.string()] += size;
            // Overwritten, not added up: all archives on one drive share the same free space.
            available[volume->mountPoint.string()] = volume->availableBytes;
        }
    }

    // The list is kept between calls, so without this a shortage found for the first list would be
    // blamed for a failure in the second.
    shortVolumes.clear();
    for (const auto& [volume, bytes] : required)
    {
        const auto free = available[volume];
        if (free < bytes)
        {
            spdlog::error ("Not enough space on {} - Remaining: {} ({}) Required: {} ({})", volume,
                           juce::File::descriptionOfSizeInBytes (static_cast<int64_t> (free)).toStdString(), free,
                           juce::File::descriptionOfSizeInBytes (static_cast<int64_t> (bytes)).toStdString(), bytes);
            shortVolumes.push_back (volume);
        }
    }
    return total;
}

// Finds out after a failed unpacking whether the archive itself was damaged. If its MD5 differs
// from the expected one, the archive is deleted, so that it cannot be taken for a finished
// download again; if it matches, the cause lies elsewhere and the archive stays. Nothing is
// fetched or unpacked again here, and the caller gets the unzipper's result unchanged. The digest
// is computed only after an error, since it means reading the whole file.
InstallFiles::UnzipResult InstallFiles::unzipWithChecksumCheck (const std::function<UnzipResult()>& unzip)
{
    auto result = unzip();
    if (std::get<0> (result) != TaskOutcome::error)
        return result;

    const auto& failed = std::get<2> (result);
    const auto name = failed.getFileName().toStdString();
    const auto match = std::find_if (files.begin(), files.end(), [&name] (const LibraryFile& f) { return f.temporary_filename == name; });
    if (name.empty() || match == files.end())
        return result;

    // Built from the list entry rather than from the path the unzipper reported, so only a
    // download known to this library can be deleted.
    const auto archive = downloadedFile (*match);
    const auto actual = VECore::MD5Hasher::ofFile (archive);
    if (! digestsMatch (actual, match->checksum))
    {
        log ("trying to unzip invalid file - checksums don't match");
        log ("expected checksum - " + match->checksum);
        log ("actual checksum - " + actual);
        log ("deleting file and downloading again - " + text (archive));
        VECore::Filesystem::removeFileOrFolder (archive.getFullPathName());
    }
    return result;
}

// Runs the same phase for both lists, and the privileged one only if the first did not fail. An
// empty list is skipped, and its step number is then never shown.
TaskOutcome InstallFiles::unzipFiles()
{
    const auto [inProcess, privileged] = collectArchives();

    const auto phase = [this] (const std::vector<Pair>& list, std::int32_t phaseStep, Unzipper& with, const char* failedLine,
                               const char* completedLine, const char* errorLine) -> bool
    {
        // Comes before the new step number is stored, so that a status read in the new step
        // already divides by this phase's total.
        phaseBytes = checkSpace (list);
        const auto result = unzipWithChecksumCheck ([&]() -> UnzipResult
        {
            step = phaseStep;
            const auto unzipped = with.unzipToFolder (list);
            std::string message;
            if (unzipped.outcome == TaskOutcome::error)
            {
                message = with.errorMessage();
                log (failedLine);
                if (phaseStep == 3)
                    log (message);
            }
            else
            {
                log (completedLine);
            }
            return { unzipped.outcome, message, unzipped.failedArchive };
        });
        if (std::get<0> (result) != TaskOutcome::error)
            return true;

        auto message = std::get<1> (result);
        // A drive found too small before the unpacking takes precedence over the unzipper's own
        // text. With several such drives the message names the first by mount point, as they were
        // collected from a sorted map.
        if (! shortVolumes.empty())
            message = "Not enough space - the drive " + shortVolumes.front() + " ran out of space";
        else if (message.empty())
            message = "Unzipping failed";
        fail (message);
        spdlog::error ("{}{}", errorLine, message);
        return false;
    };

    if (! inProcess.empty()
        && ! phase (inProcess, 2, unzipper, "unzipping failed", "unzipping completed", "Unzip Error: "))
        return TaskOutcome::error;
    if (! privileged.empty()
        && ! phase (privileged, 3, privilegedUnzipper, "privileged unzipping failed", "privileged unzipping completed",
                    "Privileged Unzip Error: "))
        return TaskOutcome::error;
    return TaskOutcome::completed;
}

// Moves the uncompressed files; placeholders are left to renamePlaceholders, which has to change
// their text first. The first failure ends the phase, and files moved before it stay at their
// destination.
TaskOutcome InstallFiles::moveNormalContent()
{
    step = 4;
    log ("moving normal content");
    for (const auto& file : files)
    {
        if (file.is_compressed || ! isForThisSystem (file) || FileKind::isPlaceholder (file))
            continue;
        const auto destination = getInstallDestination (file);
        if (! destination.exists())
        {
            const auto created = destination.createDirectory();
            if (created.failed())
            {
                log (created.getErrorMessage().toStdString());
                log ("Failed to create directory " + text (destination));
                fail ("Failed to create directory " + text (destination));
                return TaskOutcome::error;
            }
        }
        else if (! destination.isDirectory())
        {
            log ("Target " + text (destination) + " is not a directory.");
            fail ("Target " + text (destination) + " is not a directory.");
            return TaskOutcome::error;
        }
        const auto target = childFromServerName (destination, file.filename, "The file name");
        // On failure moveFile has already stored the message through fail, so only the outcome is
        // passed on here.
        if (! moveFile (downloadedFile (file), target))
        {
            outcome = TaskOutcome::error;
            return TaskOutcome::error;
        }
    }
    log ("moving normal content completed");
    outcome = TaskOutcome::completed;
    return TaskOutcome::completed;
}

// Replaces an existing regular file, but refuses a folder or a symbolic link at the destination.
// The reason for a failure goes to the log, while the stored message is the general installation
// error text.
bool InstallFiles::moveFile (const juce::File& source, const juce::File& destination)
{
    log ("renaming " + text (source) + " to " + text (destination));
    // The link is asked about separately because exists follows links and is false for one whose
    // target is gone.
    if (destination.exists() || destination.isSymbolicLink())
    {
        spdlog::info ("destination file exists so removing it first");
        if (destination.isDirectory() || destination.isSymbolicLink())
        {
            spdlog::error ("destination file is not a regular file - not sure what to do about it");
            fail (installationErrorText);
            return false;
        }
        VECore::Filesystem::setNormalAttributes (destination.getFullPathName());
        VECore::Filesystem::remove (destination.getFullPathName());
    }

    if (VECore::Filesystem::move (source.getFullPathName(), destination))
        return true;

    // A plain rename cannot cross file systems, so the content is copied when the move fails. The
    // result of deleting the source is not checked; removeFiles tries the same path again at the
    // end.
    log ("copying " + text (source) + " to " + text (destination));
    if (source.copyFileTo (destination))
    {
        log ("removing " + text (source));
        VECore::Filesystem::removeAll (source.getFullPathName());
        return true;
    }

    spdlog::error ("rename and copy failed");
    spdlog::error ("\tsource exists: {}", source.existsAsFile());
    spdlog::error ("\tdestination exists: {}", destination.existsAsFile());
    fail (installationErrorText);
    return false;
}

void InstallFiles::installPlugins()
{
    step = 5;
    for (const auto& file : files)
    {
        if (! isForThisSystem (file) || ! FileKind::isPlugin (file))
            continue;
        // The list does not say what the unpacked plug-in is called, so the name comes from the
        // archive. With the name Synth.vst3 only that item in the folder is finished; without a
        // name the whole destination folder is.
        const auto name = determinePluginFileName (downloadedFile (file), FileKind::pluginExtension (file));
        const auto folder = getInstallDestination (file);
        if (name.isEmpty())
            log ("no plug-in name found in the archive of " + file.filename + " - finishing " + text (folder));
        finishInstalledPlugin (name.isEmpty() ? folder : folder.getChildFile (name));
    }
}

void InstallFiles::renameAllPlaceholders()
{
    step = 6;
    for (const auto& file : files)
        if (isForThisSystem (file) && FileKind::isPlaceholder (file))
            renamePlaceholders (file);
}

// Fills in the folder paths of a VST folder placeholder in the downloaded copy, then either
// applies the text as registry values (targets 82 and 84) or moves the file to its destination.
// Other placeholders are moved unchanged. Problems are logged and do not fail the installation.
void InstallFiles::renamePlaceholders (const LibraryFile& file)
{
    const auto source = downloadedFile (file);
    const auto destination = getInstallDestination (file);

    if (FileKind::isVstFolderPlaceholder (file))
    {
        auto content = ::Tandrel::stringFromUtf8 (VECore::Filesystem::loadTextFileUtf8 (source));
        const auto firstVst2 = [this] (bool is32Bit) -> juce::String
        {
            const auto candidates = settings.systemFolders.getPluginInstallPaths (3, is32Bit);
            return candidates.empty() ? juce::String() : candidates.front().getFullPathName();
        };
        const auto presets = installFolder.getChildFile ("NKS").getFullPathName();
        const auto vst32 = firstVst2 (true);
        // Without a folder the placeholder is kept and logged, since replacing it with an empty
        // string would leave a wrong path that no longer shows what is missing. The test for its
        // presence comes first so that the log mentions only placeholders the file contains.
        const auto replaceVst = [this, &content] (const char* placeholder, const juce::String& folder)
        {
            if (! content.contains (placeholder))
                return;
            if (folder.isEmpty())
                log (std::string ("no VST folder on this system for ") + placeholder + " - left as it is");
            else
                content = content.replace (placeholder, folder);
        };
        // The closing dollar sign keeps this from matching inside the variants marked (32) and
        // (64), so the order of the replacements does not matter.
        replaceVst ("$FilepathToTop-VstLevelFolder$", vst32);
        if (file.installation_target == 82 || file.installation_target == 84)
        {
            replaceVst ("$FilepathToTop-VstLevelFolder (32)$", vst32);
            if (settings.is64BitSystem)
                replaceVst ("$FilepathToTop-VstLevelFolder (64)$", firstVst2 (false));
        }
        content = content.replace ("$FilepathToPresetsFolder$", presets);
        VECore::Filesystem::writeTextFile (source, content);
        // Reading the file back is how a failed write is noticed. Line endings are evened out on
        // both sides, because a difference in them alone does not mean that the text was lost.
        if (VECore::Filesystem::loadTextFile (source).replace ("\r\n", "\n") != content.replace ("\r\n", "\n"))
            spdlog::warn ("map {}: could not rewrite the placeholder file {}", mapId, text (source));

        // Uses the text in memory, so the values are right even if the rewrite failed. The file
        // itself is not moved and goes with the other downloads in removeFiles.
        if (file.installation_target == 82 || file.installation_target == 84)
        {
            applyRegistryPlaceholder (file, content);
            return;
        }
    }

    if (destination == juce::File())
    {
        log ("placeholder " + file.filename + " has no destination on this system - it stays until clean-up");
        return;
    }
    destination.createDirectory();
    const auto target = childFromServerName (destination, file.filename, "The file name");
    log ("renaming " + text (source) + " to " + text (target));
    // Goes through the helper because the destination may be a folder that the user cannot write
    // to.
    if (! privilegedUnzipper.helper().rename (source, target))
        spdlog::warn ("map {}: could not move the placeholder file to {}", mapId, text (target));
}

// Reads the text line by line: a line in square brackets sets the key for the values after it, a
// line that starts with a quote holds one value, and others are ignored. After [A\B], the line
// "Dir"="/x" stores the data /x under the name Dir of key A\B. The caller passes only targets 82
// and 84, so whatever is not 82 gets the 64-bit view.
void InstallFiles::applyRegistryPlaceholder (const LibraryFile& file, const juce::String& content)
{
    const auto view = file.installation_target == 82 ? plat::ContentDirRegistry::View::bits32 : plat::ContentDirRegistry::View::bits64;
    std::string key;
    for (auto line : juce::StringArray::fromLines (content))
    {
        line = line.trimEnd();
        if (line.startsWithChar ('['))
        {
            // Cuts at the last closing bracket, so a key that contains one stays whole: [a]b]
            // gives a]b.
            key = line.fromFirstOccurrenceOf ("[", false, false).upToLastOccurrenceOf ("]", false, false).toStdString();
        }
        else if (line.startsWithChar ('"'))
        {
            const auto name = line.fromFirstOccurrenceOf ("\"", false, false).upToFirstOccurrenceOf ("\"", false, false).toStdString();
            const auto data = line.fromFirstOccurrenceOf ("=\"", false, false).upToFirstOccurrenceOf ("\"", false, false).toStdString();
            // The text comes from a downloaded file, so each key and name has to be accepted
            // before it is stored. A refused value is skipped, and the rest of the file is still
            // applied.
            if (! plat::ContentDirRegistry::isAccepted (key, name))
            {
                spdlog::warn ("map {}: refusing the registry value {} of key {} - outside the content folder keys", mapId, name, key);
                continue;
            }
            if (! services.contentDirs->setValue (view, key, name, data))
                spdlog::warn ("map {}: could not store the registry value {} of key {}", mapId, name, key);
        }
    }
}

// Adds the library's content paths to the shared properties file, all in a single update. A
// library without a settings key has nothing to add and completes without touching the file.
// Unlike the placeholder phase, a failure here ends the installation, and the archives are then
// kept.
TaskOutcome InstallFiles::registerAllSettings()
{
    step = 7;
    if (settingsKey.isEmpty())
    {
        log ("no settings to register");
        return TaskOutcome::completed;
    }
    // A file given with the services takes precedence over the default location.
    const auto propertiesFile = services.sharedPropertiesFile.getFullPathName().isNotEmpty() ? services.sharedPropertiesFile
                                                                                            : getSharedPropertiesFile (false);
    propertiesFile.getParentDirectory().createDirectory();

    log ("registering settings with key " + settingsKey.toStdString() + " in " + text (propertiesFile));
    std::vector<juce::File> presetFolders;
    const auto saved = updateSharedPropertiesFile (propertiesFile, [&] (SharedProperties& table)
    {
        log ("loading existing settings");
        log ("updating settings");
        for (const auto& file : files)
        {
            if (! isForThisSystem (file) || file.tandrel_registration_key.empty())
                continue;
            const auto path = descendantFromServerPath (installFolder, file.tandrel_registration_path,
                                                        "The registration path");
            const auto category = juce::String::fromUTF8 (file.tandrel_registration_key.c_str());
            log ("adding path " + settingsKey.toStdString() + "." + file.tandrel_registration_key + " = " + text (path));
            addSharedPropertiesPath (table, settingsKey, category, path.getFullPathName());
            if (category == "presets")
                presetFolders.push_back (path);
        }
        log ("saving settings");
    });
    if (! saved)
    {
        spdlog::error ("map {}: could not save the settings in {}", mapId, text (propertiesFile));
        fail ("Registering settings failed - could not write " + text (propertiesFile));
        return TaskOutcome::error;
    }
    log ("saved settings");

    // Done only after the save has succeeded, and outside the update, so that walking large
    // folders does not prolong it.
    for (const auto& folder : presetFolders)
        makeWritable (folder);
    return TaskOutcome::completed;
}

// Tries to give the folder and everything in it normal attributes with the user's own rights, and
// asks the privileged helper, for the whole folder, only if some item failed. A folder that does
// not exist counts as done.
void InstallFiles::makeWritable (const juce::File& folder)
{
    bool ok = ! folder.exists() || VECore::Filesystem::setNormalAttributes (folder.getFullPathName());
    if (folder.isDirectory())
    {
        // Walked by path, not by juce::File: a name that is not UTF-8 cannot become a juce::String.
        auto& attributes = plat::LinuxFileAttributes::instance();
        std::error_code error;
        for (std::filesystem::recursive_directory_iterator entry (VECore::Filesystem::toLibraryPath (folder.getFullPathName()), error), end;
             ! error && entry != end; entry.increment (error)) // dot files too; links are not followed
        {
            std::error_code typeError;
            // Links are skipped because the change could reach a target outside the folder.
            // setNormal stands before "&& ok" so that it is still called for the remaining entries
            // after one has failed.
            if (! entry->is_symlink (typeError))
                ok = ! attributes.setNormal (entry->path()) && ok;
        }
        // A walk that broke off has left entries unvisited, so it counts as a failure too.
        ok = ok && ! error;
    }
    if (! ok && ! privilegedUnzipper.helper().setWritable (folder))
        spdlog::warn ("map {}: could not make {} writable", mapId, text (folder));
}

// Goes through all entries, including those for other systems that no earlier phase used. A file
// that cannot be removed is only logged, as the content is already installed. The final step makes
// installStatus report "Installed".
void InstallFiles::removeFiles()
{
    step = 8;
    log ("removing files");
    for (const auto& file : files)
    {
        const auto path = downloadedFile (file);
        log ("removing " + text (path));
        if (! VECore::Filesystem::removeFileOrFolder (path.getFullPathName()))
            spdlog::warn ("map {}: could not remove {}", mapId, text (path));
    }
    log ("files removed");
    step = 9;
}

std::string InstallFiles::failureMessage() const
{
    if (outcome != TaskOutcome::error)
        return {};
    const std::lock_guard guard (errorLock);
    return errorMessage;
}

// An error outcome hides the step and returns the stored message without counts. Otherwise the two
// unpacking steps report bytes, while steps 5, 7, 8 and 9 report 1 to 4 out of 4. Steps 1, 4 and 6
// have no case of their own and show "Installing" with zero counts.
InstallStatus InstallFiles::installStatus() const
{
    if (outcome == TaskOutcome::error)
    {
        const std::lock_guard guard (errorLock);
        return InstallStatus (errorMessage, 0, 0);
    }

    const auto percentText = [] (const char* prefix, std::uint64_t done, std::uint64_t total)
    {
        // A first status object serves only to work out the percentage that goes into the text of
        // the second: at 25 percent the text is "Unzipping (25%) ".
        InstallStatus counts ({}, done, total);
        return InstallStatus (prefix + std::to_string (counts.wholePercentComplete()) + "%) ", done, total);
    };
    switch (step.load())
    {
        case 2:
            return percentText ("Unzipping (", unzipper.bytesUnzipped(), phaseBytes);
        case 3:
            return percentText ("Unzipping Plugins (", const_cast<Unzipper&> (privilegedUnzipper).bytesUnzipped(), phaseBytes);
        case 5:
            return InstallStatus ("Installing plugins", 1, 4);
        case 7:
            return InstallStatus ("Registering settings", 2, 4);
        case 8:
            return InstallStatus ("Cleaning up", 3, 4);
        case 9:
            return InstallStatus ("Installed", 4, 4);
        default:
            return InstallStatus ("Installing", 0, 0);
    }
}
} // namespace kwcore::Tasks
