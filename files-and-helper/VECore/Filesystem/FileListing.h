#pragma once

#include <VECore/Filesystem/Path.h>

#include <juce_core/juce_core.h>

#include <cstdint>

/** Folder listings and file sizes that report what the framework's own listing hides.

    juce::File::findChildFiles ends quietly at a folder it cannot read, so a caller cannot tell an empty
    folder from an unreadable one; callers that treat a missing file as deleted need the difference. These
    list with std::filesystem and throw its error instead. Stateless; safe on any thread. */
namespace VECore::Filesystem
{
/** Appends the folder's entries to results, in the order the directory iteration yields them.

    whatToLookFor takes juce::File's flags: findDirectories (1) takes folders, findFiles (2) everything
    that is not a folder (a link counts as what it points to), ignoreHiddenFiles (4) skips names that start
    with ".". Names are matched against the wildcard ("*.part"; several patterns separated by ';') without
    regard to letter case. With recursive, sub-folders are listed too (hidden ones not when hidden entries
    are skipped); a link to a folder is listed but not entered, so a link cannot make the listing loop.
    A folder that does not exist (or is not a folder) lists nothing.
    @throws std::filesystem::filesystem_error when a folder cannot be read. */
void findChildFiles (const Path& folder, juce::Array<Path>& results, int whatToLookFor, bool recursive,
                     const juce::String& wildcard = "*");

/** The file's size in bytes as the file system reports it (links followed); 0 when it cannot be read. */
std::uint64_t fileSize (const Path& path) noexcept;
} // namespace VECore::Filesystem
