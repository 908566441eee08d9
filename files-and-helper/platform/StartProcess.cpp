/*
 * Starts a child program through posix_spawn, with its signals, session and descriptors set from
 * the options. startProcess checks the argument vector, has SpawnSetup gather the attributes and
 * file actions, and hands out the pid only once the spawn has succeeded. From then on the child
 * must be waited for, which reapWhenEnded can do in the background.
 */
#include <platform/StartProcess.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace plat
{
namespace
{
/** Owns the spawn attributes and file actions for one start. */
class SpawnSetup
{
public:
    SpawnSetup()
    {
        ::posix_spawnattr_init (&attributes);
        ::posix_spawn_file_actions_init (&actions);
    }

    ~SpawnSetup()
    {
        ::posix_spawn_file_actions_destroy (&actions);
        ::posix_spawnattr_destroy (&attributes);
    }

    // A copy would share the spawn objects, and both destructors would then destroy them.
    SpawnSetup (const SpawnSetup&) = delete;
    SpawnSetup& operator= (const SpawnSetup&) = delete;

    /** The first failure of the set-up calls, or 0. */
    int prepare (const StartOptions& options)
    {
        // Blocked and ignored signals survive exec: a child must not inherit ours.
        sigset_t none, all;
        sigemptyset (&none);
        sigfillset (&all);
        // The mask and the default set given below take effect only with these two flags; without
        // them posix_spawn ignores both.
        short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
        if (options.newSession)
            flags |= POSIX_SPAWN_SETSID;
        note (::posix_spawnattr_setsigmask (&attributes, &none));
        note (::posix_spawnattr_setsigdefault (&attributes, &all));
        note (::posix_spawnattr_setflags (&attributes, flags));

        // File actions run in the child in the order in which they are added here.
        if (options.standardInput >= 0)
            note (::posix_spawn_file_actions_adddup2 (&actions, options.standardInput, STDIN_FILENO));
        else
            note (::posix_spawn_file_actions_addopen (&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0));
        if (options.discardOutput)
        {
            note (::posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0));
            note (::posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0));
        }
        // Last, after the dup2 above: every other descriptor of ours, close-on-exec or not, stays behind.
        note (::posix_spawn_file_actions_addclosefrom_np (&actions, STDERR_FILENO + 1));
        return failure;
    }

    posix_spawnattr_t attributes;
    posix_spawn_file_actions_t actions;

private:
    // Keeps the first non-zero result. Later set-up calls still run, but cannot hide the earliest
    // cause.
    void note (int result)
    {
        if (failure == 0)
            failure = result;
    }

    int failure = 0;
};
} // namespace

std::error_code startProcess (const std::vector<std::string>& argv, const StartOptions& options, pid_t& pid)
{
    // A zero byte would end the C string early: "a", zero, "b" would reach the program as just
    // "a".
    const auto holdsZero = [] (const std::string& text) { return text.find ('\0') != std::string::npos; };
    if (argv.empty() || argv.front().empty() || std::any_of (argv.begin(), argv.end(), holdsZero))
        return std::make_error_code (std::errc::invalid_argument);

    std::vector<char*> arguments;
    arguments.reserve (argv.size() + 1);
    // The pointers lead into argv's own strings, so argv must stay unchanged until the spawn
    // returns. The null added after them marks the end of the vector.
    for (const auto& argument : argv)
        arguments.push_back (const_cast<char*> (argument.c_str()));
    arguments.push_back (nullptr);

    SpawnSetup setup;
    if (const int failure = setup.prepare (options))
        return { failure, std::generic_category() };

    pid_t child = -1;
    // The result is itself the error number; errno is not consulted.
    const int result = options.searchPath
                           ? ::posix_spawnp (&child, arguments[0], &setup.actions, &setup.attributes, arguments.data(), environ)
                           : ::posix_spawn (&child, arguments[0], &setup.actions, &setup.attributes, arguments.data(), environ);
    if (result != 0)
        return { result, std::generic_category() };
    pid = child;
    return {};
}

void reapWhenEnded (pid_t pid)
{
    std::thread ([pid] {
        int status = 0;
        // A signal can interrupt the wait, which is then repeated. Any other error, such as no
        // such child, ends the thread.
        while (::waitpid (pid, &status, 0) < 0 && errno == EINTR)
        {
        }
    }).detach();
}
} // namespace plat
