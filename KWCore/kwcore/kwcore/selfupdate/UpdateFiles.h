#pragma once

#include <kwcore/tasks/AppUpdate.h>

#include <VECore/Filesystem/Path.h>

#include <string>

namespace kwcore
{
/** Where the files of one offered update go. The offer's names come from the web API and are checked
    before any of them becomes a path: a refused offer names its problem and leaves every path but the
    folder empty, so nothing can be written, deleted or started through it.

    The offer is refused when its file_name is not one plain component (empty, ".", "..", a separator "/"
    or "\", a drive letter), when a compressed offer's file_name_in_archive is empty, absolute, names a
    folder or climbs out of the unzip folder ("\" counts as a separator), or when its file_checksum is not
    32 hexadecimal digits. */
struct UpdateFiles
{
    /** The folder that holds the download; old installers are looked for here. Never empty. */
    VECore::Filesystem::Path folder;
    /** Where the offer's file is stored. */
    VECore::Filesystem::Path downloadFile;
    /** Where a compressed offer is unpacked: the download file without its extension, or the download
        file's path + ".d" when that would be the download itself or a name left empty (".zip"). */
    VECore::Filesystem::Path unzipFolder;
    /** What is started: the installer inside the unzip folder, or the download itself. */
    VECore::Filesystem::Path installer;
    /** Why the offer is refused; empty when it is usable. */
    std::string problem;

    bool isUsable() const { return problem.empty(); }

    /** The offer's file stored under its file_name inside folder (the application's own form). */
    static UpdateFiles inFolder (const AppUpdate& update, const VECore::Filesystem::Path& folder);

    /** The offer's file stored as downloadFile, whatever its file_name says (a caller that picks the name
        itself); the names of the offer are checked all the same. */
    static UpdateFiles forDownloadFile (const AppUpdate& update, const VECore::Filesystem::Path& downloadFile);
};
} // namespace kwcore
