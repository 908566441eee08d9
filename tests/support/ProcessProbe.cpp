#include <Waiting.h>
#include <ProcessProbe.h>
#include <TempDir.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <sstream>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace kwtest
{
namespace
{
std::string quoted (const std::string& text)
{
    std::string out = "'";
    for (const char c : text)
        out += c == '\'' ? std::string ("'\\''") : std::string (1, c);
    return out + "'";
}

std::vector<std::string> linesOf (const fs::path& file)
{
    std::istringstream in (readFile (file));
    std::vector<std::string> lines;
    for (std::string line; std::getline (in, line);)
        lines.push_back (line);
    return lines;
}
} // namespace

ProcessProbe::ProcessProbe (const fs::path& folder, const std::string& name) : ProcessProbe (folder, name, Options()) {}

ProcessProbe::ProcessProbe (const fs::path& folder, const std::string& name, Options options)
    : file (folder / name), report (folder / "probe-report")
{
    std::string script = "#!/bin/sh\n"
                         "report=" + quoted (report.string()) + "\n"
                         "printf '%s\\n' \"$0\" > \"$report.name\"\n"
                         "for argument in \"$@\"; do printf '%s\\n' \"$argument\"; done > \"$report.args\"\n"
                         // the file name may hold blanks, so the fields are counted after the name's ")"
                         "stat=$(cat /proc/$$/stat); stat=${stat##*\") \"}; set -- $stat; echo \"$4\" > \"$report.session\"\n"
                         "LC_ALL=C ls -l /proc/self/fd > \"$report.fds\"\n";
    if (options.readInput)
        script += "if IFS= read -r line; then echo data; else echo eof; fi > \"$report.input\"\n";
    script += "echo done > \"$report.tmp\" && mv \"$report.tmp\" \"$report.done\"\n";
    if (options.holdUntilInputEnds)
        script += "exec cat > /dev/null\n";
    {
        std::ofstream out (file, std::ios::binary | std::ios::trunc);
        out << script;
        if (! out)
            throw std::runtime_error ("cannot write " + file.string());
    }
    fs::permissions (file, static_cast<fs::perms> (0755));
}

bool ProcessProbe::waitForReport (std::chrono::milliseconds limit) const
{
    return eventually ([this] { return ran(); }, limit);
}

bool ProcessProbe::ran() const
{
    std::error_code ignored;
    return fs::exists (report.string() + ".done", ignored);
}

std::string ProcessProbe::name() const
{
    const auto lines = linesOf (report.string() + ".name");
    return lines.empty() ? std::string() : lines.front();
}

std::vector<std::string> ProcessProbe::arguments() const { return linesOf (report.string() + ".args"); }

std::map<int, std::string> ProcessProbe::descriptors() const
{
    std::map<int, std::string> held;
    for (const auto& line : linesOf (report.string() + ".fds"))
    {
        const auto arrow = line.find (" -> ");
        if (arrow == std::string::npos)
            continue; // "total 0"
        const auto start = line.rfind (' ', arrow - 1) + 1;
        const int fd = std::stoi (line.substr (start, arrow - start));
        const auto target = line.substr (arrow + 4);
        if (target.rfind ("/proc/", 0) == 0 && target.size() > 3 && target.compare (target.size() - 3, 3, "/fd") == 0)
            continue; // the folder that ls itself opened to list it
        held[fd] = target;
    }
    return held;
}

std::vector<int> ProcessProbe::descriptorNumbers() const
{
    std::vector<int> numbers;
    for (const auto& [fd, target] : descriptors())
        numbers.push_back (fd);
    return numbers;
}

std::string ProcessProbe::input() const
{
    std::error_code ignored;
    if (! fs::exists (report.string() + ".input", ignored))
        return {};
    const auto lines = linesOf (report.string() + ".input");
    return lines.empty() ? std::string() : lines.front();
}

long ProcessProbe::session() const
{
    const auto lines = linesOf (report.string() + ".session");
    return lines.empty() ? -1 : std::stol (lines.front());
}

InheritableDescriptors::InheritableDescriptors (const fs::path& folder)
{
    listening = ::socket (AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    if (listening < 0 || ::bind (listening, reinterpret_cast<sockaddr*> (&address), sizeof address) != 0 || ::listen (listening, 1) != 0)
        throw std::runtime_error ("no listening socket for the test");
    temporary = ::open ((folder / "held-open.tmp").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    if (temporary < 0)
        throw std::runtime_error ("no temporary file for the test");
}

InheritableDescriptors::~InheritableDescriptors()
{
    ::close (listening);
    ::close (temporary);
}

SilentStandardInput::SilentStandardInput()
{
    int ends[2] = { -1, -1 };
    if (::pipe2 (ends, O_CLOEXEC) != 0)
        throw std::runtime_error ("no pipe for the test");
    saved = ::fcntl (STDIN_FILENO, F_DUPFD_CLOEXEC, 3);
    ::dup2 (ends[0], STDIN_FILENO);
    ::close (ends[0]);
    writeEnd = ends[1];
}

SilentStandardInput::~SilentStandardInput()
{
    if (saved >= 0)
    {
        ::dup2 (saved, STDIN_FILENO);
        ::close (saved);
    }
    else
        ::close (STDIN_FILENO);
    ::close (writeEnd); // a child that held the pipe reads end-of-file now and ends
}

int descriptorOf (const fs::path& path)
{
    std::error_code error;
    for (const auto& entry : fs::directory_iterator ("/proc/self/fd", error))
    {
        std::error_code ignored;
        if (fs::read_symlink (entry.path(), ignored) == path)
            return std::stoi (entry.path().filename().string());
    }
    return -1;
}

bool isCloseOnExec (int fd)
{
    const int flags = ::fcntl (fd, F_GETFD);
    return flags >= 0 && (flags & FD_CLOEXEC) != 0;
}
} // namespace kwtest
