#pragma once

#include <kwcore/properties/SharedProperties.h>

#include <juce_core/juce_core.h>

#include <functional>
#include <mutex>

namespace kwcore
{
/** How reading a shared properties file went. */
enum class SharedPropertiesReadState
{
    ok,         ///< read (a missing or empty file is an empty table)
    invalid,    ///< not valid: an empty table; the file's content was kept beside it (keptCopy)
    unreadable  ///< the file exists but could not be read, or an invalid file could not be kept
};

struct LoadedSharedProperties
{
    SharedProperties table;
    SharedPropertiesReadState state = SharedPropertiesReadState::ok;
    juce::File keptCopy; ///< the ".bad" copy of an invalid file
};

/** Reads a shared properties file. An invalid file (not JSON, or a path that is not a string) is logged and
    its content kept as "<file>.bad" before anything can overwrite it; when that name already holds other
    content, the next free "<file>.bad.<n>" is used, so an older copy is never replaced. */
LoadedSharedProperties loadSharedProperties (const juce::File& file);

/** The table of a file; never raises (invalid or unreadable files read as an empty table). */
SharedProperties readSharedProperties (const juce::File& file);

/** The process-wide lock that every read-change-write cycle of a shared properties file holds. */
std::recursive_mutex& sharedPropertiesLock();

/** Writes the table (CR LF line ends) to a temporary file beside the file and renames it into place. The
    caller holds sharedPropertiesLock(). False, logged, when it failed; the old file then stays. */
bool saveSharedProperties (const juce::File& file, const SharedProperties& table);

/** One read-change-write cycle under the process-wide lock. Refuses to write (false, logged) when the file
    could not be read. An exception from `change` leaves the file untouched and is passed on. */
bool updateSharedPropertiesFile (const juce::File& file, const std::function<void (SharedProperties&)>& change);

/** Brings the source's settings keys into the destination: keys the destination lacks are added, keys it has
    keep its own categories. Without a destination file the source is copied. Parse errors of either file are
    raised and leave the destination as it was; a missing or unreadable source, or an unreadable
    destination, gives false. */
bool mergeSharedPropertiesFile (const juce::File& source, const juce::File& destination);

/** Whether the file's modification time is later than the one this function reported last (one value for
    the whole process, starting at the epoch). */
bool propertiesFileChanged (const juce::File& file);
} // namespace kwcore
