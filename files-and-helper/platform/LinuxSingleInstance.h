#pragma once

#include <platform/SingleInstance.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>

namespace plat
{
class AppFolders;

/** SingleInstance over an exclusive flock on "instance.lock" and a Unix stream socket "instance.sock" in one
    private folder (mode 0700).

    The primary removes a stale socket file and binds. A later start connects, sends its links as one JSON
    array of texts (at most maxMessageBytes), closes its side for writing and waits for "ok". The listener
    accepts only peers of its own effective uid (SO_PEERCRED) and gives each connection a time limit; anything
    else is closed with one warning line and hands nothing on.

    Threading: claim and listen on one thread; the links callback and the warnings of the listener come on the
    listener's thread. The destructor stops the listener, removes the socket file it bound and lets the lock go. */
class LinuxSingleInstance final : public SingleInstance
{
public:
    using WarningSink = std::function<void (const std::string& line)>;

    static constexpr std::size_t maxMessageBytes = 64 * 1024;

    /** $XDG_RUNTIME_DIR/vaduzevureviv when that variable names an absolute folder, else the local data
        folder's "Vestrane Audio". */
    static std::filesystem::path defaultFolder (const AppFolders& folders);

    LinuxSingleInstance (std::filesystem::path folder, WarningSink warnings);
    ~LinuxSingleInstance() override;

    LinuxSingleInstance (const LinuxSingleInstance&) = delete;
    LinuxSingleInstance& operator= (const LinuxSingleInstance&) = delete;

    Claim claim (const std::vector<std::string>& links, bool commandLineRun) override;
    void listen (LinksCallback onLinks) override;

    /** How long a later start keeps trying when nobody listens (5 s), and how long it and the listener wait
        for the other side of one connection (2 s). */
    void setLimits (std::chrono::milliseconds retryFor, std::chrono::milliseconds perConnection);

    /** The links of one hand-over message: a JSON array of texts; nothing for anything else. */
    static std::optional<std::vector<std::string>> parseLinks (const std::string& message);

    std::filesystem::path socketFile() const { return folder / "instance.sock"; }
    std::filesystem::path lockFile() const { return folder / "instance.lock"; }

private:
    enum class HandOver
    {
        taken,
        nobodyListens,
        failed,
    };

    bool prepareFolder();
    bool bindListener();
    HandOver handOver (const std::string& message);
    void serve();
    void serveOne (int connection);
    void warn (const std::string& line) const;
    /** The socket's name as bind and connect take it: the path, or a /proc/self/fd path through the folder when
        the path is too long for sockaddr_un. */
    std::string socketName() const;

    std::filesystem::path folder;
    WarningSink warnings;
    std::chrono::milliseconds retryFor { 5000 };
    std::chrono::milliseconds perConnection { 2000 };
    int folderFd = -1;
    int lockFd = -1;
    int listenFd = -1;
    int wakeRead = -1;
    int wakeWrite = -1;
    bool boundSocket = false;
    LinksCallback onLinks;
    std::thread listener;
};
} // namespace plat
