#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace kwtest
{
/** A program under test run as a child process: started with an argument vector and changes to this
    process's environment, its standard output and error collected into one file, waited for by condition
    (a text in its output or a file, a window of its own, its exit) and stopped by its PID.

    The destructor kills a child that still runs and reaps it. Used on one thread. */
class ChildProcess
{
public:
    struct Options
    {
        /** Set in the child's environment (added or replaced). */
        std::map<std::string, std::string> set;
        /** Removed from the child's environment. */
        std::vector<std::string> unset;
    };

    ChildProcess (const std::vector<std::string>& argv, const Options& options = {});
    ~ChildProcess();

    ChildProcess (const ChildProcess&) = delete;
    ChildProcess& operator= (const ChildProcess&) = delete;

    pid_t pid() const { return child; }

    /** Everything the child wrote to standard output and error so far. */
    std::string output() const;

    /** Waits until the output holds the text; false after the guard. */
    bool waitForOutput (const std::string& text, std::chrono::milliseconds guard = std::chrono::seconds (60));

    /** Waits until the file exists and holds the text; false after the guard. */
    static bool waitForFileText (const std::string& file, const std::string& text,
                                 std::chrono::milliseconds guard = std::chrono::seconds (60));

    /** The X11 ids of the visible windows of this child whose name is `name` (xdotool search). */
    std::vector<std::string> windows (const std::string& name) const;

    /** Waits until the child shows a window of that name; false after the guard. */
    bool waitForWindow (const std::string& name, std::chrono::milliseconds guard = std::chrono::seconds (60));

    /** Waits for the child's end; its exit code, or nothing after the guard (or when a signal ended it:
        then exitSignal is set). */
    std::optional<int> waitForExit (std::chrono::milliseconds guard = std::chrono::seconds (60));
    bool hasExited() const { return exited; }
    int exitSignal() const { return signalled; }

    /** Sends the signal to the child (while it runs). */
    void signal (int number) const;

private:
    bool poll();

    pid_t child = -1;
    std::string outputFile;
    bool exited = false;
    int code = -1;
    int signalled = 0;
};
} // namespace kwtest
