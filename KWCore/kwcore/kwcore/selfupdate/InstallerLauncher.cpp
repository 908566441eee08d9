/*
 * Checks that a path names a regular installer file, makes it executable for its owner and starts
 * it as a process of its own. Each step throws when it fails, so a normal return means that the
 * start was reported as successful.
 */
#include <kwcore/selfupdate/InstallerLauncher.h>

#include <platform/StartProcess.h>

#include <spdlog/spdlog.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace kwcore
{
namespace
{
[[noreturn]] void failToStart (const std::string& reason) { throw std::runtime_error ("Unable to start update: " + reason); }

/** Gives the installer mode 0700 (a downloaded file has no execute bit). Opened without following a link,
    so the mode lands on the file that was checked. */
void makeExecutable (const std::string& path)
{
    // O_NONBLOCK keeps the open from waiting when the path is a named pipe; the type is checked
    // afterwards on the same descriptor.
    const int fd = ::open (path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        failToStart (std::strerror (errno));
    struct stat info {};
    // Collected instead of thrown on the spot, so that the descriptor is closed before failToStart
    // throws.
    std::string problem;
    if (::fstat (fd, &info) != 0)
        problem = std::strerror (errno);
    else if (! S_ISREG (info.st_mode))
        problem = "it is not a regular file";
    else if (::fchmod (fd, 0700) != 0)
        problem = std::strerror (errno);
    ::close (fd);
    if (! problem.empty())
        failToStart (problem);
}
} // namespace

void launchInstaller (const VECore::Filesystem::Path& installer)
{
    if (! installer.getFileExtension().equalsIgnoreCase (installerExtension))
        throw std::runtime_error ("The path is not executable");

    const auto path = installer.getFullPathName().toStdString();
    struct stat info {};
    // lstat does not follow links, so a link is turned away here before any mode is changed.
    if (::lstat (path.c_str(), &info) != 0 || ! S_ISREG (info.st_mode))
    {
        spdlog::error ("Unable to find update\n{}\n\nIt may have been removed by Anti-Virus software\nPlease add this folder as an exclusion and try again",
                       path);
        throw std::runtime_error ("Unable to find update");
    }

    makeExecutable (path);

    plat::StartOptions options;
    options.searchPath = false;
    options.newSession = true;
    pid_t pid = -1;
    if (const auto failure = plat::startProcess ({ path }, options, pid))
        failToStart (failure.message());
    // The installer may end while this process still runs, and an ended child stays a zombie until
    // it is waited for.
    plat::reapWhenEnded (pid);
}
} // namespace kwcore
