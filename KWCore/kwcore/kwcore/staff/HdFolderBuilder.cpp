/*
 * Prefixes the part files of a folder with a map id, by copying or by renaming, and reports each
 * step through the callbacks. run checks the folders, and copyAll and renameAll differ only in the
 * folder and the flag they pass to handleAll, which lists the files once, checks the names and
 * then works file by file. A negative result travels back as a refusal, any other as the number of
 * failures. The folders, the prefix and the mode are fixed at construction; the atomic cancel flag
 * is what another thread may change during a build.
 */
#include <kwcore/staff/HdFolderBuilder.h>

#include <kwcore/staff/FileCount.h>
#include <kwcore/staff/PortableNames.h>

#include <VECore/Filesystem/FileListing.h>
#include <VECore/Filesystem/Filesystem.h>

#include <map>

namespace kwcore
{
HdFolderBuilder::HdFolderBuilder (uint64_t mapId, const VECore::Filesystem::Path& from, const VECore::Filesystem::Path& to, CopyOrRename how)
    : source (from), destination (to), prefix (targetPrefix (mapId, to)), mode (how)
{
}

VECore::Filesystem::Path HdFolderBuilder::targetPrefix (uint64_t mapId, const VECore::Filesystem::Path& folder)
{
    // The result is the start of a path, not a folder: map id 42 and folder /hd give /hd/42-, and
    // handleAll appends a.part to get /hd/42-a.part.
    return folder.getChildFile (juce::String (mapId) + "-");
}

void HdFolderBuilder::sendMessage (const juce::String& text) const
{
    // Calling an empty std::function would throw, so an unset callback is skipped.
    if (onMessage)
        onMessage (text);
}

void HdFolderBuilder::sendProgress (unsigned int filesDone, uint64_t filesTotal) const
{
    if (onProgress)
        onProgress (filesDone, filesTotal);
}

bool HdFolderBuilder::run()
{
    cancelled = false;
    const bool copying = mode == CopyOrRename::Copy;
    // Renaming never reads the source folder, so only a copy needs it to exist.
    if (copying && ! VECore::Filesystem::isDirectory (source.getFullPathName()))
    {
        sendMessage (source.getFullPathName() + " is not a directory");
        return false;
    }
    // The result of the creation is not looked at; the check after it decides, and it also accepts
    // a folder that was there before.
    createDestination();
    if (! VECore::Filesystem::isDirectory (destination.getFullPathName()))
    {
        sendMessage (destination.getFullPathName() + " is not a directory");
        return false;
    }

    const int failures = copying ? copyAll() : renameAll();
    // The refusal was already reported by namesCollide, and no marker is written.
    if (failures < 0)
        return false;
    // Tested before the marker is appended, so a cancelled build adds none. Files finished by then
    // stay as they are.
    if (cancelled)
    {
        sendMessage ("Cancelled");
        return false;
    }
    destination.getChildFile (markerName).appendText (markerText, false, false, "\n");
    if (failures > 0)
    {
        sendMessage ((copying ? "Copying failed for " : "Renaming failed for ") + describeFileCount (static_cast<uint64_t> (failures)));
        return false;
    }
    sendMessage (copying ? "Copying complete" : "Renaming complete");
    return true;
}

void HdFolderBuilder::createDestination() { destination.createDirectory(); }

std::vector<VECore::Filesystem::Path> HdFolderBuilder::findPartFiles (const VECore::Filesystem::Path& folder)
{
    juce::Array<VECore::Filesystem::Path> found;
    VECore::Filesystem::findChildFiles (folder, found, juce::File::findFiles | juce::File::ignoreHiddenFiles, false, "*.part");
    return { found.begin(), found.end() };
}

int HdFolderBuilder::copyAll() { return handleAll (source, true); }

int HdFolderBuilder::renameAll() { return handleAll (destination, false); }

int HdFolderBuilder::handleAll (const VECore::Filesystem::Path& folder, bool copying)
{
    const auto parts = findPartFiles (folder); // taken once, so renamed files are not met again
    if (namesCollide (parts))
        return -1;
    int failures = 0;
    unsigned int done = 0;
    for (const auto& file : parts)
    {
        if (cancelled)
            break;
        const VECore::Filesystem::Path target (prefix.getFullPathName() + file.getFileName());
        if (! (copying ? copyFile (file, target) : renameFile (file, target)))
            ++failures;
        // Failed files count as handled too, so the progress still reaches the total.
        sendProgress (++done, parts.size());
    }
    return failures;
}

bool HdFolderBuilder::namesCollide (const std::vector<VECore::Filesystem::Path>& parts)
{
    std::map<juce::String, juce::String> seen;
    for (const auto& file : parts)
    {
        // emplace keeps the first entry of a key, so existing names the earlier file of the pair.
        // Comparing source names is enough, since every target gets the same prefix.
        const auto [existing, added] = seen.emplace (PortableNames::caseKey (file.getFileName()), file.getFullPathName());
        if (! added)
        {
            sendMessage ("Refusing " + existing->second + " and " + file.getFullPathName()
                         + ": their names differ only in letter case, and a FAT drive or the customer's system keeps one file for both");
            return true;
        }
    }
    return false;
}

bool HdFolderBuilder::copyFile (const VECore::Filesystem::Path& file, const VECore::Filesystem::Path& target)
{
    sendMessage ("Copying " + file.getFullPathName() + " to " + target.getFullPathName());
    // The size comparison below turns a copy that was cut short into a failure.
    const auto expected = VECore::Filesystem::fileSize (file);
    VECore::Filesystem::removeFileOrFolder (target.getFullPathName());
    const bool copied = file.copyFileTo (target) && target.existsAsFile() && VECore::Filesystem::fileSize (target) == expected;
    if (! copied)
        sendMessage ("Error copying " + file.getFullPathName() + " to " + target.getFullPathName());
    return copied;
}

bool HdFolderBuilder::renameFile (const VECore::Filesystem::Path& file, const VECore::Filesystem::Path& target)
{
    sendMessage ("Renaming " + file.getFullPathName() + " to " + target.getFullPathName());
    // Must be read before the move, after which the old path no longer leads to the file.
    const auto expected = VECore::Filesystem::fileSize (file);
    const bool moved = VECore::Filesystem::move (file.getFullPathName(), target) && target.existsAsFile()
                       && VECore::Filesystem::fileSize (target) == expected;
    if (! moved)
        sendMessage ("Error renaming " + file.getFullPathName() + " to " + target.getFullPathName());
    return moved;
}
} // namespace kwcore
