#pragma once

#include <kwcore/http/ConnectionSettings.h>
#include <kwcore/http/curl/CurlEasy.h>

#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace kwcore::Http::curl
{
/** The sockets libcurl opened for one easy handle, open or kept in its connection cache, so that a stop
    from another thread can shut them down; a shut-down watch lets no new socket open. Every member may be
    called from any thread. */
class SocketWatch
{
public:
    /** Shuts every socket down (which wakes libcurl's wait) and refuses sockets from now on. */
    void shutDownAll();
    bool isShutDown() const;

    /** libcurl's open- and close-socket callbacks; the user pointer is the watch. Closing happens under the
        same lock as shutDownAll, so that a stop never shuts down a number that was reused. */
    static curl_socket_t open (void* user, curlsocktype, curl_sockaddr* address);
    static int close (void* user, curl_socket_t socket);

private:
    mutable std::mutex lock; // guards sockets and shutDown
    std::vector<curl_socket_t> sockets;
    bool shutDown = false;
};

/** An easy handle together with the watch of its sockets. libcurl keeps the close-socket callback of a
    connection for as long as the connection lives, so the watch must outlive the handle: it is declared
    first. The handle's connection cache, TLS session cache and parsed CA store stay with it between
    transfers. */
struct PooledHandle
{
    explicit PooledHandle (const ConnectionSettings& settingsToUse);

    /** Clears every option of the previous transfer (keeping the caches) and sets the common ones again,
        with the socket callbacks of the watch. */
    void prepare (std::ostream* defaultTarget);

    SocketWatch watch;
    ConnectionSettings settings; ///< the proxy and transport choices its connections were made with
    EasyHandle easy;
};

/** The process's idle easy handles, so that the next transfer with the same connection settings reuses a
    kept connection (no new TCP and TLS handshake, no new load of the CA store). A handle is given back only
    after a transfer that succeeded and was not stopped, so that a shut-down or half-read connection never
    serves another transfer; at most `maxIdle` handles wait, the oldest is closed first. Thread-safe. */
class HandlePool
{
public:
    static constexpr std::size_t maxIdle = 8;

    static HandlePool& shared();

    /** An idle handle made with equal settings, or a new one. */
    std::unique_ptr<PooledHandle> take (const ConnectionSettings& settings);

    /** Keeps the handle for a later take; closes it when the pool is full. */
    void giveBack (std::unique_ptr<PooledHandle> handle);

    /** Closes every idle handle (and so their connections). */
    void clear();

    std::size_t idleCount() const;

private:
    mutable std::mutex lock; // guards idle
    std::deque<std::unique_ptr<PooledHandle>> idle;
};
} // namespace kwcore::Http::curl
