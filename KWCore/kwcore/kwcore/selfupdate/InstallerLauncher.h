#pragma once

#include <VECore/Filesystem/Path.h>

namespace kwcore
{
/** The file extension of an installer this system starts (compared without regard to case): a
    self-extracting Linux installer, an ELF program or a "#!" script. */
inline constexpr const char* installerExtension = ".run";

/** Starts a downloaded installer so that it outlives this process, which quits next.

    The installer runs with our own rights, started by the kernel directly (no path search, no shell) with
    its path as the only argument, in a session of its own, with standard input from /dev/null and none of
    our descriptors but standard output and error. A path without the installer extension throws
    std::runtime_error "The path is not executable"; one that is not an existing regular file (a link is
    not) logs where it looked and throws "Unable to find update"; a failed mode change (0700) or start
    throws "Unable to start update: " and the reason. Runs on the calling thread. */
void launchInstaller (const VECore::Filesystem::Path& installer);
} // namespace kwcore
