#pragma once

#include <functional>
#include <string>
#include <vector>

namespace kwtest
{
struct CommandResult
{
    int exitCode = -1;  ///< exit status, or -1 when the command could not run or died by a signal
    std::string output; ///< standard output and standard error together
};

/** Runs a program with an argument vector (no shell) and collects its output. */
CommandResult runCommand (const std::vector<std::string>& argv);

/** The entry names of a zip file as Info-ZIP's zipinfo lists them, sorted; empty when it cannot list them. */
std::vector<std::string> zipEntryNames (const std::string& zipFile);

/** True when the program can be found on PATH. */
bool haveProgram (const std::string& name);

/** The uid and gid of the unprivileged account "nobody" (65534 when it is missing). */
unsigned nobodyUid();
unsigned nobodyGid();

/** True when this process may switch to another user (it runs as root). */
bool canDropPrivileges();

/** Runs fn in a forked child that has switched to the unprivileged user; returns true when fn returned
    true there. Use it for tests of missing write access: as root every write succeeds. The child
    must not touch GoogleTest state; it reports only through its result. */
bool runAsNobody (const std::function<bool()>& fn);
} // namespace kwtest
