#include "Processes.h"
#include "Skips.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <grp.h>
#include <pwd.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace kwtest
{
CommandResult runCommand (const std::vector<std::string>& argv)
{
    CommandResult result;
    if (argv.empty())
        return result;

    // Made before the fork: the child of a process with other threads may not allocate (another thread can
    // hold the allocator's lock at the fork, and the child would wait for it forever).
    std::vector<char*> args;
    for (auto& a : argv)
        args.push_back (const_cast<char*> (a.c_str()));
    args.push_back (nullptr);

    int fds[2];
    if (::pipe (fds) != 0)
        return result;

    const pid_t pid = ::fork();
    if (pid < 0)
    {
        ::close (fds[0]);
        ::close (fds[1]);
        return result;
    }
    if (pid == 0)
    {
        ::dup2 (fds[1], 1);
        ::dup2 (fds[1], 2);
        ::close (fds[0]);
        ::close (fds[1]);
        ::execvp (args[0], args.data());
        ::_exit (127);
    }
    ::close (fds[1]);
    std::array<char, 4096> buffer {};
    for (;;)
    {
        const auto n = ::read (fds[0], buffer.data(), buffer.size());
        if (n <= 0)
            break;
        result.output.append (buffer.data(), static_cast<size_t> (n));
    }
    ::close (fds[0]);
    int status = 0;
    ::waitpid (pid, &status, 0);
    result.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    return result;
}

std::vector<std::string> zipEntryNames (const std::string& zipFile)
{
    const auto listed = runCommand ({ "zipinfo", "-1", zipFile });
    std::vector<std::string> names;
    if (listed.exitCode != 0)
        return names;
    std::istringstream lines (listed.output);
    for (std::string line; std::getline (lines, line);)
        if (! line.empty())
            names.push_back (line);
    std::sort (names.begin(), names.end());
    return names;
}

bool haveProgram (const std::string& name)
{
    return runCommand ({ "sh", "-c", "command -v \"$0\" >/dev/null", name }).exitCode == 0;
}

unsigned nobodyUid()
{
    if (auto* pw = ::getpwnam ("nobody"))
        return pw->pw_uid;
    return 65534;
}

unsigned nobodyGid()
{
    if (auto* pw = ::getpwnam ("nobody"))
        return pw->pw_gid;
    return 65534;
}

bool canDropPrivileges() { return isRealRoot(); }

bool runAsNobody (const std::function<bool()>& fn)
{
    const auto uid = nobodyUid();
    const auto gid = nobodyGid();
    const pid_t pid = ::fork();
    if (pid < 0)
        return false;
    if (pid == 0)
    {
        if (::geteuid() == 0)
        {
            if (::setgroups (0, nullptr) != 0 || ::setresgid (gid, gid, gid) != 0 || ::setresuid (uid, uid, uid) != 0)
                ::_exit (3);
        }
        bool ok = false;
        try
        {
            ok = fn();
        }
        catch (...)
        {
            ok = false;
        }
        ::_exit (ok ? 0 : 1);
    }
    int status = 0;
    ::waitpid (pid, &status, 0);
    return WIFEXITED (status) && WEXITSTATUS (status) == 0;
}
} // namespace kwtest
