/*
 * Decides by a file lock which process is the primary, and passes the links of later starts to it
 * over a Unix socket. claim prepares the folder, tries the lock and then either binds the socket
 * or acts as a client of the one already bound. listen must follow a claim that bound the socket,
 * else it does nothing; it starts the thread that serves one connection after another and calls
 * the links callback. A pipe carries the stop signal from the destructor to that thread. The lock
 * is held through lockFd until destruction, which is what makes removing and rebinding the socket
 * file exclusive.
 */
#include <platform/AppFolders.h>
#include <platform/LinuxSingleInstance.h>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace plat
{
namespace
{
using Clock = std::chrono::steady_clock;

// Never negative, because poll takes a negative timeout as "wait for ever". A deadline already
// past gives 0, so poll still reports data that is ready but does not wait.
int remainingMs (Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - Clock::now()).count();
    return left > 0 ? static_cast<int> (left) : 0;
}

// Resetting to -1 makes a second call harmless: the number may by then belong to another open
// file.
void closeFd (int& fd)
{
    if (fd >= 0)
        ::close (fd);
    fd = -1;
}

// False when the name and its terminating zero do not fit. With the 108 bytes Linux gives
// sun_path, a name of 107 characters fits and one of 108 is refused.
bool fillAddress (const std::string& name, sockaddr_un& address)
{
    std::memset (&address, 0, sizeof (address));
    address.sun_family = AF_UNIX;
    if (name.size() >= sizeof (address.sun_path))
        return false;
    std::memcpy (address.sun_path, name.c_str(), name.size() + 1);
    return true;
}

/** Writes everything, or false. MSG_NOSIGNAL: a peer that went away must not end this process. */
bool sendAll (int fd, const std::string& text)
{
    std::size_t sent = 0;
    while (sent < text.size())
    {
        // A stream socket may take only part of the text, so the next round goes on from the first
        // unsent byte.
        const auto n = ::send (fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += static_cast<std::size_t> (n);
    }
    return true;
}

// How a read ended. Only complete means the whole text arrived; after the others the target string
// may hold a part of it.
enum class ReadEnd
{
    complete,
    tooLong,
    timedOut,
    failed,
};

/** Reads until the peer closes its side, at most `limit` bytes, before the deadline. */
ReadEnd readUntilClosed (int fd, std::string& into, std::size_t limit, Clock::time_point deadline)
{
    char buffer[4096];
    for (;;)
    {
        pollfd p { fd, POLLIN, 0 };
        // The wait is worked out anew in each round, so interruptions and small pieces of data do
        // not extend the deadline.
        const int ready = ::poll (&p, 1, remainingMs (deadline));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return ready == 0 ? ReadEnd::timedOut : ReadEnd::failed;
        const auto n = ::recv (fd, buffer, sizeof (buffer), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return ReadEnd::failed;
        if (n == 0)
            return ReadEnd::complete;
        into.append (buffer, static_cast<std::size_t> (n));
        // Checked after appending: exactly `limit` bytes are still accepted, and on tooLong the
        // string may exceed the limit by up to one buffer.
        if (into.size() > limit)
            return ReadEnd::tooLong;
    }
}
} // namespace

std::filesystem::path LinuxSingleInstance::defaultFolder (const AppFolders& folders)
{
    // An empty or relative value fails the test for '/' and falls through to the data folder.
    if (const char* runtime = std::getenv ("XDG_RUNTIME_DIR"); runtime != nullptr && runtime[0] == '/')
        return std::filesystem::path (runtime) / "vaduzevureviv";
    return folders.localDataFolder() / "Vestrane Audio";
}

LinuxSingleInstance::LinuxSingleInstance (std::filesystem::path f, WarningSink w)
    : folder (std::move (f)), warnings (std::move (w))
{
}

// The order matters. The thread uses listenFd and wakeRead, so it is joined before they are
// closed, and the socket file is removed while the lock is still held, so that it cannot be one a
// new primary has just bound. The join waits for a connection being served, its callback included;
// destroying the object from inside that callback would make the thread join itself.
LinuxSingleInstance::~LinuxSingleInstance()
{
    if (wakeWrite >= 0)
    {
        const char stop = 's';
        [[maybe_unused]] const auto n = ::write (wakeWrite, &stop, 1);
    }
    if (listener.joinable())
        listener.join();
    // A start that did not bind leaves the file alone: it belongs to the primary.
    if (boundSocket)
    {
        std::error_code ignored;
        std::filesystem::remove (socketFile(), ignored);
    }
    closeFd (listenFd);
    closeFd (wakeRead);
    closeFd (wakeWrite);
    closeFd (lockFd);
    closeFd (folderFd);
}

// The listener thread reads perConnection without a lock, so set the limits before listen.
void LinuxSingleInstance::setLimits (std::chrono::milliseconds retry, std::chrono::milliseconds connection)
{
    retryFor = retry;
    perConnection = connection;
}

// Runs on the claiming thread as well as on the listener's, so the sink must cope with both. An
// empty sink drops the line.
void LinuxSingleInstance::warn (const std::string& line) const
{
    if (warnings)
        warnings (line);
}

bool LinuxSingleInstance::prepareFolder()
{
    std::error_code error;
    std::filesystem::create_directories (folder, error);
    if (error)
    {
        warn ("Unable to create the instance folder " + folder.string() + ": " + error.message());
        return false;
    }
    // Only this user may reach the socket: the folder is the first guard, the peer check the second.
    ::chmod (folder.c_str(), 0700);
    // Kept open for socketName, which may reach the folder through this descriptor.
    folderFd = ::open (folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    // An flock belongs to the open file, not to the process: without O_CLOEXEC a started program
    // would inherit it and keep the lock after this process ends.
    lockFd = ::open (lockFile().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lockFd < 0 || folderFd < 0)
    {
        warn ("Unable to open " + lockFile().string() + ": " + std::strerror (errno));
        return false;
    }
    return true;
}

// Needs the folderFd that prepareFolder opens. Descriptor 7 gives "/proc/self/fd/7/instance.sock",
// 29 characters however deep the folder is. The number may differ between two processes, yet both
// names lead to the same socket.
std::string LinuxSingleInstance::socketName() const
{
    const auto path = socketFile().string();
    if (path.size() < sizeof (sockaddr_un::sun_path))
        return path;
    return "/proc/self/fd/" + std::to_string (folderFd) + "/instance.sock";
}

// Each round tries the lock before the socket, so a start that waits becomes the primary as soon
// as the holder ends. A command-line run never binds or hands over: it takes the lock or reports
// alreadyRunning at once. A failed bind still gives primary, and listen then has nothing to serve.
SingleInstance::Claim LinuxSingleInstance::claim (const std::vector<std::string>& links, bool commandLineRun)
{
    if (! prepareFolder())
        return Claim::primary; // No folder: nothing can be handed over either way; run on our own.

    // The replace handler puts U+FFFD in place of invalid UTF-8; the default handler would throw
    // on such a link.
    const auto message = nlohmann::json (links).dump (-1, ' ', false, nlohmann::json::error_handler_t::replace);
    const auto deadline = Clock::now() + retryFor;
    for (;;)
    {
        if (::flock (lockFd, LOCK_EX | LOCK_NB) == 0)
        {
            if (! commandLineRun)
                bindListener();
            return Claim::primary;
        }
        if (commandLineRun)
            return Claim::alreadyRunning;

        switch (handOver (message))
        {
            case HandOver::taken:
                return Claim::handedOver;
            case HandOver::failed:
                return Claim::noListener;
            // The holder may not have bound its socket yet, or may be a command-line run that
            // never will, so this case alone is tried again, at steps of 100 ms until the
            // deadline.
            case HandOver::nobodyListens:
                break;
        }
        if (Clock::now() >= deadline)
        {
            warn ("Another instance holds " + lockFile().string() + " but nobody listens on " + socketFile().string());
            return Claim::noListener;
        }
        ::poll (nullptr, 0, 100);
    }
}

// Call only while holding the lock, because the unlink would otherwise cut off a living primary.
// Once ::listen succeeds, the kernel queues connections even before the listener thread runs, so
// an early hand-over waits there within its own time limit.
bool LinuxSingleInstance::bindListener()
{
    sockaddr_un address {};
    if (! fillAddress (socketName(), address))
        return false;
    // A socket file left by an instance that ended without removing it refuses every bind.
    ::unlink (address.sun_path);
    listenFd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd < 0
        || ::bind (listenFd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) != 0
        || ::listen (listenFd, 8) != 0)
    {
        warn ("Unable to listen on " + socketFile().string() + ": " + std::strerror (errno));
        closeFd (listenFd);
        return false;
    }
    boundSocket = true;
    return true;
}

// Only a refused connection counts as nobodyListens and leads to another try. After connecting,
// each problem is final, since the other side may already have the links.
LinuxSingleInstance::HandOver LinuxSingleInstance::handOver (const std::string& message)
{
    if (message.size() > maxMessageBytes)
    {
        warn ("The links of this start are too long to hand over");
        return HandOver::failed;
    }
    sockaddr_un address {};
    if (! fillAddress (socketName(), address))
        return HandOver::failed;
    int fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return HandOver::failed;
    if (::connect (fd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) != 0)
    {
        closeFd (fd);
        return HandOver::nobodyListens;
    }
    std::string answer;
    // Closing the write side marks the end of the message, as the listener reads until then; the
    // read side stays open for the answer.
    const bool sent = sendAll (fd, message) && ::shutdown (fd, SHUT_WR) == 0;
    const auto end = sent ? readUntilClosed (fd, answer, 16, Clock::now() + perConnection) : ReadEnd::failed;
    closeFd (fd);
    if (end == ReadEnd::complete && answer == "ok")
        return HandOver::taken;
    warn ("The running instance did not take the links");
    return HandOver::failed;
}

// The callback and the pipe are set before the thread starts, so serve can use them without a
// lock. A second call changes nothing.
void LinuxSingleInstance::listen (LinksCallback callback)
{
    if (listenFd < 0 || listener.joinable())
        return;
    onLinks = std::move (callback);
    int pipeFds[2];
    if (::pipe2 (pipeFds, O_CLOEXEC) != 0)
        return;
    wakeRead = pipeFds[0];
    wakeWrite = pipeFds[1];
    listener = std::thread ([this] { serve(); });
}

void LinuxSingleInstance::serve()
{
    for (;;)
    {
        pollfd p[2] { { listenFd, POLLIN, 0 }, { wakeRead, POLLIN, 0 } };
        if (::poll (p, 2, -1) < 0)
        {
            if (errno == EINTR)
                continue;
            return;
        }
        // The stop signal is looked at before the socket, so connections still waiting do not
        // delay the end.
        if (p[1].revents != 0)
            return;
        if ((p[0].revents & POLLIN) == 0)
            continue;
        const int connection = ::accept4 (listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;
        serveOne (connection);
        ::close (connection);
    }
}

// With exceptions turned off, bad JSON gives a discarded value, which is no array. One entry that
// is not a text refuses the whole message, while "[]" is a valid empty list.
std::optional<std::vector<std::string>> LinuxSingleInstance::parseLinks (const std::string& message)
{
    const auto parsed = nlohmann::json::parse (message, nullptr, false);
    if (! parsed.is_array())
        return std::nullopt;
    std::vector<std::string> links;
    for (const auto& entry : parsed)
    {
        if (! entry.is_string())
            return std::nullopt;
        links.push_back (entry.get<std::string>());
    }
    return links;
}

// Checks the peer's uid before reading a byte, then the size, time and form of the message. The
// links go on only when all of these pass.
void LinuxSingleInstance::serveOne (int connection)
{
    ucred peer {};
    socklen_t length = sizeof (peer);
    if (::getsockopt (connection, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != ::geteuid())
    {
        warn ("Refused a link hand-over from uid " + std::to_string (peer.uid));
        return;
    }
    std::string message;
    switch (readUntilClosed (connection, message, maxMessageBytes, Clock::now() + perConnection))
    {
        case ReadEnd::complete:
            break;
        case ReadEnd::tooLong:
            warn ("Refused a link hand-over of more than " + std::to_string (maxMessageBytes) + " bytes");
            return;
        case ReadEnd::timedOut:
            warn ("Refused a link hand-over that did not end in time");
            return;
        case ReadEnd::failed:
            warn ("A link hand-over failed while reading");
            return;
    }
    auto links = parseLinks (message);
    if (! links.has_value())
    {
        warn ("Refused a link hand-over that is not a list of texts");
        return;
    }
    // The answer goes out before the callback, but the connection closes only after it returns.
    // The sender waits for that close, so the callback's running time counts against the sender's
    // limit.
    sendAll (connection, "ok");
    if (onLinks)
        onLinks (std::move (*links));
}
} // namespace plat
