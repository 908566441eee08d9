#pragma once

#include <string>
#include <sys/types.h>
#include <system_error>
#include <vector>

namespace plat
{
/** How startProcess starts a child. */
struct StartOptions
{
    /** Looks the program up on PATH (posix_spawnp) when argv[0] holds no "/"; false runs argv[0] as the path
        of the program itself, whatever PATH says. */
    bool searchPath = true;
    /** Starts the child in a session of its own (POSIX_SPAWN_SETSID), so that it outlives this process and
        its terminal. */
    bool newSession = false;
    /** A descriptor of ours that becomes the child's standard input; -1 gives it /dev/null. */
    int standardInput = -1;
    /** Standard output and error go to /dev/null instead of being ours. */
    bool discardOutput = false;
};

/** Starts a program with an argument vector, never through a shell, and does not wait for it.

    The child inherits nothing of ours but what the options say: standard input is /dev/null (or the given
    descriptor), standard output and error are ours (or /dev/null), and every descriptor from 3 up is closed
    in the child, whether or not it is close-on-exec. The child starts with no blocked signals and with every
    signal at its default action.

    Sets pid and returns no error when the program runs. A program that cannot be started (missing, not
    executable, a "#!" line naming a missing interpreter, not a format the kernel runs) gives the errno value
    of the failure, and no child is left. The caller reaps the child (waitpid, or reapWhenEnded).
    Safe to call from any thread. */
std::error_code startProcess (const std::vector<std::string>& argv, const StartOptions& options, pid_t& pid);

/** Waits for the child on a detached thread, so that it leaves no zombie when it ends. */
void reapWhenEnded (pid_t pid);
} // namespace plat
