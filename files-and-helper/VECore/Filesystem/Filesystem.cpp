#include <VECore/Filesystem/Filesystem.h>
#include <VECore/Logging/HeldLines.h>
#include <VECore/Logging/Logging.h>

#include <platform/LinuxFileAttributes.h>
#include <platform/LinuxOpenFileProbe.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <stdexcept>
#include <unistd.h>

namespace fs = std::filesystem;

namespace VECore::Filesystem
{
namespace
{
std::error_code lastError() { return { errno, std::generic_category() }; }

bool isMissingError (const std::error_code& error)
{
    return error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory;
}

/** The highest folder of destination's missing parent chain, or empty when the parent exists. */
juce::File topMissingAncestor (const juce::File& folder)
{
    juce::File top;
    for (auto current = folder; ! current.exists(); current = current.getParentDirectory())
    {
        top = current;
        if (current.getParentDirectory() == current)
            break;
    }
    return top;
}

/** True when the folder holds nothing but (possibly nested) empty folders. */
bool holdsNoFiles (const fs::path& folder)
{
    std::error_code error;
    fs::recursive_directory_iterator it (folder, error), end;
    if (error)
        return false;
    for (; it != end; it.increment (error))
    {
        if (error)
            return false;
        if (! it->is_directory (error) || it->is_symlink (error))
            return false;
    }
    return ! error;
}

/** A name beside destination that nothing uses yet, for the copy of a move between file systems. */
fs::path temporarySibling (const fs::path& destination)
{
    thread_local std::mt19937_64 generator { std::random_device {}() };
    for (;;)
    {
        char suffix[20];
        std::snprintf (suffix, sizeof (suffix), "%016llx", static_cast<unsigned long long> (generator()));
        auto candidate = destination.parent_path() / ("." + destination.filename().string() + ".moving-" + suffix);
        std::error_code error;
        if (! fs::exists (fs::symlink_status (candidate, error)))
            return candidate;
    }
}

/** Whether this process may remove source: it needs write access to the folder that holds it and to every
    folder of its tree. Catches the common refusal before anything is copied. */
std::error_code checkRemovable (const fs::path& source)
{
    auto parent = source.parent_path();
    if (parent.empty())
        parent = ".";
    if (::faccessat (AT_FDCWD, parent.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
        return lastError();

    std::error_code error;
    if (! fs::is_directory (fs::symlink_status (source, error)))
        return {};
    if (::faccessat (AT_FDCWD, source.c_str(), R_OK | W_OK | X_OK, AT_EACCESS) != 0)
        return lastError();
    fs::recursive_directory_iterator it (source, error), end;
    for (; ! error && it != end; it.increment (error))
    {
        std::error_code statusError;
        if (it->is_directory (statusError) && ! it->is_symlink (statusError)
            && ::faccessat (AT_FDCWD, it->path().c_str(), R_OK | W_OK | X_OK, AT_EACCESS) != 0)
            return lastError();
    }
    return error;
}

/** Copies source (a file, a link or a whole folder tree) to temporary, a name that does not exist yet. */
std::error_code copyWhole (const fs::path& source, const fs::path& temporary)
{
    std::error_code error;
    const auto status = fs::symlink_status (source, error);
    if (error)
        return error;

    if (fs::is_symlink (status))
        fs::copy_symlink (source, temporary, error);
    else if (fs::is_directory (status))
    {
        if (fs::create_directory (temporary, error); ! error)
            fs::copy (source, temporary, fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
        if (! error)
            fs::permissions (temporary, status.permissions(), error);
    }
    else if (fs::is_regular_file (status))
        fs::copy_file (source, temporary, error);
    else
        error = std::make_error_code (std::errc::not_supported);
    return error;
}

/** Puts the file kept by keepExisting back at destination, replacing whatever is there now. */
void putKeptFileBack (const fs::path& kept, const fs::path& destination)
{
    if (kept.empty())
        return;
    ::rename (kept.c_str(), destination.c_str());
    ::unlink (kept.c_str()); // still there when kept and destination were links to the same file
}

/** Keeps a second name for the file, link or other non-folder entry at destination, so that it can be put
    back when the move fails after the copy has replaced it. Empty when there is nothing to keep. */
std::error_code keepExisting (const fs::path& destination, fs::path& kept)
{
    kept.clear();
    std::error_code error;
    const auto status = fs::symlink_status (destination, error);
    if (error || ! fs::exists (status) || fs::is_directory (status))
        return {}; // a folder is replaced only while empty: there is nothing to lose

    auto name = temporarySibling (destination);
    if (::link (destination.c_str(), name.c_str()) != 0)
    {
        // A file system without hard links: move the file aside instead.
        if (::rename (destination.c_str(), name.c_str()) != 0)
            return lastError();
    }
    kept = std::move (name);
    return {};
}

/** The move between file systems: the whole source is copied next to the destination, renamed into place
    and then removed. On failure the destination is left as it was: a file that was there before is put
    back, and no temporary stays behind. */
std::error_code moveAcrossFileSystems (const fs::path& source, const fs::path& destination)
{
    if (auto error = checkRemovable (source))
        return error;

    const auto temporary = temporarySibling (destination);
    if (auto error = copyWhole (source, temporary))
    {
        std::error_code ignored;
        fs::remove_all (temporary, ignored);
        return error;
    }

    fs::path kept;
    if (auto error = keepExisting (destination, kept))
    {
        std::error_code ignored;
        fs::remove_all (temporary, ignored);
        return error;
    }

    if (::rename (temporary.c_str(), destination.c_str()) != 0)
    {
        const auto error = lastError();
        std::error_code ignored;
        fs::remove_all (temporary, ignored);
        putKeptFileBack (kept, destination);
        return error;
    }

    std::error_code error;
    const bool sourceIsFolder = fs::is_directory (fs::symlink_status (source, error));
    fs::remove_all (source, error);
    if (error && ! sourceIsFolder)
    {
        // The one file is still in place: take the copy back, so that nothing is duplicated, and put back
        // what the destination held before.
        if (kept.empty())
        {
            std::error_code ignored;
            fs::remove (destination, ignored);
        }
        else
            putKeptFileBack (kept, destination);
        return error;
    }
    // A folder tree that could be removed only in part stays complete at the destination, so that no data
    // is lost; the failure is reported.
    if (! kept.empty())
        ::unlink (kept.c_str());
    return error;
}
} // namespace

fs::path toLibraryPath (const juce::String& path)
{
    const std::string text = path.toStdString();
    std::string collapsed;
    collapsed.reserve (text.size());
    for (const char c : text)
        if (c != '/' || collapsed.empty() || collapsed.back() != '/')
            collapsed += c;
    return fs::path (collapsed);
}

bool exists (const juce::String& path)
{
    std::error_code error;
    const auto status = fs::status (toLibraryPath (path), error);
    return ! error && fs::exists (status);
}

bool isDirectory (const juce::String& path)
{
    std::error_code error;
    const auto status = fs::status (toLibraryPath (path), error);
    return ! error && fs::is_directory (status);
}

bool removeAll (const juce::String& path)
{
    std::error_code error;
    fs::remove_all (toLibraryPath (path), error);
    return ! error;
}

bool remove (const juce::String& path)
{
    const auto target = toLibraryPath (path);
    auto& attributes = plat::LinuxFileAttributes::instance();

    std::error_code error;
    const auto current = attributes.get (target, error);
    if (error)
        return isMissingError (error);
    if (current.readOnly && attributes.setReadOnly (target, false))
        return false;

    const auto status = fs::symlink_status (target, error);
    if (error)
        return isMissingError (error);
    const int result = fs::is_directory (status) ? ::rmdir (target.c_str()) : ::unlink (target.c_str());
    return result == 0;
}

bool removeFileOrFolder (const juce::String& path)
{
    std::error_code error;
    const auto status = fs::symlink_status (toLibraryPath (path), error);
    if (error)
        return isMissingError (error);
    if (fs::is_regular_file (status))
        return remove (path);
    return removeAll (path);
}

bool move (const juce::String& source, juce::File destination)
{
    if (! exists (source))
        return false;

    const auto parent = destination.getParentDirectory();
    juce::File createdTop;
    if (! parent.isDirectory())
    {
        createdTop = topMissingAncestor (parent);
        if (parent.createDirectory().failed())
        {
            spdlog::error ("Move Error: Unable to create Dst Dir - Src: {}, Dst: {}", source,
                           destination.getFullPathName());
            return false;
        }
    }

    const auto from = toLibraryPath (source);
    const auto to = toLibraryPath (destination.getFullPathName());
    if (from == to)
        return true;

    std::error_code error;
    if (::rename (from.c_str(), to.c_str()) != 0)
    {
        error = lastError();
        if (error == std::errc::cross_device_link)
            error = moveAcrossFileSystems (from, to);
    }
    if (! error)
        return true;

    spdlog::error ("Move Error: {} - Src: {}, Dst: {}", error.message(), source, destination.getFullPathName());
    if (createdTop != juce::File() && holdsNoFiles (toLibraryPath (createdTop.getFullPathName())))
        removeAll (createdTop.getFullPathName());
    return false;
}

std::error_code removeReportingLockedFile (const juce::String& path)
{
    const auto target = toLibraryPath (path);
    std::error_code error;
    fs::remove_all (target, error);

    if (error)
    {
        std::error_code statusError;
        const auto status = fs::status (target, statusError);
        if (! statusError && fs::is_regular_file (status)
            && plat::LinuxOpenFileProbe::instance().isOpen (target))
            Logging::error ("{} open elsewhere", path);
    }
    return error;
}

bool addSystemAttribute (const juce::String& path)
{
    return ! plat::LinuxFileAttributes::instance().addSystem (toLibraryPath (path));
}

bool setNormalAttributes (const juce::String& path)
{
    return ! plat::LinuxFileAttributes::instance().setNormal (toLibraryPath (path));
}

void copyDirectory (const juce::File& source, const juce::File& destination)
{
    if (! source.isDirectory())
        throw std::runtime_error ((source.getFullPathName() + " is not a directory").toStdString());
    // Copied by path, as JUCE's own copy would (links followed, files replaced), but without turning names
    // into juce::String: a name that is not UTF-8 would overflow it.
    const auto from = toLibraryPath (source.getFullPathName());
    const auto to = toLibraryPath (destination.getFullPathName());
    std::error_code error;
    fs::create_directories (to, error);
    for (fs::recursive_directory_iterator entry (from, fs::directory_options::follow_directory_symlink, error), end;
         ! error && entry != end; entry.increment (error))
    {
        std::error_code step; // one entry that fails does not end the copy
        const auto target = to / entry->path().lexically_relative (from);
        if (entry->is_directory (step))
            fs::create_directories (target, step);
        else
            fs::copy_file (entry->path(), target, fs::copy_options::overwrite_existing, step);
    }
}

void writeTextFile (const juce::File& file, const juce::String& text)
{
    const auto parent = file.getParentDirectory();
    if (! parent.isDirectory())
        (void) parent.createDirectory();
    (void) file.replaceWithText (text, false, false, "\r\n");
}

juce::String loadTextFile (const juce::File& file)
{
    return file.loadFileAsString();
}

std::string loadTextFileUtf8 (const juce::File& file)
{
    return loadTextFile (file).toStdString();
}

juce::String fullPathName (const juce::File& file)
{
    return file.getFullPathName();
}
} // namespace VECore::Filesystem
