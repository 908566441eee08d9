/*
 * Starts a program with fork and execve and then watches it by polling. The constructor merges the
 * environment, sends both output streams to a fresh temporary file and launches the child; the
 * waits repeat a check on that file, another file, an xdotool search or poll(). Once poll() has
 * reaped the child, exited keeps signal() and the destructor away from a PID that the system may
 * have reused.
 */
#include <ChildProcess.h>
#include <Processes.h>
#include <Waiting.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace kwtest
{
namespace
{
std::string readWhole (const std::string& file)
{
    // A file that cannot be opened reads as empty text, so a wait may begin before the file
    // exists.
    std::ifstream in (file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string makeOutputFile()
{
    const char* tmp = std::getenv ("TMPDIR");
    // A relative TMPDIR falls back to /tmp. mkstemp replaces the X's in place, so pattern then
    // holds the created file's name.
    std::string pattern = std::string (tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp") + "/kwchild-XXXXXX";
    const int fd = ::mkstemp (pattern.data());
    if (fd < 0)
        throw std::runtime_error ("ChildProcess: no output file");
    ::close (fd);
    return pattern;
}
} // namespace

ChildProcess::ChildProcess (const std::vector<std::string>& argv, const Options& options) : outputFile (makeOutputFile())
{
    std::map<std::string, std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry)
    {
        const std::string text (*entry);
        // Splits at the first '=' only: "A=b=c" gives the name A and the value b=c.
        const auto equals = text.find ('=');
        if (equals != std::string::npos)
            environment[text.substr (0, equals)] = text.substr (equals + 1);
    }
    // Removal comes first, so a name in both unset and set ends up set.
    for (const auto& name : options.unset)
        environment.erase (name);
    for (const auto& [name, value] : options.set)
        environment[name] = value;

    std::vector<std::string> envTexts;
    for (const auto& [name, value] : environment)
        envTexts.push_back (name + "=" + value);
    // These pointers borrow from envTexts and argCopies, which must not change before execve. All
    // of it is built before fork, since the child of a multithreaded process may make only
    // async-signal-safe calls until execve.
    std::vector<char*> envp, args;
    for (auto& text : envTexts)
        envp.push_back (text.data());
    envp.push_back (nullptr);
    std::vector<std::string> argCopies (argv);
    for (auto& text : argCopies)
        args.push_back (text.data());
    args.push_back (nullptr);

    // Both streams share this open file and its offset, so neither overwrites the other. O_CLOEXEC
    // closes the original descriptor at execve, while the dup2 copies stay open.
    const int out = ::open (outputFile.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    child = ::fork();
    if (child == 0)
    {
        ::setpgid (0, 0);
        const int null = ::open ("/dev/null", O_RDONLY);
        ::dup2 (null, 0);
        ::dup2 (out, 1);
        ::dup2 (out, 2);
        // The signal mask survives execve, so signals blocked in the calling thread would stay
        // blocked in the program. execve does not search PATH; if it fails, the child ends with
        // code 127.
        sigset_t none;
        sigemptyset (&none);
        ::sigprocmask (SIG_SETMASK, &none, nullptr);
        ::execve (args[0], args.data(), envp.data());
        ::_exit (127);
    }
    ::close (out);
    if (child < 0)
        throw std::runtime_error ("ChildProcess: fork failed");
}

ChildProcess::~ChildProcess()
{
    if (child > 0 && ! exited)
    {
        ::kill (child, SIGKILL);
        int status = 0;
        ::waitpid (child, &status, 0);
    }
    ::unlink (outputFile.c_str());
}

std::string ChildProcess::output() const { return readWhole (outputFile); }

bool ChildProcess::poll()
{
    if (exited)
        return true;
    int status = 0;
    // With WNOHANG, waitpid returns 0 while the child still runs.
    if (::waitpid (child, &status, WNOHANG) != child)
        return false;
    exited = true;
    if (WIFEXITED (status))
        code = WEXITSTATUS (status);
    else if (WIFSIGNALED (status))
        signalled = WTERMSIG (status);
    return true;
}

bool ChildProcess::waitForOutput (const std::string& text, std::chrono::milliseconds guard)
{
    return eventually ([&] { return output().find (text) != std::string::npos; }, guard);
}

bool ChildProcess::waitForFileText (const std::string& file, const std::string& text, std::chrono::milliseconds guard)
{
    return eventually ([&] { return readWhole (file).find (text) != std::string::npos; }, guard);
}

std::vector<std::string> ChildProcess::windows (const std::string& name) const
{
    // The anchors demand the whole title: "Main" does not match "Main 2". The name is read as a
    // regular expression.
    const auto result = runCommand ({ "xdotool", "search", "--onlyvisible", "--pid", std::to_string (child), "--name", "^" + name + "$" });
    std::vector<std::string> ids;
    std::istringstream lines (result.output);
    for (std::string line; std::getline (lines, line);)
        if (! line.empty() && line.find_first_not_of ("0123456789") == std::string::npos)
            ids.push_back (line);
    return ids;
}

bool ChildProcess::waitForWindow (const std::string& name, std::chrono::milliseconds guard)
{
    return eventually ([&] { return ! windows (name).empty(); }, guard);
}

std::optional<int> ChildProcess::waitForExit (std::chrono::milliseconds guard)
{
    // poll() must run first, because it is what sets signalled.
    if (! eventually ([&] { return poll(); }, guard) || signalled != 0)
        return std::nullopt;
    return code;
}

void ChildProcess::signal (int number) const
{
    if (child > 0 && ! exited)
        ::kill (child, number);
}
} // namespace kwtest
