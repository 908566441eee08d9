/*
 * Decides which folder pages the first-run wizard shows and carries out what the user picks on
 * them. The default folder is created while the page list is built, and a record shared through
 * the page remembers whether that happened here. A later choice stores its path in the core first,
 * then uses the record to decide whether the default folder has to go again. Failures to create or
 * remove a folder are logged and the wizard carries on.
 */
#include <root/OnboardingFolders.h>

#include <facade/KestrowInterface.h>

#include <platform/MountTable.h>

#include <spdlog/spdlog.h>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace
{
constexpr int vst2 = 3;

bool folderExists (const std::optional<juce::File>& stored)
{
    return stored.has_value() && stored->isDirectory();
}

// The mount table is read afresh on each call, and only an exact match counts: with a volume
// mounted at /mnt/usb, that path is a root but /mnt/usb/music is not.
bool isVolumeRoot (const juce::File& folder)
{
    const auto path = folder.getFullPathName();
    if (path == "/")
        return true;
    const auto table = plat::MountTable::read ("/proc/self/mountinfo");
    const auto entry = table.find (std::filesystem::path (path.toStdString()));
    return entry.has_value() && entry->mountPoint == std::filesystem::path (path.toStdString());
}
} // namespace

std::vector<OnboardingFolders::Page> OnboardingFolders::pagesNeeded (KestrowInterface& core)
{
    std::vector<Page> pages;
    const auto add = [&pages] (Kind kind, const char* title, const char* subtitle, const juce::File& folder)
    {
        if (folder == juce::File())
            return;
        auto record = std::make_shared<DefaultFolder>();
        record->folder = folder;
        ensureFolderExists (*record);
        // The folder has just been created, so the chooser normally opens in the default folder
        // itself; an ancestor is used only when creation failed.
        pages.push_back ({ kind, title, subtitle, record, nearestExistingFolder (folder) });
    };

    if (! folderExists (core.getContentPath()))
        add (Kind::content, "PREFERENCES_DEFAULT_CONTENT_PATH_TITLE", "PREFERENCES_DEFAULT_CONTENT_PATH_SUBTITLE", core.getDefaultContentFolder());
    if (! core.getPluginPathOverride (vst2, true).has_value())
        add (Kind::vst2Bit32, "PREFERENCES_VST2_32_INSTALL_PATH_TITLE", "PREFERENCES_VST2_32_INSTALL_PATH_SUB_TITLE",
             core.getPluginInstallPath (vst2, true));
    if (core.is64BitSystem() && ! folderExists (core.getPluginPathOverride (vst2, false)))
        add (Kind::vst2Bit64, "PREFERENCES_VST2_64_INSTALL_PATH_TITLE", "PREFERENCES_VST2_64_INSTALL_PATH_SUB_TITLE",
             core.getPluginInstallPath (vst2, false));
    return pages;
}

void OnboardingFolders::folderChosen (KestrowInterface& core, const Page& page, const juce::File& chosen)
{
    if (page.kind == Kind::content)
        core.setContentPath (chosen);
    else
        core.setPluginPathOverride (vst2, page.kind == Kind::vst2Bit32, chosen);

    auto& record = *page.defaultFolder;
    // Without createdHere, a folder that existed before the wizard would be removed too. The flag
    // is cleared after a removal and kept after a failed one, so a later choice tries again.
    if (chosen == record.folder || ! record.createdHere)
        return;
    // rmdir removes an empty folder only: whatever the user put there stays.
    if (::rmdir (record.folder.getFullPathName().toRawUTF8()) != 0 || record.folder.exists())
        spdlog::error ("Unable to remove directory: {}", record.folder.getFullPathName().toStdString());
    else
        record.createdHere = false;
}

juce::File OnboardingFolders::defaultChosen (KestrowInterface& core, const Page& page)
{
    auto& record = *page.defaultFolder;
    if (page.kind == Kind::content)
        core.setContentPath (core.getDefaultContentFolder());
    else
        core.setPluginPathOverride (vst2, page.kind == Kind::vst2Bit32, record.folder);
    // An earlier choice may have removed the folder; making it again sets createdHere again.
    ensureFolderExists (record);
    return record.folder;
}

bool OnboardingFolders::ensureFolderExists (DefaultFolder& record)
{
    // An existing folder leaves createdHere as it is, so a repeated call does not forget that the
    // wizard made it.
    if (record.folder.isDirectory())
        return true;
    if (record.folder.createDirectory().wasOk() && record.folder.isDirectory())
    {
        record.createdHere = true;
        return true;
    }
    spdlog::error ("Unable to create default content directory: {}", record.folder.getFullPathName().toStdString());
    return false;
}

juce::File OnboardingFolders::nearestExistingFolder (const juce::File& path)
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    if (path == juce::File())
        return home;
    auto folder = path;
    // The root is its own parent, which ends the climb. If only /data exists, /data/a/b gives
    // /data, or home when /data is a mount point.
    while (! folder.exists() && folder.getParentDirectory() != folder)
        folder = folder.getParentDirectory();
    return isVolumeRoot (folder) ? home : folder;
}
