/*
 * Loads, changes and saves the settings-key table of a shared properties file. The bytes are read
 * whole and parsed into a table, changes are made to that table in memory, and the result is
 * serialised and swapped in through replaceFileAtomically. When loading meets content that does
 * not parse, it sets a copy aside, and the resulting read state decides whether an update may go
 * on to write. Updating and merging hold the process-wide lock for their whole cycle; loading and
 * saving on their own do not take it. Apart from the table, one atomic timestamp answers whether a
 * file is newer than last reported.
 */
#include <kwcore/properties/SharedPropertiesFile.h>

#include <kwcore/properties/SiblingTempFile.h>

#include <VECore/Logging/JuceStringFormatter.h>

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

namespace kwcore
{
namespace
{
std::filesystem::path toPath (const juce::File& file) { return std::filesystem::path (file.getFullPathName().toStdString()); }

// Follows links, so a link to a regular file counts. A file system error gives false instead of an
// exception.
bool isRegularFile (const juce::File& file)
{
    std::error_code error;
    return std::filesystem::is_regular_file (toPath (file), error) && ! error;
}

// Looks at the link itself, so a link whose target is gone still exists here. readBytes then calls
// it unreadable rather than empty, and an update will not replace it.
bool pathExists (const juce::File& file)
{
    std::error_code error;
    const auto status = std::filesystem::symlink_status (toPath (file), error);
    return ! error && status.type() != std::filesystem::file_type::not_found;
}

/** The file's bytes; "" for a missing file, nothing when it exists but cannot be read. */
std::optional<std::string> readBytes (const juce::File& file)
{
    if (! pathExists (file))
        return std::string();
    if (! isRegularFile (file))
        return std::nullopt;
    std::ifstream stream (toPath (file), std::ios::binary);
    if (! stream.is_open())
        return std::nullopt;
    std::ostringstream content;
    // An empty file inserts nothing, which sets the fail bit of content and not of stream, so it
    // ends up as "" just like a missing file.
    content << stream.rdbuf();
    if (stream.bad())
        return std::nullopt;
    return content.str();
}

/** Keeps the content of an invalid file beside it; the copy's name, or nothing when it could not be kept. */
std::optional<juce::File> keepInvalidContent (const juce::File& file, const std::string& content)
{
    // Tries 100 names in order: n = 0 gives ".bad", n = 1 gives ".bad.1", and the last is
    // ".bad.99".
    for (int n = 0; n < 100; ++n)
    {
        const juce::File copy (file.getFullPathName() + ".bad" + (n == 0 ? juce::String() : "." + juce::String (n)));
        if (pathExists (copy))
        {
            // Reusing an equal copy keeps repeated loads of the same invalid file from adding a
            // new one each time. A copy that cannot be read compares unequal and is passed over.
            if (readBytes (copy) == content)
                return copy; // kept already
            continue;
        }
        // A failed write ends the search at once; only names already taken lead to the next
        // number.
        juce::String error;
        if (replaceFileAtomically (copy, content.data(), content.size(), error))
            return copy;
        spdlog::error ("Unable to keep the invalid settings file: {}", error);
        return std::nullopt;
    }
    spdlog::error ("Unable to keep the invalid settings file {}: too many copies", file.getFullPathName());
    return std::nullopt;
}

std::atomic<juce::int64> lastReportedModification { 0 };
} // namespace

LoadedSharedProperties loadSharedProperties (const juce::File& file)
{
    LoadedSharedProperties result;
    const auto bytes = readBytes (file);
    if (! bytes)
    {
        spdlog::error ("Unable to read {}", file.getFullPathName());
        result.state = SharedPropertiesReadState::unreadable;
        return result;
    }

    try
    {
        parseSharedProperties (result.table, *bytes);
        return result;
    }
    catch (const std::exception&)
    {
        // not JSON, or a path that is not a string: the file is not used, and kept before anyone overwrites it
    }

    // Entries added before the parse raised must not pass for the file's content.
    result.table.clear();
    spdlog::error ("settings file invalid, creating a new one");
    // The state is invalid only once a copy exists, because updateSharedPropertiesFile goes on to
    // overwrite in that state. Without a copy the file holds the only content, so unreadable is
    // reported and the update refuses.
    if (const auto copy = keepInvalidContent (file, *bytes))
    {
        spdlog::error ("invalid settings file saved at {}", copy->getFullPathName());
        result.state = SharedPropertiesReadState::invalid;
        result.keptCopy = *copy;
    }
    else
    {
        result.state = SharedPropertiesReadState::unreadable;
    }
    return result;
}

// Drops the read state, so an empty result does not tell a missing file from a failed read. Use
// updateSharedPropertiesFile for a table that is to be written back.
SharedProperties readSharedProperties (const juce::File& file) { return loadSharedProperties (file).table; }

// Recursive, so a thread already holding it can call the functions here that take it without a
// deadlock.
std::recursive_mutex& sharedPropertiesLock()
{
    static std::recursive_mutex lock;
    return lock;
}

bool saveSharedProperties (const juce::File& file, const SharedProperties& table)
{
    // The serialised text has bare "\n" line ends, so each becomes exactly one "\r\n".
    const auto text = writeSharedProperties (table).replace ("\n", "\r\n").toStdString();
    // A failure to create the folder is not handled here, since the write below then fails and
    // reports it.
    const auto folder = file.getParentDirectory();
    if (! folder.isDirectory())
        (void) folder.createDirectory();

    juce::String error;
    if (replaceFileAtomically (file, text.data(), text.size(), error))
        return true;
    spdlog::error ("Unable to save {}: {}", file.getFullPathName(), error);
    return false;
}

// `change` must not save the same file itself: the table was loaded before it ran, and the save
// afterwards would overwrite the nested write.
bool updateSharedPropertiesFile (const juce::File& file, const std::function<void (SharedProperties&)>& change)
{
    const std::lock_guard<std::recursive_mutex> guard (sharedPropertiesLock());
    auto loaded = loadSharedProperties (file);
    if (loaded.state == SharedPropertiesReadState::unreadable)
    {
        spdlog::error ("Not changing {}: it could not be read", file.getFullPathName());
        return false;
    }
    change (loaded.table);
    return saveSharedProperties (file, loaded.table);
}

// Parses directly instead of through loadSharedProperties, so errors reach the caller and no
// ".bad" copy is made.
bool mergeSharedPropertiesFile (const juce::File& source, const juce::File& destination)
{
    const std::lock_guard<std::recursive_mutex> guard (sharedPropertiesLock());
    // The source is copied byte for byte without parsing, so invalid content raises nothing on
    // this path.
    if (! isRegularFile (destination))
        return source.copyFileTo (destination);

    const auto sourceBytes = readBytes (source);
    const auto destinationBytes = readBytes (destination);
    // readBytes gives "" for a missing source, so the extra check on the source is what tells it
    // from an empty one.
    if (! sourceBytes || ! destinationBytes || ! isRegularFile (source))
        return false;

    SharedProperties sourceTable, destinationTable;
    parseSharedProperties (sourceTable, *sourceBytes);
    parseSharedProperties (destinationTable, *destinationBytes);
    // With keys A and B in the source and B and C in the destination, A is added while B and C
    // stay as they are. The stored entry travels with an added key, so that it is written as the
    // source held it.
    for (const auto& [settingsKey, categories] : sourceTable)
        if (destinationTable.try_emplace (settingsKey, categories).second)
            if (const auto stored = sourceTable.storedEntries.find (settingsKey); stored != sourceTable.storedEntries.end())
                destinationTable.storedEntries.insert_or_assign (settingsKey, stored->second);
    return saveSharedProperties (destination, destinationTable);
}

bool propertiesFileChanged (const juce::File& file)
{
    const auto modified = file.exists() ? file.getLastModificationTime().toMilliseconds() : 0;
    auto last = lastReportedModification.load();
    // A failed exchange reloads `last` and the comparison is made again, so of several threads
    // seeing the same new time only one gets true. With 1000 stored, a time of 1500 gives true
    // once and then false; a missing file counts as 0 and gives false.
    while (modified > last)
    {
        if (lastReportedModification.compare_exchange_weak (last, modified))
            return true;
    }
    return false;
}
} // namespace kwcore
