/*
 * Brings the settings of an elevated account to the desktop session's user when the process runs
 * as another account. Each file is mapped to its place under that user, compared by presence, age
 * and size, and merged or copied only if the comparison gives a reason. Afterwards the file gets
 * the current time, and it and the folders created for it are handed to the session user. A failed
 * copy is logged rather than reported to the caller, so the second file is still tried.
 */
#include <kwcore/migration/SettingsMigration.h>

#include <kwcore/folders/UserPaths.h>
#include <kwcore/properties/SettingsFolderFiles.h>
#include <kwcore/properties/SharedPropertiesFile.h>
#include <kwcore/properties/SiblingTempFile.h>

#include <VECore/Logging/JuceStringFormatter.h>
#include <platform/UserAccounts.h>

#include <spdlog/spdlog.h>

#include <fstream>
#include <sstream>
#include <vector>

namespace kwcore
{
namespace
{
/** Copies a settings file as every settings writer writes one: into a temporary file beside the target,
    mode 0600, given to the desktop user when running for one, flushed and renamed over the target. A copy
    that fails leaves the target as it was. */
bool copySettingsFile (const juce::File& source, const juce::File& target)
{
    std::ifstream in (source.getFullPathName().toStdString(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    // An empty source sets the fail bit of bytes, not of in, so it passes as empty content; only a
    // file that cannot be opened or read ends here.
    if (! in.is_open() || in.bad())
    {
        spdlog::error ("Unable to read {}", source.getFullPathName());
        return false;
    }
    const auto content = bytes.str();

    SiblingTempFile temp (target);
    if (! temp.open() || ! temp.write (content.data(), content.size()))
    {
        spdlog::error ("Unable to write {} - {}", target.getFullPathName(), temp.error());
        return false;
    }
    // Ownership changes before the rename, so the target does not first appear under the elevated
    // account. A failure here only warns, and the copy goes on.
    if (isRunningAsOtherUser())
    {
        const auto owner = getSessionUserName().toStdString();
        if (! plat::giveToUser (temp.file().getFullPathName().toStdString(), owner))
            spdlog::warn ("Unable to give {} to the user {}", target.getFullPathName(), owner);
    }
    if (! temp.commit (0600))
    {
        spdlog::error ("Unable to write {} - {}", target.getFullPathName(), temp.error());
        return false;
    }
    return true;
}
} // namespace

SettingsCopyReason compareSettingsFiles (const juce::File& elevatedFile, const juce::File& userFile)
{
    if (! isRegularFile (userFile))
        return SettingsCopyReason::userFileMissing;

    const auto modified = [] (const juce::File& file) { return file.exists() ? file.getLastModificationTime().toMilliseconds() : 0; };
    // Times are in milliseconds. With 5000 against 4000 the user's file is older; with equal
    // times, 120 bytes against 100 gives sizeDiffers. Equal sizes then give noCopy without the
    // contents being read.
    if (modified (elevatedFile) > modified (userFile))
        return SettingsCopyReason::userFileOlder;
    if (elevatedFile.getSize() != userFile.getSize())
        return SettingsCopyReason::sizeDiffers;
    return SettingsCopyReason::noCopy;
}

juce::String describeCopyReason (SettingsCopyReason reason)
{
    switch (reason)
    {
        case SettingsCopyReason::noCopy: return "No Copy";
        case SettingsCopyReason::userFileMissing: return "User path file doesn't exist";
        case SettingsCopyReason::userFileOlder: return "User path file is older than Admin path file";
        case SettingsCopyReason::sizeDiffers: return "User path file does not match size of Admin path file";
    }
    return "Unknown";
}

void migrateSettingsFile (const juce::File& elevatedFile)
{
    const auto userFile = toSessionUserPath (elevatedFile);
    const auto reason = compareSettingsFiles (elevatedFile, userFile);
    if (reason == SettingsCopyReason::noCopy)
        return;

    const bool isSharedProperties = elevatedFile == getSharedPropertiesFile (true);
    if (! isSharedProperties && reason == SettingsCopyReason::sizeDiffers)
    {
        // The user's file is at least as new: an older copy must not replace it.
        spdlog::info ("Not copying {} to {} - the user's file is newer", elevatedFile.getFullPathName(), userFile.getFullPathName());
        return;
    }

    // The folders made here and the copied file belong to the session's user, who must be able to change
    // them on the next normal start.
    std::vector<juce::File> madeHere;
    // Must run before the folders are created, as it records the ones still missing, outermost
    // first. If /home/u/.config exists and the file belongs in a/b below it, the list becomes a,
    // then a/b. The second condition stops at the root, which is its own parent.
    for (auto folder = userFile.getParentDirectory(); ! folder.isDirectory() && folder != folder.getParentDirectory();
         folder = folder.getParentDirectory())
        madeHere.insert (madeHere.begin(), folder);

    const auto folder = userFile.getParentDirectory();
    if (! folder.isDirectory())
        (void) folder.createDirectory();

    spdlog::info ("Copying {} to {} - {}", elevatedFile.getFullPathName(), userFile.getFullPathName(), describeCopyReason (reason));

    bool copied = false;
    try
    {
        copied = isSharedProperties ? mergeSharedPropertiesFile (elevatedFile, userFile) : copySettingsFile (elevatedFile, userFile);
    }
    catch (const std::exception& e)
    {
        spdlog::error ("{}", e.what());
    }
    // After a copy, the current time makes the user's file the newer one, so a later run does not
    // see it as older until the elevated file changes again.
    const bool stamped = userFile.setLastModificationTime (juce::Time::getCurrentTime());

    if (isRunningAsOtherUser())
    {
        madeHere.push_back (userFile);
        const auto owner = getSessionUserName().toStdString();
        // A folder whose creation failed is still in the list, so each path is tested before it is
        // given away.
        for (const auto& made : madeHere)
            if (made.exists() && ! plat::giveToUser (made.getFullPathName().toStdString(), owner))
                spdlog::warn ("Unable to give {} to the user {}", made.getFullPathName(), owner);
    }

    if (! copied || ! stamped)
        spdlog::info ("Unable to copy properties file from: {} to {}", elevatedFile.getFullPathName(), userFile.getFullPathName());
}

void migrateSettingsToSessionUser()
{
    migrateSettingsFile (getSharedPropertiesFile (true));
    migrateSettingsFile (getSettingsFolderPath().getChildFile ("kw.conf"));
}

void migrateSettingsIfRunningAsOtherUser()
{
    if (isRunningAsOtherUser())
        migrateSettingsToSessionUser();
}
} // namespace kwcore
