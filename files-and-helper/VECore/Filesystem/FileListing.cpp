/*
 * Lists folders and reads file sizes through std::filesystem. The public listing splits the
 * wildcard into patterns once, and a recursive helper filters the entries and appends them to the
 * caller's array as it goes. When a listing failure is thrown, the results added up to then remain
 * in the array.
 */
#include <VECore/Filesystem/FileListing.h>

#include <VECore/Filesystem/Filesystem.h>

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace VECore::Filesystem
{
namespace
{
bool isMissing (const std::error_code& error)
{
    return error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory;
}

juce::String nameOf (const fs::path& path) { return juce::String (juce::CharPointer_UTF8 (path.filename().c_str())); }

bool matchesAny (const juce::String& name, const juce::StringArray& patterns)
{
    for (const auto& pattern : patterns)
        if (name.matchesWildcard (pattern, true))
            return true;
    return false;
}

void listInto (const fs::path& folder, juce::Array<Path>& results, int whatToLookFor, bool recursive, const juce::StringArray& patterns)
{
    std::error_code error;
    fs::directory_iterator it (folder, error);
    if (error)
    {
        // Also covers a sub-folder deleted after its parent listed it, so such a change does not
        // end the whole walk.
        if (isMissing (error))
            return;
        throw fs::filesystem_error ("Cannot list the folder", folder, error);
    }
    const bool skipHidden = (whatToLookFor & juce::File::ignoreHiddenFiles) != 0;
    for (const fs::directory_iterator end; it != end; it.increment (error)) // a failed step ends at `end` with error set
    {
        const auto& entryPath = it->path();
        const auto name = nameOf (entryPath);
        if (skipHidden && name.startsWithChar ('.'))
            continue;

        std::error_code statusError;
        const bool isFolder = it->is_directory (statusError); // follows links; an error counts as "not a folder"
        const int kind = isFolder ? juce::File::findDirectories : juce::File::findFiles;
        if ((whatToLookFor & kind) != 0 && matchesAny (name, patterns))
            results.add (Path (juce::File (juce::String (juce::CharPointer_UTF8 (entryPath.c_str())))));

        std::error_code linkError;
        // Entering does not depend on the filter above: with findFiles and "*.part", a folder "a"
        // is not added, but its files are still examined.
        if (recursive && isFolder && ! it->is_symlink (linkError))
            listInto (entryPath, results, whatToLookFor, recursive, patterns);
    }
    // Tells a listing that broke off from one that reached its end; without this a partial result
    // would pass for a complete one.
    if (error)
        throw fs::filesystem_error ("Cannot list the folder", folder, error);
}
} // namespace

void findChildFiles (const Path& folder, juce::Array<Path>& results, int whatToLookFor, bool recursive, const juce::String& wildcard)
{
    // An empty wildcard means everything, but " ; " yields only blank patterns, which are removed
    // below, and an empty list matches no name.
    auto patterns = juce::StringArray::fromTokens (wildcard.isEmpty() ? juce::String ("*") : wildcard, ";", "");
    patterns.trim();
    patterns.removeEmptyStrings();
    listInto (toLibraryPath (folder.getFullPathName()), results, whatToLookFor, recursive, patterns);
}

std::uint64_t fileSize (const Path& path) noexcept
{
    std::error_code error;
    const auto size = fs::file_size (toLibraryPath (path.getFullPathName()), error);
    // On failure file_size returns the largest value of its type, which must not reach the caller
    // as a size. A result of 0 can also mean an empty file.
    return error ? 0 : static_cast<std::uint64_t> (size);
}
} // namespace VECore::Filesystem
