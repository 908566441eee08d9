/*
 * Starts a program and reports a failed start to the caller; a started child goes to
 * reapWhenEnded, so it does not remain a zombie.
 */
#include <platform/LinuxProcessLauncher.h>
#include <platform/StartProcess.h>

namespace plat
{
std::error_code LinuxProcessLauncher::launch (const std::vector<std::string>& argv)
{
    pid_t pid = -1;
    if (const auto failure = startProcess (argv, {}, pid))
        return failure;
    reapWhenEnded (pid);
    return {};
}

LinuxProcessLauncher& LinuxProcessLauncher::instance()
{
    static LinuxProcessLauncher launcher;
    return launcher;
}
} // namespace plat
