/*
 * Turns an offer's names into paths only once they have been checked. Both public entry points
 * settle on a download path and pass it to filesFor, which runs problemOf first and derives the
 * unzip folder and the installer only when that returns an empty text.
 */
#include <kwcore/selfupdate/UpdateFiles.h>

#include <kwcore/tasks/Checksum.h>

#include <VECore/Zip/EntryName.h>

namespace kwcore
{
namespace
{
/** base's descendant joined as text: the framework's child rule would read a component that begins with
    "~" as a path of its own. */
VECore::Filesystem::Path join (const VECore::Filesystem::Path& base, const std::string& relative)
{
    // Trailing slashes go first so that one separates the parts: "/tmp/" and "a.zip" give
    // "/tmp/a.zip", and the root "/" still gives "/a.zip".
    return VECore::Filesystem::Path (base.getFullPathName().trimCharactersAtEnd ("/") + "/" + juce::String::fromUTF8 (relative.c_str()));
}

std::string quoted (const std::string& text) { return "\"" + text + "\""; }

/** The problem of the offer's names and checksum, or empty. */
std::string problemOf (const AppUpdate& update)
{
    if (! VECore::Zip::isPlainName (update.file_name))
        return "The update's file name is not a plain file name: " + quoted (update.file_name);
    // An uncompressed offer is itself the installer, so its archive path is not looked at.
    if (update.file_is_compressed)
    {
        const auto entry = VECore::Zip::splitEntryName (update.file_name_in_archive);
        if (update.file_name_in_archive.empty())
            return "The update's installer path names no file: " + quoted (update.file_name_in_archive);
        if (! entry.isSafe())
            return "The update's installer path does not stay inside its folder (" + entry.problem + "): " + quoted (update.file_name_in_archive);
        if (entry.parts.empty() || entry.isFolder)
            return "The update's installer path names no file: " + quoted (update.file_name_in_archive);
    }
    if (! Tasks::isDigestText (update.file_checksum))
        return "The update's checksum is not an MD5 digest: " + quoted (update.file_checksum);
    return {};
}

UpdateFiles filesFor (const AppUpdate& update, const VECore::Filesystem::Path& folder, const VECore::Filesystem::Path& downloadFile)
{
    UpdateFiles files;
    files.folder = folder;
    files.problem = problemOf (update);
    if (! files.isUsable())
        return files;

    files.downloadFile = downloadFile;
    const auto name = downloadFile.getFileName().toStdString();
    const auto dot = name.rfind ('.');
    const auto stem = dot == std::string::npos ? name : name.substr (0, dot);
    // The last dot decides: "kw.1.zip" unpacks into "kw.1". "setup" has no dot and ".zip" has
    // nothing before it, so they get "setup.d" and ".zip.d"; without the suffix the first would
    // collide with the download and the second would be the folder itself.
    files.unzipFolder = stem.empty() || stem == name ? join (folder, name + ".d") : join (folder, stem);
    files.installer = update.file_is_compressed
                          ? join (files.unzipFolder, VECore::Zip::splitEntryName (update.file_name_in_archive).relativePath())
                          : downloadFile;
    return files;
}
} // namespace

UpdateFiles UpdateFiles::inFolder (const AppUpdate& update, const VECore::Filesystem::Path& folder)
{
    // A refused name is never joined to the folder; the empty path passed in its place is dropped,
    // because problemOf rejects the same name.
    return filesFor (update, folder, VECore::Zip::isPlainName (update.file_name) ? join (folder, update.file_name) : VECore::Filesystem::Path());
}

UpdateFiles UpdateFiles::forDownloadFile (const AppUpdate& update, const VECore::Filesystem::Path& downloadFile)
{
    return filesFor (update, downloadFile.getParentDirectory(), downloadFile);
}
} // namespace kwcore
