#pragma once

#include <VECore/Filesystem/Path.h>

#include <juce_core/juce_core.h>

#include <filesystem>
#include <string>
#include <system_error>

/** File operations of the core, the helper and the archive code.

    Paths given as juce::String go through toLibraryPath before the system sees them. Errors are errno values
    in std::error_code (generic category). Operations that return bool do not throw for disk errors; only
    move and removeReportingLockedFile write log lines, at error level. Everything here is stateless. */
namespace VECore::Filesystem
{
/** The std::filesystem path for a path text: its UTF-8 bytes with every run of '/' collapsed to one. */
std::filesystem::path toLibraryPath (const juce::String& path);

/** True when the status query succeeds and finds the path (symbolic links are followed). */
bool exists (const juce::String& path);

/** True only when the path is a folder (links followed); a missing path or an error gives false. */
bool isDirectory (const juce::String& path);

/** Removes a file or a whole folder tree. A missing path is success. */
bool removeAll (const juce::String& path);

/** Removes one file or one empty folder, clearing read-only first. A missing path is success. No log. */
bool remove (const juce::String& path);

/** A regular file: remove; anything else that exists: removeAll; missing: true. */
bool removeFileOrFolder (const juce::String& path);

/** Moves a file or a folder tree to destination, replacing an existing file or empty folder there.

    Creates the destination's missing parent folders. Between file systems the source is copied whole to
    a temporary sibling of the destination, renamed into place, and then removed; when that fails the
    destination holds what it held before (an existing file there is kept aside and put back) and no
    temporary is left. Returns false (and logs) on failure, true when the source is now at the
    destination or source and destination are the same path. A missing source gives false without a log. */
bool move (const juce::String& source, juce::File destination);

/** Removes the path (a file or a folder tree) and returns the removal's error. When the removal failed and
    the path is a regular file that some process holds open, logs "<path> open elsewhere". */
std::error_code removeReportingLockedFile (const juce::String& path);

/** Marks the path as a system entry. Linux has no such attribute: true when the path exists. */
bool addSystemAttribute (const juce::String& path);

/** Gives the path normal attributes: clears read-only (owner read and write on). True on success. */
bool setNormalAttributes (const juce::String& path);

/** Copies a folder tree (links followed, existing files replaced), ignoring its result.
    @throws std::runtime_error "<source> is not a directory" when source is not an existing folder. */
void copyDirectory (const juce::File& source, const juce::File& destination);

/** Replaces the file's content with the text as UTF-8 (no byte-order mark), every line end CR LF. Creates
    the parent folders first. The outcome is not reported. */
void writeTextFile (const juce::File& file, const juce::String& text);

/** The whole file as text (UTF-16 byte-order marks are recognised); empty when the file is missing. */
juce::String loadTextFile (const juce::File& file);

/** loadTextFile as UTF-8. */
std::string loadTextFileUtf8 (const juce::File& file);

/** A copy of the file's full path. */
juce::String fullPathName (const juce::File& file);
} // namespace VECore::Filesystem
