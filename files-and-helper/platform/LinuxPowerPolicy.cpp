/*
 * Counts the holders who want the machine awake and runs one inhibitor child while the count is
 * above zero. The child lives as long as the write end of its input pipe stays open, so releasing
 * it means closing that end. A detached thread per child waits for it and tells a wanted end from
 * an unexpected one by comparing process ids. The shared state is used under its lock, which
 * start, stop and markUnavailable expect their caller to hold.
 */
#include <platform/LinuxPowerPolicy.h>
#include <platform/StartProcess.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace plat
{
std::vector<std::string> LinuxPowerPolicy::defaultCommand()
{
    return { "systemd-inhibit", "--what=sleep", "--mode=block", "--who=Kestrow",
             "--why=Downloading, installing or optimising libraries", "cat" };
}

LinuxPowerPolicy::LinuxPowerPolicy (Note note, std::vector<std::string> command) : state (std::make_shared<State>())
{
    state->note = std::move (note);
    state->command = std::move (command);
}

LinuxPowerPolicy::~LinuxPowerPolicy()
{
    std::lock_guard guard (state->lock);
    state->stop();
}

void LinuxPowerPolicy::keepAwake()
{
    std::lock_guard guard (state->lock);
    // Only the step from 0 to 1 starts a child. The count also goes up when keep-awake is
    // unavailable, so that later allowSleep calls still balance.
    if (++state->count == 1 && state->available)
    {
        state->start();
        // The thread gets its own shared pointer, which keeps the state and its lock alive after
        // this object is gone.
        if (state->child > 0)
            std::thread (&LinuxPowerPolicy::watch, state, state->child).detach();
    }
}

void LinuxPowerPolicy::allowSleep()
{
    std::lock_guard guard (state->lock);
    // A surplus call is ignored, so the count never goes below zero.
    if (state->count == 0)
        return;
    if (--state->count == 0)
        state->stop();
}

int LinuxPowerPolicy::holders() const
{
    std::lock_guard guard (state->lock);
    return state->count;
}

bool LinuxPowerPolicy::isInhibiting() const
{
    std::lock_guard guard (state->lock);
    return state->child > 0;
}

bool LinuxPowerPolicy::isAvailable() const
{
    std::lock_guard guard (state->lock);
    return state->available;
}

void LinuxPowerPolicy::State::start()
{
    if (command.empty())
    {
        markUnavailable ("no sleep inhibitor is configured");
        return;
    }

    int fds[2] = { -1, -1 };
    // Close-on-exec keeps the write end out of the child; holding it itself, the child would never
    // read end of file.
    if (::pipe2 (fds, O_CLOEXEC) != 0)
    {
        markUnavailable (std::string ("no pipe for the sleep inhibitor: ") + std::strerror (errno));
        return;
    }

    StartOptions options;
    options.standardInput = fds[0];
    options.discardOutput = true;
    pid_t pid = -1;
    const auto result = startProcess (command, options, pid);
    ::close (fds[0]);

    if (result)
    {
        ::close (fds[1]);
        markUnavailable ("the sleep inhibitor " + command.front() + " could not be started: " + result.message());
        return;
    }

    child = pid;
    pipeWrite = fds[1];
}

void LinuxPowerPolicy::State::stop()
{
    if (pipeWrite >= 0)
        ::close (pipeWrite); // the inhibitor reads end of file and ends, which releases the inhibition
    // Clearing both fields makes a second stop harmless and tells watch that this end was
    // intended. The child is reaped there, not here.
    pipeWrite = -1;
    child = -1;
}

void LinuxPowerPolicy::State::markUnavailable (const std::string& reason)
{
    if (! available)
        return;
    available = false;
    // The note runs with the lock held, so it must not call back into this policy object.
    if (note)
        note ("Keep-awake is not available, the machine may sleep during long work (" + reason + ")");
}

void LinuxPowerPolicy::watch (std::shared_ptr<State> state, pid_t pid)
{
    int status = 0;
    // The wait happens before the lock is taken; otherwise keepAwake and allowSleep would block
    // for the child's whole life.
    while (::waitpid (pid, &status, 0) < 0 && errno == EINTR)
    {
    }

    std::lock_guard guard (state->lock);
    // After a release the field is -1, or the id of a newer child if keepAwake was called again
    // meanwhile.
    if (state->child != pid)
        return; // released on purpose

    // The inhibitor ended while it was wanted: it cannot hold the machine awake here.
    state->stop();
    std::string reason = "the sleep inhibitor ended";
    if (WIFEXITED (status))
        reason += " with status " + std::to_string (WEXITSTATUS (status));
    else if (WIFSIGNALED (status))
        reason += " by signal " + std::to_string (WTERMSIG (status));
    state->markUnavailable (reason);
}
} // namespace plat
