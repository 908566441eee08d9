#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace kwtest
{
/** A small "#!/bin/sh" program that reports how it was started: its name and arguments, the descriptors it holds
    (as /proc/self/fd of an `ls` it runs lists them: the listing's own folder is left out), its session id
    and whether its standard input reads end-of-file at once. Tests start it in place of a real program
    and read the report. */
class ProcessProbe
{
public:
    struct Options
    {
        /** Reads one line of standard input and reports "eof" or "data". Leave it off for a child whose
            input is a pipe that stays open. */
        bool readInput = true;
        /** After the report, reads standard input to its end before it ends (a sleep inhibitor does). */
        bool holdUntilInputEnds = false;
    };

    /** Writes the program (mode 0755) as `folder/name`; the report goes to a fixed place in folder. */
    ProcessProbe (const std::filesystem::path& folder, const std::string& name);
    ProcessProbe (const std::filesystem::path& folder, const std::string& name, Options options);

    const std::filesystem::path& program() const { return file; }

    /** Waits (bounded) until the report is complete; false when it never came. */
    bool waitForReport (std::chrono::milliseconds limit = std::chrono::seconds (30)) const;
    /** True once a report was written (without waiting). */
    bool ran() const;

    /** How it was named ($0: the program's path for a script the kernel starts). */
    std::string name() const;
    /** Its arguments after the name. */
    std::vector<std::string> arguments() const;
    /** Descriptor number to what it names ("/dev/null", "socket:[..]", a path). */
    std::map<int, std::string> descriptors() const;
    /** The numbers of those descriptors, in order. */
    std::vector<int> descriptorNumbers() const;
    /** "eof" or "data" (empty when readInput was off). */
    std::string input() const;
    long session() const;

private:
    std::filesystem::path file;
    std::filesystem::path report;
};

/** Descriptors that a child would inherit unless they are closed for it: a listening socket on loopback and
    an open temporary file, both opened without close-on-exec. Closed at destruction. */
class InheritableDescriptors
{
public:
    explicit InheritableDescriptors (const std::filesystem::path& folder);
    ~InheritableDescriptors();

    InheritableDescriptors (const InheritableDescriptors&) = delete;
    InheritableDescriptors& operator= (const InheritableDescriptors&) = delete;

    int socket() const { return listening; }
    int file() const { return temporary; }

private:
    int listening = -1;
    int temporary = -1;
};

/** Makes this process's standard input a pipe that never delivers anything while the object lives (its
    write end stays open), so that a child that inherited it would wait on it instead of reading
    end-of-file; the earlier standard input is put back at destruction. */
class SilentStandardInput
{
public:
    SilentStandardInput();
    ~SilentStandardInput();

    SilentStandardInput (const SilentStandardInput&) = delete;
    SilentStandardInput& operator= (const SilentStandardInput&) = delete;

private:
    int saved = -1;
    int writeEnd = -1;
};

/** The descriptor of this process that names the path, or -1. */
int descriptorOf (const std::filesystem::path& path);

/** Whether the descriptor is close-on-exec. */
bool isCloseOnExec (int fd);
} // namespace kwtest
